// The information record: built from the plugin's own heap and released when
// the host hands it back.
#include "HostAbi.h"
#include "Plugin.h"
#include "PluginState.h"

#include "../main/Main.h"
#include "../support/VersionDll.h"
#include "../support/Win32Handles.h"

#include <cstring>
#include <string>

namespace {

// The heap every record comes from, created on first use. Records the host
// has not handed back stay valid even after the plugin is unloaded, so the
// heap goes with the library only when none is outstanding; otherwise a
// reload would leave one heap behind each time.
class RecordHeap {
public:
    RecordHeap() = default;
    RecordHeap(const RecordHeap&) = delete;
    RecordHeap& operator=(const RecordHeap&) = delete;
    ~RecordHeap() {
        if (heap_ && outstanding_ == 0) HeapDestroy(heap_);
    }

    // Null when it could not be created; the next call tries again, for
    // memory may be back by then.
    HANDLE Get() {
        if (!heap_) heap_ = HeapCreate(0, 0, 0);
        return heap_;
    }
    // The host hands each record back once, as its contract says; the count
    // trusts that, as the release of the record's blocks does.
    void Handed() { ++outstanding_; }
    void HandedBack() { --outstanding_; }

private:
    HANDLE heap_ = nullptr;
    std::size_t outstanding_ = 0;
};

RecordHeap PluginHeap;

// A block of exactly the string's length plus its terminator, in the host's
// text form, holding the string; null when there is no memory.
HostChar* CopyString(HANDLE heap, const HostChar* text) {
    const std::size_t size = (std::char_traits<HostChar>::length(text) + 1) * sizeof(HostChar);
    auto* block = static_cast<HostChar*>(HeapAlloc(heap, 0, size));
    if (block) std::memcpy(block, text, size);
    return block;
}

// Releases every block the record holds and the record. A record still being
// built is zero-filled where it has no block yet; releasing null does nothing.
// Every record comes from the plugin's heap, which exists once a record does.
void ReleaseRecord(PluginInfo* info) {
    const HANDLE heap = PluginHeap.Get();
    auto release = [heap](const void* block) {
        if (block) HeapFree(heap, 0, const_cast<void*>(block));
    };
    // The record's own count, not the table's: the host may have changed it.
    if (info->Commands) {
        for (int i = 0; i < info->CommandCount; ++i) {
            release(info->Commands[i].Name);
            release(info->Commands[i].Caption);
        }
    }
    release(info->Commands);
    release(info->FileName);
    release(info->Name);
    release(info);
}

}  // namespace

FileVersion ReadFileVersion(const HostChar* fileName, DWORD& versionMS, DWORD& versionLS) {
    versionMS = 0;
    versionLS = 0;
    const VersionFunctions* version = VersionDll();
    if (!version) return FileVersion::None;
    DWORD handle = 0;
    const DWORD size = version->GetFileVersionInfoSize(fileName, &handle);
    if (size == 0) return FileVersion::None;
    HeapBlock block(GetProcessHeap(), size);
    if (!block) return FileVersion::OutOfMemory;
    if (!version->GetFileVersionInfo(fileName, handle, size, block.get())) return FileVersion::None;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!version->VerQueryValue(block.get(), HostText("\\", L"\\"),
                                reinterpret_cast<void**>(&fixed), &length)) {
        return FileVersion::None;
    }
    versionMS = fixed->dwFileVersionMS;
    versionLS = fixed->dwFileVersionLS;
    return FileVersion::Read;
}

extern "C" PluginInfo* __stdcall TTBEvent_InitPluginInfo(const HostChar* fileName) {
    // Running out of memory anywhere in the call releases what was taken and
    // returns null: that holds for the plugin's own copy of the name and the
    // version block too, without which the record would report version
    // 0.0.0.0 as a fact.
    // The plugin's own copy of the name (a null name, which the host never
    // passes, is taken as empty) is the one the record and the version read
    // take from.
    if (!SetPluginFileName(fileName)) return nullptr;
    const HANDLE heap = PluginHeap.Get();
    if (!heap) return nullptr;
    auto* info = static_cast<PluginInfo*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(PluginInfo)));
    if (!info) return nullptr;
    // A partial record goes the way of one the host hands back. Zero-filled,
    // HostWordA and HostWordB hold their 0 already.
    auto releasePartial = ScopeExit([info]() noexcept { ReleaseRecord(info); });

    if (!(info->Name = CopyString(heap, PluginName))) return nullptr;
    if (!(info->FileName = CopyString(heap, PluginFileName()))) return nullptr;

    DWORD versionMS, versionLS;  // the record's fields are packed: no references
    if (ReadFileVersion(PluginFileName(), versionMS, versionLS) == FileVersion::OutOfMemory) {
        return nullptr;
    }
    info->VersionMS = versionMS;
    info->VersionLS = versionLS;

    info->CommandCount = CommandTableSize;
    info->Commands = static_cast<PluginCommandInfo*>(
        HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(PluginCommandInfo) * CommandTableSize));
    if (!info->Commands) return nullptr;
    for (int i = 0; i < CommandTableSize; ++i) {
        // The host's six values as the table has them; the strings are the
        // record's own, never the table's.
        PluginCommandInfo& entry = info->Commands[i];
        std::memcpy(&entry, &CommandTable[i], sizeof entry);
        entry.Name = entry.Caption = nullptr;
        if (!(entry.Name = CopyString(heap, CommandTable[i].Name))) return nullptr;
        if (!(entry.Caption = CopyString(heap, CommandTable[i].Caption))) return nullptr;
    }

    releasePartial.release();
    PluginHeap.Handed();
    return info;
}

extern "C" void __stdcall TTBEvent_FreePluginInfo(PluginInfo* info) {
    if (!info) return;
    ReleaseRecord(info);
    PluginHeap.HandedBack();
}
