#include "Main.h"

#include "../plugin/MessageDef.h"
#include "../plugin/PluginState.h"
#include "../support/FileNameRule.h"
#include "../support/IniFile.h"
#include "../support/InputJoin.h"
#include "../support/LibraryReference.h"
#include "../support/QueryDialog.h"
#include "../support/TitleRule.h"
#include "../support/Win32Handles.h"
#include "../support/WindowTitle.h"
#include "NamesByRule.h"
#include "TitleKeeper.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

const HostChar* const PluginName = HostText("Nupero for TTBase", L"Nupero for TTBase");

// "タイトルを変更(&T)", in code page 932 and in UTF-16, is also the dialog's
// prompt.
const PluginCommandInfo CommandTable[CommandTableSize] = {
    {HostText("Command1", L"Command1"), HostText("Nupero(&T)", L"Nupero(&T)"), SwitchCommand, 0,
     0xFFFFFFFFu, 5, 0, 0},
    {HostText("Command2", L"Command2"),
     HostText("\x83\x5E\x83\x43\x83\x67\x83\x8B\x82\xF0\x95\xCF\x8D\x58(&T)",
              L"\u30BF\u30A4\u30C8\u30EB\u3092\u5909\u66F4(&T)"),
     RenameCommand, 0, 0xFFFFFFFFu, 4, 0, 0},
};

namespace {

// What the settings file says, with the defaults for what it does not.
struct Settings {
    std::int32_t mouseClickType = 0;  // 1: a middle double click opens the dialog
    bool startOn = true;              // the switch after Init
    bool keepTitle = false;           // names stick: given back when a program retitles
};
HostWParam TriggerMessage;
bool Active;
bool KeepTitle;
std::uint32_t CheckFlags;

// The hook's path for a relayed message: off, on, or on with rules that
// listen to the host's word of windows opened and retitled. The host calls
// the hook for every message it relays, most of them none of ours: one jump
// through this pointer takes the path, so that the switch and the rules cost
// no test of their own, and with no rule the hook makes exactly the
// comparisons it made before rules existed. The message is the host's whole
// 32-bit slot, matched on its low 16 bits.
void __stdcall HookOff(std::uint32_t, HostWParam, HostLParam) {}
void __stdcall HookOn(std::uint32_t message, HostWParam wParam, HostLParam lParam);
void __stdcall HookOnWithRules(std::uint32_t message, HostWParam wParam, HostLParam lParam);
void(__stdcall* HookPath)(std::uint32_t message, HostWParam wParam, HostLParam lParam) = HookOff;

void SetActive(bool on) {
    Active = on;
    HookPath = !on ? HookOff : HaveNameRules() ? HookOnWithRules : HookOn;
}

[[maybe_unused]] bool IsSystemLeadByte(unsigned char c) { return IsDBCSLeadByte(c) != FALSE; }

// Where the settings file's name differs from the plugin's: 8-bit names by
// the system code page's double-byte rule, UTF-16 names by characters.
[[maybe_unused]] std::size_t ExtensionStart(const char* name) {
    return filename::ExtensionStart(name, std::strlen(name), IsSystemLeadByte);
}
[[maybe_unused]] std::size_t ExtensionStart(const wchar_t* name) {
    return filename::ExtensionStart(name, wcslen(name));
}

void UpdateCheckMark() {
    CheckFlags = Active ? CheckedFlag : 0;
    // A host without this service, or a command before the first Init, has
    // no entry to call; the new state stands all the same.
    if (auto setMenuProperty = reinterpret_cast<TTBPlugin_SetMenuPropertyFn>(
            reinterpret_cast<void (*)()>(HostServices[HostService::SetMenuProperty]))) {
        setMenuProperty(PluginHandle, SwitchCommand, CheckMarkMask, CheckFlags);
    }
}

// The dialog is Unicode so that any title survives whatever the system's
// code page; the plugin's own 8-bit texts are code page 932.
[[maybe_unused]] void ToDialogText(const char* text, wchar_t* out, int capacity) {
    if (MultiByteToWideChar(932, 0, text, -1, out, capacity) == 0) out[0] = L'\0';
}
[[maybe_unused]] void ToDialogText(const wchar_t* text, wchar_t* out, int capacity) {
    std::wcsncpy(out, text, capacity - 1);
    out[capacity - 1] = L'\0';
}

// OK's title. With KeepTitle and the switch on, a name is kept, and an
// emptied field on a window with a kept name gives back its program's own
// title; the switch may have gone off while the dialog was open.
//
// A window that the user titles is theirs from then on: no rule names it
// again until it closes, and a rule's name for it gives way, even where
// KeepTitle keeps none of the user's. OK on a rule's name left as it was
// changes nothing.
void GiveTitle(HWND window, const wchar_t* title) {
    wchar_t ruleName[keeper::NameUnits], ownTitle[keeper::NameUnits];
    const bool byRule = KeptNameFor(window, ruleName, ownTitle) == KeptBy::Rule;
    if (byRule && keeper::SameText(title, ruleName)) return;
    ExemptFromRules(window);
    if (!KeepTitle || !Active) {
        if (byRule && title[0] == L'\0' && GiveBackOwnTitle(window)) return;
        if (byRule) ForgetKeptName(window);
        SendWindowTitle(window, title);
    } else if (title[0] != L'\0') {
        GiveKeptName(window, title);
    } else if (!GiveBackOwnTitle(window)) {
        SendWindowTitle(window, title);
    }
}

void ChangeWindowTitle(HWND window) {
    // The host's code runs inside this call (the dialog's loop dispatches its
    // messages, the title is sent to its windows), and may unload and free
    // the plugin there. Without a reference of our own, nothing is started.
    const LibraryReference library;
    if (!library.Held()) return;

    wchar_t title[QueryTextLimit + 1] = {};
    static_assert(QueryTextLimit + 1 == keeper::NameUnits, "a kept name fills the field");
    // A kept name is edited as it was typed, not as the window shows it.
    if (!KeptNameOf(window, title)) {
        ReadWindowTitle(window, title, ShownTitleUnits + 1);
        title[ShownTitleLength(title, wcslen(title))] = L'\0';
    }

    // Held until the title is set: the dialog may take the foreground.
    const ForegroundInputJoin join;

    wchar_t prompt[64];
    wchar_t caption[64];
    ToDialogText(CommandTable[RenameCommand].Caption, prompt, ARRAYSIZE(prompt));
    ToDialogText(PluginName, caption, ARRAYSIZE(caption));
    if (InputQuery(caption, prompt, title, window)) GiveTitle(window, title);
}

// Empty when the plugin's name is unknown: then there is no settings file.
HeapBlock SettingsFileName() {
    if (!PluginFileNameKnown()) return HeapBlock();
    const HostChar* name = PluginFileName();
    const std::size_t stem = ExtensionStart(name);
    HeapBlock block(GetProcessHeap(),
                    (stem + sizeof filename::SettingsExtension) * sizeof(HostChar));
    if (block) filename::BuildSettingsFileName(name, stem, block.get<HostChar>());
    return block;
}

// Read afresh at every Init, the rules too; the file is never written.
// Without a name (no memory for it) the reader has no file: the defaults.
Settings ReadSettings() {
    HeapBlock settingsName = SettingsFileName();
    const IniFile file(settingsName ? settingsName.get<const HostChar>() : nullptr);
    Settings settings;
    settings.mouseClickType = file.ReadInteger("OPTION", "MouseClickType", settings.mouseClickType);
    settings.startOn = file.ReadBool("OPTION", "StartMode", settings.startOn);
    settings.keepTitle = file.ReadBool("OPTION", "KeepTitle", settings.keepTitle);
    LoadNameRules(file);
    return settings;
}

}  // namespace

