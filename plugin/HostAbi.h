// The host's ABI: everything the host and a plugin agree on, byte for byte.
// The plugin, our hosts' services, the sample host, the tests' host and the
// benchmark take the contract from here; nothing else is included, so any of
// them can.
//
// It comes in two forms, one per kind of host, built from the same source:
// a 32-bit host passes 8-bit text in the system's ANSI code page and 32-bit
// values; a 64-bit host passes UTF-16 text and pointer-sized identifiers and
// message parameters. Everything else is the same in both.
//
// The order in which the host calls the six exports (32-bit: stdcall, one
// 32-bit stack slot per argument; 64-bit: the x64 convention; both exported
// under their plain names):
//   1. The library is loaded: the plugin registers the twelve message names
//      (HostMessageNames) before any export can be called.
//   2. TTBEvent_InitPluginInfo(fileName), at any time, any number of times;
//      the host hands each record back, once, through TTBEvent_FreePluginInfo.
//   3. TTBEvent_Init(fileName, pluginHandle) before the first command; it may come
//      again and then repeats everything.
//   4. TTBEvent_Execute(commandId, value) and TTBEvent_WindowsHook(message,
//      wParam, lParam), any number of times, also nested inside a dialog the
//      plugin has open on the same thread.
//   5. TTBEvent_Unload(); then the library is unloaded.
// The plugin calls back through one service, TTBPlugin_SetMenuProperty, found
// by name in the host's main module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Truth values crossing the boundary are 32 bits wide, every bit set for true.
using HostBool = std::uint32_t;
constexpr HostBool HostTrue = 0xFFFFFFFFu;
constexpr HostBool HostFalse = 0;

#if defined(_WIN64)
// Text: UTF-16, NUL-terminated; a string's block is (length + 1) * 2 bytes.
using HostChar = wchar_t;
// The host's identifier for the plugin: a pointer of the host's, kept whole.
using HostPluginId = std::uintptr_t;
// TTBEvent_Execute's second value: a window handle, never read.
using HostExecuteValue = std::uintptr_t;
// TTBEvent_WindowsHook's message parameters, as WPARAM and LPARAM.
using HostWParam = std::uintptr_t;
using HostLParam = std::intptr_t;
#else
// Text: 8-bit, the system's ANSI code page; a string's block is its byte
// length + 1.
using HostChar = char;
using HostPluginId = std::uint32_t;
using HostExecuteValue = std::uint32_t;
using HostWParam = std::uint32_t;
using HostLParam = std::uint32_t;
#endif

// A text the plugin hands the host, given in both forms; the host's own form
// is taken. Texts in code page 932 and in UTF-16 must be the same characters.
template <typename C>
constexpr const C* PickHostText(const char* ansi, const wchar_t* utf16);
template <>
constexpr const char* PickHostText<char>(const char* ansi, const wchar_t*) {
    return ansi;
}
template <>
constexpr const wchar_t* PickHostText<wchar_t>(const char*, const wchar_t* utf16) {
    return utf16;
}
constexpr const HostChar* HostText(const char* ansi, const wchar_t* utf16) {
    return PickHostText<HostChar>(ansi, utf16);
}

// The records handed to the host: packed, little-endian, pointers of the
// host's width.
#pragma pack(push, 1)

struct PluginCommandInfo {
    const HostChar* Name;
    const HostChar* Caption;  // display text with its "&" accelerator mark
    std::int32_t CommandId;
    // The host's own values, handed over unchanged.
    std::uint32_t HostValueA;
    std::uint32_t HostValueB;
    std::uint32_t HostValueC;
    std::uint32_t HostValueD;
    std::uint32_t HostValueE;
};

struct PluginInfo {
    std::uint16_t HostWordA;
    const HostChar* Name;
    const HostChar* FileName;
    std::uint16_t HostWordB;
    std::uint32_t VersionMS;
    std::uint32_t VersionLS;
    std::int32_t CommandCount;
    PluginCommandInfo* Commands;
    std::uint32_t HostTail;  // the host's; never written or read by the plugin
};

#pragma pack(pop)

#if defined(_WIN64)
static_assert(sizeof(void*) == 8, "the 64-bit host's records have 64-bit pointers");

