// The three version functions of VERSION.dll, loaded from the system folder,
// in the host's text form: 8-bit names for a 32-bit host, UTF-16 for a
// 64-bit one.
#pragma once

#include "../plugin/HostAbi.h"

#include <windows.h>

template <typename C>
struct VersionApi;
template <>
struct VersionApi<char> {
    using Size = decltype(&GetFileVersionInfoSizeA);
    using Info = decltype(&GetFileVersionInfoA);
    using Query = decltype(&VerQueryValueA);
    static constexpr const char* Names[3] = {"GetFileVersionInfoSizeA", "GetFileVersionInfoA",
                                             "VerQueryValueA"};
};
template <>
struct VersionApi<wchar_t> {
    using Size = decltype(&GetFileVersionInfoSizeW);
    using Info = decltype(&GetFileVersionInfoW);
    using Query = decltype(&VerQueryValueW);
    static constexpr const char* Names[3] = {"GetFileVersionInfoSizeW", "GetFileVersionInfoW",
                                             "VerQueryValueW"};
};

struct VersionFunctions {
    VersionApi<HostChar>::Size GetFileVersionInfoSize;
    VersionApi<HostChar>::Info GetFileVersionInfo;
    VersionApi<HostChar>::Query VerQueryValue;
};

// Null when the library or one of its functions cannot be had; the next call
// tries again. Once loaded it stays loaded for the life of the process.
const VersionFunctions* VersionDll();
