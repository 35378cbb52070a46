#include "PluginState.h"

#include "../support/Win32Handles.h"

#include <cstring>
#include <string>

HostServiceTable HostServices;
HostPluginId PluginHandle;

namespace {

// Released by its destructor when the library is unloaded.
HeapBlock FileNameStorage;

constexpr HostChar EmptyText[1] = {};

}  // namespace

const HostChar* PluginFileName() {
    return FileNameStorage ? FileNameStorage.get<const HostChar>() : EmptyText;
}

bool PluginFileNameKnown() { return static_cast<bool>(FileNameStorage); }

bool SetPluginFileName(const HostChar* name) {
    if (!name) name = EmptyText;
    const std::size_t size = (std::char_traits<HostChar>::length(name) + 1) * sizeof(HostChar);
    HeapBlock copy(GetProcessHeap(), size);
    if (copy) std::memcpy(copy.get(), name, size);
    // Out of memory leaves the name empty and unknown rather than stale.
    FileNameStorage = std::move(copy);
    return PluginFileNameKnown();
}