static_assert(sizeof(PluginCommandInfo) == 40, "PluginCommandInfo layout");
static_assert(offsetof(PluginCommandInfo, Name) == 0, "PluginCommandInfo layout");
static_assert(offsetof(PluginCommandInfo, Caption) == 8, "PluginCommandInfo layout");
static_assert(offsetof(PluginCommandInfo, CommandId) == 16, "PluginCommandInfo layout");
static_assert(offsetof(PluginCommandInfo, HostValueA) == 20, "PluginCommandInfo layout");
static_assert(offsetof(PluginCommandInfo, HostValueB) == 24, "PluginCommandInfo layout");
static_assert(offsetof(PluginCommandInfo, HostValueC) == 28, "PluginCommandInfo layout");
static_assert(offsetof(PluginCommandInfo, HostValueD) == 32, "PluginCommandInfo layout");
static_assert(offsetof(PluginCommandInfo, HostValueE) == 36, "PluginCommandInfo layout");

static_assert(sizeof(PluginInfo) == 44, "PluginInfo layout");
static_assert(offsetof(PluginInfo, HostWordA) == 0, "PluginInfo layout");
static_assert(offsetof(PluginInfo, Name) == 2, "PluginInfo layout");
static_assert(offsetof(PluginInfo, FileName) == 10, "PluginInfo layout");
static_assert(offsetof(PluginInfo, HostWordB) == 18, "PluginInfo layout");
static_assert(offsetof(PluginInfo, VersionMS) == 20, "PluginInfo layout");
static_assert(offsetof(PluginInfo, VersionLS) == 24, "PluginInfo layout");
static_assert(offsetof(PluginInfo, CommandCount) == 28, "PluginInfo layout");
static_assert(offsetof(PluginInfo, Commands) == 32, "PluginInfo layout");
static_assert(offsetof(PluginInfo, HostTail) == 40, "PluginInfo layout");
#else
static_assert(sizeof(void*) == 4, "the 32-bit host's records have 32-bit pointers");

static_assert(sizeof(PluginCommandInfo) == 32, "PluginCommandInfo layout");
static_assert(offsetof(PluginCommandInfo, Name) == 0, "PluginCommandInfo layout");
static_assert(offsetof(PluginCommandInfo, Caption) == 4, "PluginCommandInfo layout");
static_assert(offsetof(PluginCommandInfo, CommandId) == 8, "PluginCommandInfo layout");
static_assert(offsetof(PluginCommandInfo, HostValueA) == 12, "PluginCommandInfo layout");
static_assert(offsetof(PluginCommandInfo, HostValueB) == 16, "PluginCommandInfo layout");
static_assert(offsetof(PluginCommandInfo, HostValueC) == 20, "PluginCommandInfo layout");
static_assert(offsetof(PluginCommandInfo, HostValueD) == 24, "PluginCommandInfo layout");
static_assert(offsetof(PluginCommandInfo, HostValueE) == 28, "PluginCommandInfo layout");

static_assert(sizeof(PluginInfo) == 32, "PluginInfo layout");
static_assert(offsetof(PluginInfo, HostWordA) == 0, "PluginInfo layout");
static_assert(offsetof(PluginInfo, Name) == 2, "PluginInfo layout");
static_assert(offsetof(PluginInfo, FileName) == 6, "PluginInfo layout");
static_assert(offsetof(PluginInfo, HostWordB) == 10, "PluginInfo layout");
static_assert(offsetof(PluginInfo, VersionMS) == 12, "PluginInfo layout");
static_assert(offsetof(PluginInfo, VersionLS) == 16, "PluginInfo layout");
static_assert(offsetof(PluginInfo, CommandCount) == 20, "PluginInfo layout");
static_assert(offsetof(PluginInfo, Commands) == 24, "PluginInfo layout");
static_assert(offsetof(PluginInfo, HostTail) == 28, "PluginInfo layout");
#endif

// The six exports, as the plugin defines them and the host finds them.
extern "C" {
HostBool __stdcall TTBEvent_Init(const HostChar* fileName, HostPluginId pluginHandle);
void __stdcall TTBEvent_Unload();
HostBool __stdcall TTBEvent_Execute(std::int32_t commandId, HostExecuteValue value);
// Only the low 16 bits of `message` are the message number.
void __stdcall TTBEvent_WindowsHook(std::uint32_t message, HostWParam wParam, HostLParam lParam);
PluginInfo* __stdcall TTBEvent_InitPluginInfo(const HostChar* fileName);
void __stdcall TTBEvent_FreePluginInfo(PluginInfo* info);
}

using TTBEvent_InitFn = decltype(&TTBEvent_Init);
using TTBEvent_UnloadFn = decltype(&TTBEvent_Unload);
using TTBEvent_ExecuteFn = decltype(&TTBEvent_Execute);
using TTBEvent_WindowsHookFn = decltype(&TTBEvent_WindowsHook);
using TTBEvent_InitPluginInfoFn = decltype(&TTBEvent_InitPluginInfo);
using TTBEvent_FreePluginInfoFn = decltype(&TTBEvent_FreePluginInfo);

