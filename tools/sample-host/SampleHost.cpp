// A small host for NuperoForTTB.dll: it loads the plugin as the resident tool
// host does, offers its two commands in a menu, shows the switch's check mark,
// relays middle-button clicks on its own title bar and, in the window for a
// person, the news of other programs' windows opening, retitled and closing.
//
//   sample-host.exe [--plugin PATH]            a window for a person to use
//   sample-host.exe --script [--plugin PATH]   an unattended session, printed
//   ... --script --screenshot DIR              also saves host.bmp and dialog.bmp
#include "../../plugin/HostAbi.h"
#include "../probes/HostProbes.h"
#include "../retitler/Retitler.h"
#include "HostServices.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// What Init hands the plugin; a 64-bit host hands a pointer of its own, which
// must come back whole.
#ifdef _WIN64
constexpr HostPluginId PluginHandle = 0x7ffffe8c1001;
constexpr const char* HostKind = "64-bit host, the DLL for 64-bit hosts (UTF-16 text)";
#else
constexpr HostPluginId PluginHandle = 0x1001;
constexpr const char* HostKind = "32-bit host, the DLL for 32-bit hosts (code page 932 text)";
#endif
constexpr UINT CommandMenuBase = 100;  // menu item = base + command identifier
constexpr UINT StatusId = 200;
// The tray menu's Exit, posted to the host's window as a tray icon's choices
// are; a modal dialog's loop dispatches it too.
constexpr UINT ExitMessage = WM_APP + 1;

struct Plugin : PluginExports {
    HMODULE module = nullptr;
};

// What the plugin told about itself, kept for the menu.
struct CommandEntry {
    std::wstring caption;
    int id;
};
std::vector<CommandEntry> commands;

Plugin plugin;
HWND mainWindow;
HWND statusLine;
HMENU menuBar;
HMENU commandMenu;
UINT hmouseAction;
bool scripted;
std::string screenshotDir;  // empty: no pictures
std::string pluginPath;

std::string Utf8(const std::wstring& text) {
    std::string out(text.size() * 4 + 1, '\0');
    out.resize(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0],
                                   static_cast<int>(out.size()), nullptr, nullptr) -
               1);
    return out;
}

std::wstring FromCp932(const char* text) {
    wchar_t out[256];
    MultiByteToWideChar(932, 0, text, -1, out, 256);
    return out;
}

// The plugin's texts in either form: code page 932 or UTF-16.
[[maybe_unused]] std::wstring FromHost(const char* text) { return FromCp932(text); }
[[maybe_unused]] std::wstring FromHost(const wchar_t* text) { return text; }

// A path of this program's (in the system's code page) as the host passes it.
HostString ToHost(const std::string& path) { return ToHostText(path, CP_ACP); }

// Every step goes to stdout and to the window's status line.
void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (statusLine) {
        wchar_t text[512];
        MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, text, 512);
        SetWindowTextW(statusLine, text);
    }
}

std::string Hex(unsigned long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", value);
    return text;
}

std::wstring TitleOf(HWND window) {
    wchar_t text[512];
    const int length = GetWindowTextW(window, text, 512);
    return std::wstring(text, length > 0 ? length : 0);
}

// Saves what the screen shows of `window` as a 24-bit BMP file. The calling
// thread reads the window and the screen in the window's own DPI awareness,
// so that the rectangle and the pixels agree (looked up by name, so that the
// host still starts on systems without it).
bool SavePicture(HWND window, const std::string& path) {
    using SetContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
    using WindowContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto setContext = reinterpret_cast<SetContextFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
    auto windowContext = reinterpret_cast<WindowContextFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
    if (setContext && windowContext) setContext(windowContext(window));
    RECT r;
    if (!GetWindowRect(window, &r)) return false;
    const int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);

    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    const DWORD stride = (width * 3 + 3) & ~3u;
    std::string pixels(stride * height, '\0');
    GetDIBits(memory, bitmap, 0, height, &pixels[0], reinterpret_cast<BITMAPINFO*>(&header),
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::fwrite(&file, sizeof file, 1, out);
    std::fwrite(&header, sizeof header, 1, out);
    std::fwrite(pixels.data(), 1, pixels.size(), out);
    std::fclose(out);
    return true;
}

