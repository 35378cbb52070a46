// The retitling program: see Retitler.h.
#include "Retitler.h"

#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

int openWindows;
bool raisesEvents;

// Per window, in its GWLP_USERDATA.
struct WindowState {
    // True only while SetOwnTitle runs, so the WM_SETTEXT that SetWindowTextW sends straight to
    // this window's procedure is not counted as another program's title.
    bool settingOwn = false;
    long outsideSets = 0;
    long ownSets = 0;
    LARGE_INTEGER ownSetAt = {};
    // Stays -1 until another title follows an own one; each own title sets it back to -1, so it
    // holds the delay of the first outside set after the latest own title.
    long givenBackMs = -1;
    // Its own titles' time on show, in performance counter units, up to the
    // latest one's, which shows while `ownShowing`.
    LONGLONG ownShownBefore = 0;
    bool ownShowing = false;
};

// A message before the state is set, or after it is gone, counts nowhere.
WindowState& StateOf(HWND window) {
    // One shared object for every window without state, so anything written into it belongs to no
    // window.
    static WindowState none;
    auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return state ? *state : none;
}

LONGLONG CountsSince(LARGE_INTEGER then) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart - then.QuadPart;
}

LONGLONG ToMs(LONGLONG counts) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // Multiplied before dividing so spans under a second keep their milliseconds: with a
    // 10,000,000 Hz counter, 2,500,000 counts give 250 ms.
    return counts * 1000 / frequency.QuadPart;
}

// The latest own title is replaced: its time on show ends.
void OwnTitleReplaced(WindowState& state) {
    // Only a title still showing adds its span, so a second replacement in a row does not count
    // the same span twice.
    if (state.ownShowing) state.ownShownBefore += CountsSince(state.ownSetAt);
    state.ownShowing = false;
}

void SetOwnTitle(HWND window, const wchar_t* title) {
    WindowState& state = StateOf(window);
    state.settingOwn = true;
    // WM_SETTEXT is handled inside this call, while `settingOwn` is still true.
    SetWindowTextW(window, title);
    if (raisesEvents) NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_WINDOW, CHILDID_SELF);
    state.settingOwn = false;
    ++state.ownSets;
    // The previous own title's span is closed before `ownSetAt` is read again for the new one.
    OwnTitleReplaced(state);
    QueryPerformanceCounter(&state.ownSetAt);
    state.ownShowing = true;
    state.givenBackMs = -1;
}

// A program that retitles itself as fast as it can, reading its messages
// every few titles as a busy program does.
void Fight(HWND window, DWORD ms, unsigned count) {
    const DWORD start = GetTickCount();
    // Ends when `ms` have passed or after `count` titles, 0 meaning no limit; the unsigned tick
    // difference stays right across a GetTickCount wrap.
    for (unsigned n = 1; GetTickCount() - start < ms && (count == 0 || n <= count); ++n) {
        wchar_t title[64];
        std::swprintf(title, 64, L"Own title %u", n);
        SetOwnTitle(window, title);
        // Messages are read after titles 16, 32, 48 and so on, so queries sent meanwhile wait for
        // up to 15 titles.
        if (n % 16 != 0) continue;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
}

// A control's name changing in a loop: events that are no title's.
void Flood(HWND window, DWORD ms) {
    const DWORD start = GetTickCount();
    for (unsigned n = 1; GetTickCount() - start < ms; ++n) {
        // OBJID_CLIENT with child ids cycling 1 to 8, so no event names the window itself.
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, static_cast<LONG>(n % 8 + 1));
        if (n % 16 != 0) continue;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
}

// One window opened, told to `told` as a shell hook would be, and closed,
// the program's messages read in between; false when none could be opened.
bool OpenAndClose(const wchar_t* windowClass, const wchar_t* title, HWND told, bool visible) {
    HWND churned =
        CreateWindowExW(0, windowClass, title, WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0),
                        600, 300, 200, 80, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!churned) return false;
    // Without this count, the churned window's WM_DESTROY would take one off the program's own
    // windows and could post the quit while they are still open.
    ++openWindows;  // its WM_DESTROY counts it off again
    // Told and answered before it closes, as a host's shell hook is called.
    DWORD_PTR ignored;
    // The timeout bounds how long a told window that never answers can hold each churned window
    // open: 5 s at most.
    SendMessageTimeoutW(told, retitler::ChurnedMessage, reinterpret_cast<WPARAM>(churned), 0,
                        SMTO_NORMAL, 5000, &ignored);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    DestroyWindow(churned);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return true;
}

// Windows opened and closed in a loop, as a program showing and hiding its
// popups does: 100 a second for `ms`.
long Churn(HWND window, DWORD ms, HWND told) {
    wchar_t windowClass[256];
    GetClassNameW(window, windowClass, 256);
    const DWORD start = GetTickCount();
    long opened = 0;
    while (GetTickCount() - start < ms && OpenAndClose(windowClass, L"Churned", told, true)) {
        ++opened;
        // The nth window is due n × 10 ms after the start: after the 3rd, at 22 ms elapsed, it
        // sleeps 8 ms; once behind it opens the next without sleeping.
        const DWORD due = static_cast<DWORD>(opened) * 10;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed < due) Sleep(due - elapsed);
    }
    return opened;
}