// What a host keeps of a loaded plugin: its six exports, found by name.
struct PluginExports {
    TTBEvent_InitFn Init = nullptr;
    TTBEvent_UnloadFn Unload = nullptr;
    TTBEvent_ExecuteFn Execute = nullptr;
    TTBEvent_WindowsHookFn WindowsHook = nullptr;
    TTBEvent_InitPluginInfoFn InitPluginInfo = nullptr;
    TTBEvent_FreePluginInfoFn FreePluginInfo = nullptr;
};

// Fills `exports` through `lookup` (a name in, the export's address out, as
// GetProcAddress does); `missing` hears of each name not found. True when
// all six are there.
template <typename Lookup, typename Missing>
bool FindPluginExports(PluginExports& exports, Lookup lookup, Missing missing) {
    bool all = true;
    auto find = [&](const char* name, auto& entry) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(
            reinterpret_cast<void (*)()>(lookup(name)));
        if (!entry) missing(name);
        all = all && entry;
    };
    find("TTBEvent_Init", exports.Init);
    find("TTBEvent_Unload", exports.Unload);
    find("TTBEvent_Execute", exports.Execute);
    find("TTBEvent_WindowsHook", exports.WindowsHook);
    find("TTBEvent_InitPluginInfo", exports.InitPluginInfo);
    find("TTBEvent_FreePluginInfo", exports.FreePluginInfo);
    return all;
}

// The host's service that shows the switch: the plugin's handle from
// TTBEvent_Init, the command, the change mask and the flags. Its result is not
// read.
using TTBPlugin_SetMenuPropertyFn = std::int32_t(__stdcall*)(HostPluginId pluginHandle,
                                                             std::int32_t commandId,
                                                             std::uint32_t changeMask,
                                                             std::uint32_t flags);
constexpr std::uint32_t CheckMarkMask = 8;  // change mask: the check mark
constexpr std::uint32_t CheckedFlag = 8;    // flags: checked

// TTBPlugin_WriteLog: a line in the host's log, in the host's text form.
using TTBPlugin_WriteLogFn = void(__stdcall*)(HostPluginId pluginHandle, std::uint32_t level,
                                              const HostChar* text);
constexpr std::uint32_t LogError = 1;
constexpr std::uint32_t LogWarning = 2;
constexpr std::uint32_t LogInformation = 3;

// The host's services, in the order the plugin looks them up in the host's
// main module.
enum class HostService {
    GetAllPluginInfo,
    FreePluginInfoArray,
    GetPluginInfo,
    SetPluginInfo,
    FreePluginInfo,
    SetMenuProperty,
    SetTaskTrayIcon,
    WriteLog,
    ExecuteCommand,
    Count
};
constexpr const char* HostServiceNames[] = {
    "TTBPlugin_GetAllPluginInfo", "TTBPlugin_FreePluginInfoArray",
    "TTBPlugin_GetPluginInfo",    "TTBPlugin_SetPluginInfo",
    "TTBPlugin_FreePluginInfo",   "TTBPlugin_SetMenuProperty",
    "TTBPlugin_SetTaskTrayIcon",  "TTBPlugin_WriteLog",
    "TTBPlugin_ExecuteCommand",
};
static_assert(std::extent_v<decltype(HostServiceNames)> ==
                  static_cast<std::size_t>(HostService::Count),
              "one name per service");

// The host's registered window messages, in the order the plugin registers
// them. Relayed mouse events come under HMouseAction: the first parameter is
// the mouse message (WM_NCMBUTTONDOWN or WM_NCMBUTTONDBLCLK), the second the
// window under the mouse.
enum class HostMessage {
    IconNotify,
    LoadDataFile,
    SaveDataFile,
    HShellActivateShellWindow,
    HShellGetMinRect,
    HShellLanguage,
    HShellRedraw,
    HShellTaskMan,
    HShellWindowActivated,
    HShellWindowCreated,
    HShellWindowDestroyed,
    HMouseAction,
    Count
};
constexpr const char* HostMessageNames[] = {
    "TTBase ICON NOTIFY",
    "TTBase LOAD DATA FILE",
    "TTBase SAVE DATA FILE",
    "TTBase HShell Activate ShellWindow",
    "TTBase HShell GetMinRect",
    "TTBase HShell Language",
    "TTBase HShell Redraw",
    "TTBase HShell TaskMan",
    "TTBase HShell WindowActivated",
    "TTBase HShell WindowCreated",
    "TTBase HShell WindowDestroyed",
    "TTBase HMouse Action",
};
static_assert(std::extent_v<decltype(HostMessageNames)> ==
                  static_cast<std::size_t>(HostMessage::Count),
              "one name per message");