void Picture(HWND window, const char* name) {
    if (screenshotDir.empty()) return;
    Sleep(500);  // let the window finish painting
    const std::string path = screenshotDir + "\\" + name;
    Say(std::string("  screenshot: ") + (SavePicture(window, path) ? path : "FAILED " + path));
}

// The host's services come from host_services; the host shows what they
// receive.
void ShowMenuProperty(const MenuPropertyCall& call) {
    const bool checked = (call.flags & CheckedFlag) != 0;
    if (commandMenu && (call.changeMask & CheckMarkMask)) {
        CheckMenuItem(commandMenu, CommandMenuBase + call.commandId,
                      MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    }
    Say("  host: TTBPlugin_SetMenuProperty(" + Hex(call.pluginHandle) + ", " +
        std::to_string(call.commandId) + ", " + std::to_string(call.changeMask) + ", " +
        std::to_string(call.flags) + ") -> command " + std::to_string(call.commandId) +
        (checked ? " checked" : " unchecked"));
}

void ShowOtherService(const char* name) { Say(std::string("  host: unexpected call to ") + name); }

bool LoadPlugin(const std::string& path) {
    plugin.module = LoadLibraryA(path.c_str());
    if (!plugin.module) {
        Say("load: cannot load " + path + " (error " + std::to_string(GetLastError()) + ")");
        return false;
    }
    Say("load: " + path);
    Say(std::string("host: ") + HostKind);
    return FindPluginExports(
        plugin, [](const char* name) { return GetProcAddress(plugin.module, name); },
        [](const char* name) { Say(std::string("the plugin does not export ") + name); });
}

// Asks the plugin what it is, prints it and hands the record back.
bool ReadPluginInfo(const std::string& path) {
    PluginInfo* info = plugin.InitPluginInfo(ToHost(path).c_str());
    if (!info) {
        Say("TTBEvent_InitPluginInfo -> null");
        return false;
    }
    char version[32];
    std::snprintf(version, sizeof version, "%lu.%lu.%lu.%lu",
                  static_cast<unsigned long>(HIWORD(info->VersionMS)),
                  static_cast<unsigned long>(LOWORD(info->VersionMS)),
                  static_cast<unsigned long>(HIWORD(info->VersionLS)),
                  static_cast<unsigned long>(LOWORD(info->VersionLS)));
    Say("TTBEvent_InitPluginInfo: name \"" + Utf8(FromHost(info->Name)) + "\", file \"" +
        Utf8(FromHost(info->FileName)) + "\", version " + version + ", " +
        std::to_string(info->CommandCount) + " commands");
    for (int i = 0; i < info->CommandCount; ++i) {
        const PluginCommandInfo& c = info->Commands[i];
        const std::wstring caption = FromHost(c.Caption);
        Say("  command " + std::to_string(c.CommandId) + ": " + Utf8(FromHost(c.Name)) + " \"" +
            Utf8(caption) + "\"");
        commands.push_back({caption, c.CommandId});
    }
    plugin.FreePluginInfo(info);
    Say("TTBEvent_FreePluginInfo: record handed back");
    return true;
}

// How the host lets go of its plugin, at its exit or its reload of plugins.
void UnloadPlugin() {
    plugin.Unload();
    Say("TTBEvent_Unload()");
    FreeLibrary(plugin.module);
    plugin.module = nullptr;
    Say("unload: done");
}

HostBool Execute(int command) {
    const HostBool result = plugin.Execute(command, 0);
    Say("TTBEvent_Execute(" + std::to_string(command) + ") -> " + Hex(result));
    return result;
}

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK:
        // What the host relays: the mouse message and the window under it.
        Say(std::string("relay: ") +
            (message == WM_NCMBUTTONDOWN ? "WM_NCMBUTTONDOWN" : "WM_NCMBUTTONDBLCLK") +
            " on the title bar -> TTBEvent_WindowsHook");
        plugin.WindowsHook(hmouseAction, message, reinterpret_cast<HostLParam>(hwnd));
        Say("relay: returned; title is now \"" + Utf8(TitleOf(hwnd)) + "\"");
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) >= CommandMenuBase && LOWORD(wParam) < CommandMenuBase + 100) {
            Execute(LOWORD(wParam) - CommandMenuBase);
            return 0;
        }
        break;
    case WM_ENABLE:
        // Disabled while the plugin's dialog is open: shown greyed out.
        EnableWindow(statusLine, static_cast<BOOL>(wParam));
        EnableMenuItem(menuBar, 0, MF_BYPOSITION | (wParam ? MF_ENABLED : MF_GRAYED));
        DrawMenuBar(hwnd);
        return 0;
    case ExitMessage:
        Say("host: Exit chosen");
        if (plugin.module) UnloadPlugin();
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (statusLine) MoveWindow(statusLine, 0, HIWORD(lParam) - 24, LOWORD(lParam), 24, TRUE);
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void CreateHostWindow() {
    WNDCLASSW wc = {};
    wc.style = CS_DBLCLKS;  // without it Windows sends no WM_NCMBUTTONDBLCLK
    wc.lpfnWndProc = HostWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"NuperoSampleHost";
    RegisterClassW(&wc);

    HMENU bar = menuBar = CreateMenu();
    commandMenu = CreatePopupMenu();
    for (const CommandEntry& c : commands) {
        AppendMenuW(commandMenu, MF_STRING, CommandMenuBase + c.id, c.caption.c_str());
    }
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(commandMenu), L"&Plugin");

    mainWindow = CreateWindowExW(0, wc.lpszClassName, L"Sample host window",
                                 WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 520, 200, nullptr, bar,
                                 wc.hInstance, nullptr);
    statusLine =
        CreateWindowExW(WS_EX_STATICEDGE, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 0,
                        0, mainWindow, reinterpret_cast<HMENU>(StatusId), wc.hInstance, nullptr);
    RECT client;
    GetClientRect(mainWindow, &client);
    SendMessageW(mainWindow, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
    SetForegroundWindow(mainWindow);
}