long ChurnCount(HWND window, unsigned count, HWND told) {
    wchar_t windowClass[256];
    GetClassNameW(window, windowClass, 256);
    long opened = 0;
    for (unsigned n = 0; n < count; ++n) {
        // Windows 0, 10, 20 and so on are visible and "Matched"; the nine between are hidden.
        const bool matched = n % 10 == 0;
        if (!OpenAndClose(windowClass, matched ? L"Matched" : L"Churned", told, matched)) break;
        ++opened;
    }
    return opened;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETTEXT: {
        WindowState& state = StateOf(window);
        if (!state.settingOwn) {
            ++state.outsideSets;
            // A zero counter value means no own title has been set yet, so sets before the first
            // own title record no delay.
            if (state.ownSetAt.QuadPart != 0 && state.givenBackMs < 0) {
                state.givenBackMs = static_cast<long>(ToMs(CountsSince(state.ownSetAt)));
            }
            OwnTitleReplaced(state);
        }
        break;
    }
    case WM_COPYDATA: {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // The text is read up to its null, which Program::Command includes in the data it sends.
        const std::wstring text(static_cast<const wchar_t*>(data->lpData));
        // One more character than the length leaves room for the null; the string is then cut to
        // what GetWindowTextW copied.
        std::wstring shows(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
        shows.resize(
            static_cast<size_t>(GetWindowTextW(window, &shows[0], static_cast<int>(shows.size()))));
        switch (data->dwData) {
        case retitler::SetOwnTitleData: SetOwnTitle(window, text.c_str()); break;
        case retitler::PrependData: SetOwnTitle(window, (text + shows).c_str()); break;
        case retitler::AppendData: SetOwnTitle(window, (shows + text).c_str()); break;
        }
        // TRUE is answered for any dwData, though unknown kinds set nothing.
        return TRUE;
    }
    case retitler::FightMessage:
        // The loop runs inside this message and reads further messages itself, so the window still
        // answers queries while it fights.
        Fight(window, static_cast<DWORD>(wParam), static_cast<unsigned>(lParam));
        return 0;
    case retitler::FloodMessage: Flood(window, static_cast<DWORD>(wParam)); return 0;
    case retitler::ChurnMessage:
        // The count of windows opened goes back to the sender as the message's result.
        return Churn(window, static_cast<DWORD>(wParam), reinterpret_cast<HWND>(lParam));
    case retitler::ChurnCountMessage:
        return ChurnCount(window, static_cast<unsigned>(wParam), reinterpret_cast<HWND>(lParam));
    case retitler::HangMessage: Sleep(static_cast<DWORD>(wParam)); return 0;
    case retitler::OutsideSetsMessage: return StateOf(window).outsideSets;
    case retitler::GivenBackMessage: return StateOf(window).givenBackMs;
    case retitler::OwnSetsMessage: return StateOf(window).ownSets;
    case retitler::OwnShownMessage: {
        const WindowState& state = StateOf(window);
        // The title still showing counts up to now.
        return static_cast<LRESULT>(
            ToMs(state.ownShownBefore + (state.ownShowing ? CountsSince(state.ownSetAt) : 0)));
    }
    case WM_DESTROY:
        // SetWindowLongPtrW hands back the old pointer, so the state is freed and the slot cleared
        // at once; later messages reach `none`.
        delete reinterpret_cast<WindowState*>(SetWindowLongPtrW(window, GWLP_USERDATA, 0));
        if (--openWindows == 0) PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // A count and a title are both needed; 2 tells the caller the arguments were short.
    if (!argv || argc < 3) return 2;
    bool hidden = false;
    const wchar_t* windowClass = retitler::WindowClass;
    // Options may come in any order from the third argument on; with several `class=` the last one
    // wins.
    for (int i = 3; i < argc; ++i) {
        hidden = hidden || std::wcscmp(argv[i], L"hidden") == 0;
        raisesEvents = raisesEvents || std::wcscmp(argv[i], L"events") == 0;
        if (std::wcsncmp(argv[i], L"class=", 6) == 0) windowClass = argv[i] + 6;
    }
    const int count = std::wcstol(argv[1], nullptr, 10);
    const std::wstring title = argv[2];

    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = windowClass;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClassW(&wc);
    for (int i = 1; i <= count; ++i) {
        // A single window gets the bare title, the name Program searches for with FindWindowW.
        const std::wstring name = count == 1 ? title : title + L" " + std::to_wstring(i);
        HWND window = CreateWindowExW(
            0, windowClass, name.c_str(), WS_OVERLAPPEDWINDOW | (hidden ? 0 : WS_VISIBLE),
            500 + (i % 8) * 20, 80 + (i % 8) * 20, 360, 120, nullptr, nullptr, instance, nullptr);
        if (!window) return 1;
        // The state is attached only after CreateWindowExW returns; messages during creation use
        // `none`.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new WindowState));
        ++openWindows;
    }
    MSG msg;
    // Ends on WM_QUIT, posted when the last window is destroyed, or on an error result of -1.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
