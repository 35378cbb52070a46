# Cross build for Windows with Debian's mingw-w64, for the target that the
# including toolchain file names: MINGW_TRIPLE (the compiler's prefix),
# CMAKE_SYSTEM_PROCESSOR, and WINE_ARCH, under which the programs run.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model gives the tests std::thread; everything is linked
# statically, so no winpthread DLL is needed.
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR env WINE_ARCH=${WINE_ARCH} ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