// The scripted session's "person": waits for the plugin's dialog on the host
// thread, reports what it shows, types a new title and presses Enter.
struct TypedAnswer {
    std::wstring text;
    DWORD hostThread;
    bool exitInstead;          // the host's Exit is chosen in place of Enter
    DWORD enterPressedAt = 0;  // GetTickCount()
};

DWORD WINAPI TypeIntoDialog(void* param) {
    auto* answer = static_cast<TypedAnswer*>(param);
    HWND dialog = nullptr;
    for (int i = 0; i < 1000 && !(dialog = VisibleDialogOf(answer->hostThread)); ++i) Sleep(10);
    if (!dialog) {
        Say("  person: no dialog appeared");
        return 1;
    }
    HWND field = FindWindowExW(dialog, nullptr, L"Edit", nullptr);
    HWND prompt = FindWindowExW(dialog, nullptr, L"Static", nullptr);
    Say("  dialog: \"" + Utf8(TitleOf(dialog)) + "\", prompt \"" + Utf8(TitleOf(prompt)) +
        "\", field \"" + Utf8(TitleOf(field)) + "\", buttons \"" +
        Utf8(TitleOf(GetDlgItem(dialog, IDOK))) + "\" / \"" +
        Utf8(TitleOf(GetDlgItem(dialog, IDCANCEL))) + "\"");
    static bool pictured;
    if (!pictured) Picture(dialog, "dialog.bmp");
    pictured = true;
    Say("  person: " +
        (answer->text == L"\b" ? std::string("empties the field")
                               : "types \"" + Utf8(answer->text) + "\"") +
        " and " +
        (answer->exitInstead ? "chooses Exit from the host's tray menu" : "presses Enter"));
    Say(std::string("  host window: ") + (IsWindowEnabled(mainWindow) ? "enabled" : "greyed out") +
        " while the dialog is open");
    for (wchar_t c : answer->text) SendMessageW(field, WM_CHAR, c, 1);
    if (answer->exitInstead) {
        PostMessageW(mainWindow, ExitMessage, 0, 0);
        return 0;
    }
    answer->enterPressedAt = GetTickCount();
    PostMessageW(field, WM_KEYDOWN, VK_RETURN, 1);
    return 0;
}

