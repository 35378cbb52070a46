// The test program plays the host: it loads NuperoForTTB.dll from beside
// itself, as the host loads a plugin, and (when linked with host_services)
// exports the host's services under their plain names.
#pragma once

#include "../../plugin/HostAbi.h"
#include "../../tools/host-services/HostServices.h"
#include "TestWindows.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// What the host must receive for true: every bit set. The tests' own value,
// not the header's; the record, too, is read by byte offsets, as the host
// reads it, never through the header's layout.
constexpr HostBool ExpectedTrue = 0xFFFFFFFFu;

// Text in the host's form: 8-bit for the 32-bit DLL, UTF-16 for the 64-bit
// one. `text` is ASCII or code page 932, as the tests write it; the 64-bit
// host passes the same characters in UTF-16.
HostString ToHost(const std::string& text);

// The record as the host reads it, by byte offsets: the tests' own
// expectations, not the header's layout.
struct RecordOffsets {
    size_t name, fileName, hostWordB, versionMS, versionLS, commandCount, commands;
    size_t entryName, entryCaption, entryCommandId, entrySize;
};
#ifdef _WIN64
constexpr RecordOffsets Record{2, 10, 18, 20, 24, 28, 32, 0, 8, 16, 40};
// A 64-bit host passes a pointer of its own as the plugin's identifier.
constexpr HostPluginId WideIdentifier = 0x7ffffe8c32d0;
#else
constexpr RecordOffsets Record{2, 6, 10, 12, 16, 20, 24, 0, 4, 8, 32};
constexpr HostPluginId WideIdentifier = 0x1234ABCD;
#endif

// Directory of the running test program, with a trailing backslash.
std::string ProgramDirectory();

// The plugin's entry points, found by their plain names as a host finds them.
// Each load starts a fresh record of the host's services; the library is
// gone when the object is.
class LoadedPlugin : public PluginExports {
public:
    explicit LoadedPlugin(const std::string& path = ProgramDirectory() + "NuperoForTTB.dll");
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    HMODULE module = nullptr;
};

// A fresh directory under %TEMP%, removed with its files afterwards.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    const std::string& path() const { return path_; }  // ends with a backslash
    // Writes `bytes` to `name` inside the directory; returns the full path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

// The message number the host relays mouse events under.
UINT HMouseActionMessage();

// Read from a raw record at a byte offset, as the host does.
template <typename T>
T At(const void* record, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}