bool MainInit() {
    NoteHostHoldsLibrary();
    StopNamingByRule();
    ReleaseKeptNames();
    const Settings settings = ReadSettings();
    SetActive(settings.startOn);
    KeepTitle = settings.keepTitle;
    TriggerMessage = settings.mouseClickType == 1 ? WM_NCMBUTTONDBLCLK : WM_NCMBUTTONDOWN;
    UpdateCheckMark();
    if (Active) StartNamingByRule();
    return true;
}

// Its reload or its exit: the host may free the library as soon as this
// returns, also from inside an open dialog's loop.
void MainUnload() {
    NoteHostUnload();
    // Nothing of ours may run once the host frees the library: no name is
    // kept from now until the next Init.
    KeepTitle = false;
    ForgetNameRules();
    SetActive(Active);
    ReleaseKeptNames();
    CancelOpenQueries();
}

bool MainExecute(std::int32_t commandId, HostExecuteValue /*value*/) {
    switch (commandId) {
    case SwitchCommand:
        SetActive(!Active);
        if (!Active) {
            StopNamingByRule();
            ReleaseKeptNames();
        }
        UpdateCheckMark();
        if (Active) StartNamingByRule();
        return true;
    case RenameCommand:
        if (!Active) return false;
        ChangeWindowTitle(GetForegroundWindow());
        return true;
    default: return true;
    }
}

namespace {

void __stdcall HookOn(std::uint32_t message, HostWParam wParam, HostLParam lParam) {
    // The usual case, some other message, is laid out to fall straight
    // through; then the click, all of it: 0x1000000A7 is no trigger.
    if (__builtin_expect(
            static_cast<std::uint16_t>(message) != HostMessages[HostMessage::HMouseAction], 1)) {
        return;
    }
    if (wParam != TriggerMessage) return;
    ChangeWindowTitle(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(lParam)));
}

// The host says a window opened, or that a window's title changed: the
// window is the first parameter.
void __stdcall HookOnWithRules(std::uint32_t message, HostWParam wParam, HostLParam lParam) {
    const std::uint16_t id = static_cast<std::uint16_t>(message);
    if (id == HostMessages[HostMessage::HShellWindowCreated] ||
        id == HostMessages[HostMessage::HShellRedraw]) {
        NameByRuleNow(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(wParam)));
        return;
    }
    HookOn(message, wParam, lParam);
}

}  // namespace

void MainHook(std::uint32_t message, HostWParam wParam, HostLParam lParam) {
    HookPath(message, wParam, lParam);
}