// Runs `action` (which opens the dialog) while a second thread answers it;
// returns how long the host waited after Enter, in milliseconds.
DWORD AnswerDialog(const std::wstring& newTitle, void (*action)(), bool exitInstead = false) {
    TypedAnswer answer = {newTitle, GetCurrentThreadId(), exitInstead};
    HANDLE person = CreateThread(nullptr, 0, TypeIntoDialog, &answer, 0, nullptr);
    action();
    const DWORD returned = GetTickCount();
    WaitForSingleObject(person, INFINITE);
    CloseHandle(person);
    return answer.enterPressedAt ? returned - answer.enterPressedAt : 0;
}

// Another program's window whose thread stops reading its messages, until
// the time is up or the session is done with it.
HWND frozenWindow;
DWORD frozenThreadId;
HANDLE frozenResume;

LRESULT CALLBACK FrozenWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        WaitForSingleObject(frozenResume, static_cast<DWORD>(wParam));  // reads nothing meanwhile
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

DWORD WINAPI RunFrozenProgram(void* ready) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FrozenWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"NuperoSampleFrozen";
    RegisterClassW(&wc);
    frozenWindow = CreateWindowExW(0, wc.lpszClassName, L"A program that stops responding",
                                   WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 320, 420, 120, nullptr,
                                   nullptr, wc.hInstance, nullptr);
    SetEvent(ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(frozenWindow);
    return 0;
}

// The host's loop, for as long as `ms` or until `done` holds; how long it ran.
template <typename Done>
DWORD RunHostLoop(DWORD ms, Done done) {
    const DWORD start = GetTickCount();
    while (!done() && GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return GetTickCount() - start;
}

std::string ReadFileOrEmpty(const std::string& path) {
    std::string bytes;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, n);
        std::fclose(in);
    }
    return bytes;
}

void WriteFileOrRemove(const std::string& path, const std::string& bytes, bool remove) {
    if (remove) {
        DeleteFileA(path.c_str());
        return;
    }
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
}

// The retitling program's window, for the dialog's opener below.
HWND programWindow;

void MiddleClickOnProgram() {
    plugin.WindowsHook(hmouseAction, WM_NCMBUTTONDOWN, reinterpret_cast<HostLParam>(programWindow));
}

// The host's loop runs until the program's window shows `expected` (2 s at
// most), and says how long that took; whether it does.
bool TitleComesWithin(const std::wstring& expected, const std::string& note) {
    const DWORD took = RunHostLoop(2000, [&] { return TitleOf(programWindow) == expected; });
    Say("host loop: " + std::to_string(took) + " ms later the title is \"" +
        Utf8(TitleOf(programWindow)) + "\"" + note);
    return TitleOf(programWindow) == expected;
}

