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

#include <windows.h>

#include <cstring>

const char PluginName[] = "Nupero for TTBase";

// Captions in code page 932: "タイトルを変更(&T)" is also the dialog's prompt.
const PluginCommandInfo CommandTable[CommandTableSize] = {
    {"Command1", "Nupero(&T)", SwitchCommand, 0, 0xFFFFFFFFu, 5, 0, 0},
    {"Command2", "\x83\x5E\x83\x43\x83\x67\x83\x8B\x82\xF0\x95\xCF\x8D\x58(&T)", RenameCommand, 0,
     0xFFFFFFFFu, 4, 0, 0},
};

namespace {

// What the settings file says, with the defaults for what it does not.
struct Settings {
    std::int32_t mouseClickType = 0;  // 1: a middle double click opens the dialog
    bool startOn = true;              // the switch after Init
};
std::uint32_t TriggerMessage;
bool Active;
std::uint32_t CheckFlags;

bool IsSystemLeadByte(unsigned char c) { return IsDBCSLeadByte(c) != FALSE; }

void UpdateCheckMark() {
    CheckFlags = Active ? CheckedFlag : 0;
    // A host without this service, or a command before the first Init, has
    // no entry to call; the new state stands all the same.
    if (auto setMenuProperty = reinterpret_cast<TTBPlugin_SetMenuPropertyFn>(
            reinterpret_cast<void (*)()>(HostServices[HostService::SetMenuProperty]))) {
        setMenuProperty(PluginHandle, SwitchCommand, CheckMarkMask, CheckFlags);
    }
}

// Host strings are code page 932 text; the dialog is Unicode so that any title
// survives whatever the system's code page.
void DecodeCp932(const char* text, wchar_t* out, int capacity) {
    if (MultiByteToWideChar(932, 0, text, -1, out, capacity) == 0) out[0] = L'\0';
}

void ChangeWindowTitle(HWND window) {
    // The host's code runs inside this call (the dialog's loop dispatches its
    // messages, the title is sent to its windows), and may unload and free
    // the plugin there. Without a reference of our own, nothing is started.
    const LibraryReference library;
    if (!library.Held()) return;

    wchar_t title[QueryTextLimit + 1] = {};
    ReadWindowTitle(window, title, ShownTitleUnits + 1);
    title[ShownTitleLength(title, wcslen(title))] = L'\0';

    // Held until the title is set: the dialog may take the foreground.
    const ForegroundInputJoin join;

    wchar_t prompt[64];
    wchar_t caption[64];
    DecodeCp932(CommandTable[RenameCommand].Caption, prompt, ARRAYSIZE(prompt));
    DecodeCp932(PluginName, caption, ARRAYSIZE(caption));
    if (InputQuery(caption, prompt, title, window)) SendWindowTitle(window, title);
}

// Empty when the plugin's name is unknown: then there is no settings file.
HeapBlock SettingsFileName() {
    if (!PluginFileNameKnown()) return HeapBlock();
    const char* name = PluginFileName();
    const std::size_t stem = filename::ExtensionStart(name, std::strlen(name), IsSystemLeadByte);
    HeapBlock block(GetProcessHeap(), stem + sizeof filename::SettingsExtension);
    if (block) filename::BuildSettingsFileName(name, stem, block.get<char>());
    return block;
}

// Read afresh at every Init; the file is never written. Without a name (no
// memory for it) the reader has no file: the defaults.
Settings ReadSettings() {
    HeapBlock settingsName = SettingsFileName();
    const IniFile file(settingsName ? settingsName.get<const char>() : nullptr);
    Settings settings;
    settings.mouseClickType = file.ReadInteger("OPTION", "MouseClickType", settings.mouseClickType);
    settings.startOn = file.ReadBool("OPTION", "StartMode", settings.startOn);
    return settings;
}

}  // namespace

bool MainInit() {
    NoteHostHoldsLibrary();
    const Settings settings = ReadSettings();
    Active = settings.startOn;
    TriggerMessage = settings.mouseClickType == 1 ? WM_NCMBUTTONDBLCLK : WM_NCMBUTTONDOWN;
    UpdateCheckMark();
    return true;
}

// Its reload or its exit: the host may free the library as soon as this
// returns, also from inside an open dialog's loop.
void MainUnload() {
    NoteHostUnload();
    CancelOpenQueries();
}

bool MainExecute(std::int32_t commandId, std::uint32_t /*value*/) {
    switch (commandId) {
    case SwitchCommand:
        Active = !Active;
        UpdateCheckMark();
        return true;
    case RenameCommand:
        if (!Active) return false;
        ChangeWindowTitle(GetForegroundWindow());
        return true;
    default: return true;
    }
}

void MainHook(std::uint16_t message, std::uint32_t wParam, std::uint32_t lParam) {
    // Called for every relayed message: the three comparisons come first, in
    // this order, and nothing else is touched until all hold. The usual case,
    // switched on and some other message, is laid out to fall straight through.
    if (__builtin_expect(!Active, 0)) return;
    if (__builtin_expect(message != HostMessages[HostMessage::HMouseAction], 1)) return;
    if (wParam != TriggerMessage) return;
    ChangeWindowTitle(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(lParam)));
}
