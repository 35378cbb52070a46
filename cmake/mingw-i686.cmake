# The DLL for 32-bit hosts and its programs, which run under 32-bit Wine.
set(MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(WINE_ARCH x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