// A name that sticks: with KeepTitle=1 in the settings file, a program that
// retitles itself gets the name back; OK on an emptied field lets it go. A
// name holding %title% shows the program's own title and follows it.
bool KeptNameSteps() {
    const std::string settings = pluginPath.substr(0, pluginPath.find_last_of('.')) + ".ini";
    const bool hadSettings = GetFileAttributesA(settings.c_str()) != INVALID_FILE_ATTRIBUTES;
    const std::string before = ReadFileOrEmpty(settings);
    Say("KeepTitle: the settings file says KeepTitle=1, and the host initialises the plugin again");
    WriteFileOrRemove(settings, "[OPTION]\r\nKeepTitle=1\r\n", false);
    plugin.Init(ToHost(pluginPath).c_str(), PluginHandle);
    bool ok = true;
    {
        retitler::Program program(1, L"A program that retitles itself");
        programWindow = program.window();
        Say("middle click on that program's title bar:");
        AnswerDialog(L"My name for it", MiddleClickOnProgram);
        Say("read back: \"" + Utf8(TitleOf(programWindow)) + "\"");
        ok &= TitleOf(programWindow) == L"My name for it";
        const std::wstring own = L"Its own title, set again (3 new items)";
        program.SetOwnTitle(own);
        Say("the program sets its own title: \"" + Utf8(TitleOf(programWindow)) + "\"");
        ok &= TitleComesWithin(L"My name for it", " again");
        Say("middle click again, the field emptied, OK: the name is released");
        AnswerDialog(L"\b", MiddleClickOnProgram);
        Say("read back: \"" + Utf8(TitleOf(programWindow)) + "\" (its program's own)");
        ok &= TitleOf(programWindow) == own;

        const std::wstring work = L"[\u4ED5\u4E8B] ";  // "[仕事] "
        Say("middle click again, a name that holds %title%:");
        AnswerDialog(work + L"%title%", MiddleClickOnProgram);
        Say("read back: \"" + Utf8(TitleOf(programWindow)) + "\"");
        ok &= TitleOf(programWindow) == work + own;
        program.SetOwnTitle(L"Inbox (4 new items)");
        Say("the program sets its own title: \"" + Utf8(TitleOf(programWindow)) + "\"");
        ok &= TitleComesWithin(work + L"Inbox (4 new items)", "");
        program.Append(L" *");
        Say("the program marks the title it shows: \"" + Utf8(TitleOf(programWindow)) + "\"");
        RunHostLoop(600, [] { return false; });
        Say("host loop: two rounds later the title is still \"" + Utf8(TitleOf(programWindow)) +
            "\" (its mark is the program's own title now; the name stands once)");
        ok &= TitleOf(programWindow) == work + L"Inbox (4 new items) *";
        Say("middle click again, the field emptied, OK: the name is released");
        AnswerDialog(L"\b", MiddleClickOnProgram);
        Say("read back: \"" + Utf8(TitleOf(programWindow)) + "\" (its program's own)");
        ok &= TitleOf(programWindow) == L"Inbox (4 new items) *";
    }
    {
        // Windows says when a window's title changes; Wine 8.0 and 10.0 do
        // not, so this program says it itself after each title of its own.
        retitler::Program program(1, L"A program that says when it retitles", false, true);
        programWindow = program.window();
        Say("a program that says each title of its own, as Windows does: middle click on it:");
        AnswerDialog(L"Heard at once", MiddleClickOnProgram);
        Say("read back: \"" + Utf8(TitleOf(programWindow)) + "\"");
        ok &= TitleOf(programWindow) == L"Heard at once";
        program.SetOwnTitle(L"Its own title, said to the system");
        Say("the program sets its own title and says so");
        ok &= TitleComesWithin(L"Heard at once", "");
        const long backMs = program.GivenBackMs();
        Say("the program saw its name back " + std::to_string(backMs) +
            " ms after its own title (a round comes every 250 ms)");
        ok &= backMs >= 0 && backMs <= 50;
        Say("middle click again, the field emptied, OK: the name is released");
        AnswerDialog(L"\b", MiddleClickOnProgram);
        ok &= TitleOf(programWindow) == L"Its own title, said to the system";
    }
    WriteFileOrRemove(settings, before, !hadSettings);
    Say("KeepTitle: the settings file as it was; the host initialises the plugin again");
    plugin.Init(ToHost(pluginPath).c_str(), PluginHandle);
    return ok;
}

// Names by rule: a section of the settings file names a program's windows as
// they open; the host relays "TTBase HShell WindowCreated" with the window.
bool RuleSteps() {
    const std::string settings = pluginPath.substr(0, pluginPath.find_last_of('.')) + ".ini";
    const bool hadSettings = GetFileAttributesA(settings.c_str()) != INVALID_FILE_ATTRIBUTES;
    const std::string before = ReadFileOrEmpty(settings);
    const std::string rule =
        "[\xE9\x85\x8D\xE4\xBF\xA1]\r\nClass=NuperoStreamed\r\nName=Stream: %title%\r\n";  // [配信]
    Say("rules: the settings file holds a rule (UTF-8): [\u914D\u4FE1] Class=NuperoStreamed, "
        "Name=Stream: %title%; the host initialises the plugin again");
    WriteFileOrRemove(settings, rule, false);
    plugin.Init(ToHost(pluginPath).c_str(), PluginHandle);
    bool ok = true;
    {
        retitler::Program program(1, L"A window that opens", false, false, L"NuperoStreamed");
        programWindow = program.window();
        Say("a program opens a window of that class: \"" + Utf8(TitleOf(programWindow)) +
            "\"; the host relays TTBase HShell WindowCreated");
        plugin.WindowsHook(RegisterWindowMessageA("TTBase HShell WindowCreated"),
                           reinterpret_cast<HostWParam>(programWindow), 0);
        Say("relay: returned; title is now \"" + Utf8(TitleOf(programWindow)) + "\"");
        ok &= TitleOf(programWindow) == L"Stream: A window that opens";
        program.SetOwnTitle(L"Its next page");
        Say("the program sets its own title: the name follows it, kept by the rule");
        ok &= TitleComesWithin(L"Stream: Its next page", "");
    }
    WriteFileOrRemove(settings, before, !hadSettings);
    Say("rules: the settings file as it was; the host initialises the plugin again");
    plugin.Init(ToHost(pluginPath).c_str(), PluginHandle);
    return ok;
}

int RunScript() {
    CreateHostWindow();
    bool ok = true;
    Say("window: \"" + Utf8(TitleOf(mainWindow)) + "\"");
    if (!screenshotDir.empty()) {
        // Pump so the window paints before its picture is taken.
        MSG msg;
        for (int i = 0; i < 20; ++i) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(25);
        }
        Picture(mainWindow, "host.bmp");
    }

    Say("toggle: command 0 switches the feature off");
    ok &= Execute(0) == HostTrue && LastMenuFlags() == 0;
    Say("command 1 while off:");
    ok &= Execute(1) == 0;
    Say("toggle: command 0 switches it on again");
    ok &= Execute(0) == HostTrue && LastMenuFlags() == static_cast<long>(CheckedFlag);

    const std::wstring first = L"Renamed by command 1 \u2014 \u30C6\u30B9\u30C8";
    Say("command 1: opens the dialog for the foreground window");
    AnswerDialog(first, [] { Execute(1); });
    const std::wstring afterCommand = TitleOf(mainWindow);
    Say("read back: \"" + Utf8(afterCommand) + "\"");
    ok &= afterCommand == first;

    const std::wstring second = L"Renamed by a middle click";
    Say("middle click on the title bar:");
    const auto clickTitleBar = [] { SendMessageW(mainWindow, WM_NCMBUTTONDOWN, HTCAPTION, 0); };
    AnswerDialog(second, clickTitleBar);
    const std::wstring afterClick = TitleOf(mainWindow);
    Say("read back: \"" + Utf8(afterClick) + "\"");
    ok &= afterClick == second;

    Say("a program that stops responding: its thread reads no message (8 s at most)");
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    frozenResume = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE frozenThread = CreateThread(nullptr, 0, RunFrozenProgram, ready, 0, &frozenThreadId);
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
    const std::wstring frozenTitle = TitleOf(frozenWindow);
    PostMessageW(frozenWindow, WM_APP, 8000, 0);
    PostMessageW(frozenWindow, WM_NULL, 0, 0);  // left waiting, as for a frozen program
    for (int i = 0; i < 70 && !IsHungAppWindow(frozenWindow); ++i) Sleep(100);
    Say(std::string("  Windows counts it as ") +
        (IsHungAppWindow(frozenWindow) ? "not responding" : "still responding"));
    Say("middle click on its title bar:");
    const DWORD waited = AnswerDialog(L"Never arrives", [] {
        Say("relay: WM_NCMBUTTONDOWN on the frozen window -> TTBEvent_WindowsHook");
        plugin.WindowsHook(hmouseAction, WM_NCMBUTTONDOWN,
                           reinterpret_cast<HostLParam>(frozenWindow));
    });
    Say("relay: returned; the host waited " + std::to_string(waited) + " ms after Enter");
    ok &= waited < 3000;
    SetEvent(frozenResume);
    SendMessageW(frozenWindow, WM_NULL, 0, 0);  // until it reads messages again
    const std::wstring afterFrozen = TitleOf(frozenWindow);
    Say("read back once it responds again: \"" + Utf8(afterFrozen) + "\" (kept)");
    ok &= afterFrozen == frozenTitle;
    PostThreadMessageW(frozenThreadId, WM_QUIT, 0, 0);
    WaitForSingleObject(frozenThread, INFINITE);
    CloseHandle(frozenThread);
    CloseHandle(frozenResume);

    ok &= KeptNameSteps();
    ok &= RuleSteps();

    // Last: the plugin is gone afterwards, as the host is.
    Say("middle click on the title bar, then the host exits while the dialog is open:");
    const std::wstring beforeExit = TitleOf(mainWindow);
    AnswerDialog(L"Typed, never confirmed", clickTitleBar, true);
    const std::wstring afterExit = TitleOf(mainWindow);
    Say("read back: \"" + Utf8(afterExit) + "\" (kept)");
    ok &= afterExit == beforeExit;
    MSG quit;
    const bool quitArrived = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
    Say(quitArrived ? "host loop: WM_QUIT received; the host ends"
                    : "host loop: no WM_QUIT; the host would never end");
    ok &= quitArrived;

    ok &= OtherServiceCalls.empty();
    ok &= !MenuPropertyCalls.empty();
    for (const MenuPropertyCall& call : MenuPropertyCalls) ok &= call.pluginHandle == PluginHandle;
    Say(ok ? "session: every step gave what was expected" : "session: FAILED");
    return ok ? 0 : 1;
}

// The shell's news of other programs' windows, relayed as the real host
// relays its shell hook's: a top-level window without an owner shown
// ("WindowCreated"), retitled ("Redraw") and hidden or gone
// ("WindowDestroyed": a window is hidden before it is destroyed), the window
// as the first parameter. A shell hook needs a DLL of its own in every
// process; WinEvents heard out of context come to this thread alone. Wine
// 8.0 raises none of these for a window's own life (Wine 10.0 raises the
// showing): there the plugin's own look finds the window.
void Relay(HostMessage name, HWND window) {
    const char* text = HostMessageNames[static_cast<int>(name)];
    Say(std::string("relay: ") + text + " " + Hex(reinterpret_cast<uintptr_t>(window)) +
        " -> TTBEvent_WindowsHook");
    plugin.WindowsHook(RegisterWindowMessageA(text), reinterpret_cast<HostWParam>(window), 0);
    if (name != HostMessage::HShellWindowDestroyed) {
        Say("relay: returned; title is now \"" + Utf8(TitleOf(window)) + "\"");
    }
}

void CALLBACK HeardShellNews(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child,
                             DWORD, DWORD) {
    if (object != OBJID_WINDOW || child != CHILDID_SELF || !window || !plugin.module) return;
    if (GetAncestor(window, GA_PARENT) != GetDesktopWindow() || GetWindow(window, GW_OWNER)) return;
    if (event == EVENT_OBJECT_HIDE) {
        Relay(HostMessage::HShellWindowDestroyed, window);
    } else if (IsWindowVisible(window)) {
        if (event == EVENT_OBJECT_SHOW) Relay(HostMessage::HShellWindowCreated, window);
        if (event == EVENT_OBJECT_NAMECHANGE) Relay(HostMessage::HShellRedraw, window);
    }
}

int RunInteractive() {
    CreateHostWindow();
    Say("Middle-click this window's title bar, or use the Plugin menu.");
    const HWINEVENTHOOK shellNews =
        SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_NAMECHANGE, nullptr, HeardShellNews, 0, 0,
                        WINEVENT_OUTOFCONTEXT);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (shellNews) UnhookWinEvent(shellNews);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--script")
            scripted = true;
        else if (arg == "--plugin" && i + 1 < argc)
            path = argv[++i];
        else if (arg == "--screenshot" && i + 1 < argc)
            screenshotDir = argv[++i];
    }
    if (path.empty()) {
        char self[MAX_PATH];
        std::string dir(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
        path = dir.substr(0, dir.find_last_of('\\') + 1) + "NuperoForTTB.dll";
    }

    OnMenuPropertyCall = ShowMenuProperty;
    OnOtherServiceCall = ShowOtherService;
    hmouseAction =
        RegisterWindowMessageA(HostMessageNames[static_cast<int>(HostMessage::HMouseAction)]);
    pluginPath = path;
    if (!LoadPlugin(path) || !ReadPluginInfo(path)) return 2;
    const HostBool initResult = plugin.Init(ToHost(path).c_str(), PluginHandle);
    Say("TTBEvent_Init(\"" + path + "\", " + Hex(PluginHandle) + ") -> " + Hex(initResult));

    const int status = scripted ? RunScript() : RunInteractive();

    if (plugin.module) UnloadPlugin();
    return status;
}
