/*
 * Windows and threads that tests use to play the host, another program, or a busy program.
 * HostWindow runs heap-allocated callbacks through a private message, and its window procedure
 * deletes each one after running it. WindowOnOtherThread puts a HostWindow on a new thread and
 * pauses that thread's message loop with a queued call that waits on events. WindowInOtherProgram
 * starts this same executable again with a switch; RunWindowProgram is the helper's side, and a
 * private message makes it sleep. CharactersDrawnAsBoxes renders glyphs to bitmaps and compares
 * their pixels.
 */
#include "TestWindows.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The pixels `c` leaves when drawn alone with `font`, black on white.
std::vector<unsigned char> Drawn(HFONT font, wchar_t c) {
    // A 48×48 32-bit surface: 48 × 48 × 4 = 9216 bytes are copied out below.
    constexpr int size = 48;
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    // A negative height makes the DIB top-down.
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT all = {0, 0, size, size};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    // Drawn at (4, 4) so that most glyphs fall wholly inside the square.
    TextOutW(dc, 4, 4, &c, 1);
    // GDI may batch drawing, so it is flushed before the bits are read directly.
    GdiFlush();
    // The pixels are copied out before the bitmap is deleted.
    std::vector<unsigned char> pixels(static_cast<unsigned char*>(bits),
                                      static_cast<unsigned char*>(bits) + size * size * 4);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

constexpr UINT RunQueuedCall = WM_APP + 1;

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == RunQueuedCall) {
        // The pointer was allocated by Post or Send; this is the one place that deletes it, right
        // after running it.
        auto* call = reinterpret_cast<std::function<void()>*>(lParam);
        (*call)();
        delete call;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

const wchar_t* HostWindowClass() {
    // A function-local static, so the class is registered once per process.
    static const wchar_t* name = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = HostWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"NuperoTestHostWindow";
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        RegisterClassW(&wc);
        return wc.lpszClassName;
    }();
    return name;
}

}  // namespace

HostWindow::HostWindow(const wchar_t* title) {
    hwnd_ = CreateWindowExW(0, HostWindowClass(), title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                            400, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The throw leaves no HostWindow behind, so no destructor ever gets a null handle.
    if (!hwnd_) throw std::runtime_error("cannot create a window");
}

HostWindow::~HostWindow() { DestroyWindow(hwnd_); }

void HostWindow::Post(std::function<void()> call) const {
    // Returns at once; the call runs when the window's thread next dispatches its messages.
    PostMessageW(hwnd_, RunQueuedCall, 0,
                 reinterpret_cast<LPARAM>(new std::function<void()>(std::move(call))));
}

void HostWindow::Send(std::function<void()> call) const {
    // From another thread this blocks until the window's thread has run the call; on the window's
    // own thread it runs directly.
    SendMessageW(hwnd_, RunQueuedCall, 0,
                 reinterpret_cast<LPARAM>(new std::function<void()>(std::move(call))));
}

std::wstring WindowText(HWND window) {
    wchar_t text[1024];
    // Text longer than the 1023-character buffer is cut off; a result of 0 or less gives an empty
    // string.
    const int length = GetWindowTextW(window, text, 1024);
    return std::wstring(text, length > 0 ? length : 0);
}

WindowOnOtherThread::WindowOnOtherThread(const wchar_t* title, bool foreground) : title_(title) {
    // `ready_` is manual-reset, while `resume_` is auto-reset, so each SetEvent releases one wait.
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    resume_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Run, this, 0, &threadId_);
    // Once this returns, `hwnd_` and `window_` have been set by the new thread.
    WaitForSingleObject(ready_, INFINITE);
    if (foreground) BringToForeground(hwnd_);
}

WindowOnOtherThread::~WindowOnOtherThread() {
    // Ends any pause first, so the thread can reach GetMessageW and see WM_QUIT.
    SetEvent(resume_);
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(ready_);
    CloseHandle(resume_);
}

DWORD WINAPI WindowOnOtherThread::Run(void* p) {
    auto* self = static_cast<WindowOnOtherThread*>(p);
    // A local of Run, so the window is created and destroyed on its own thread; `window_` is only
    // valid while Run is inside its loop.
    HostWindow window(self->title_);
    self->window_ = &window;
    self->hwnd_ = window.hwnd();
    SetEvent(self->ready_);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

void WindowOnOtherThread::StopReading(DWORD ms) const {
    HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Clears a leftover resume, so the new pause is not cut short at once.
    ResetEvent(resume_);
    window_->Post([ms, stopped, resume = resume_] {
        SetEvent(stopped);
        WaitForSingleObject(resume, ms);
    });
    // Left waiting meanwhile: newer Wine counts a thread as hung only while a
    // message waits for it, as Windows does for a frozen program.
    PostMessageW(hwnd_, WM_NULL, 0, 0);
    // Returns only once the window's thread is inside the pause.
    WaitForSingleObject(stopped, INFINITE);
    CloseHandle(stopped);
}

void WindowOnOtherThread::WaitAnswering() const {
    // Ends the pause; the SendMessageW that follows blocks until the thread is reading messages
    // again.
    SetEvent(resume_);
    SendMessageW(hwnd_, WM_NULL, 0, 0);
}

bool WaitUntilHung(HWND window) {
    // Polls every 100 ms for at most 100 tries, about 10 s, then reports the final state.
    for (int i = 0; i < 100 && !IsHungAppWindow(window); ++i) Sleep(100);
    return IsHungAppWindow(window) != FALSE;
}

void BringToForeground(HWND window) {
    for (int i = 0; i < 200 && GetForegroundWindow() != window; ++i) {
        SetForegroundWindow(window);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    }
}

size_t CharactersDrawnAsBoxes(HWND control, const std::wstring& text) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    // U+FFFF serves as the reference for a missing glyph and a space as the reference for nothing
    // drawn.
    const std::vector<unsigned char> notdef = Drawn(font, L'\xFFFF');
    const std::vector<unsigned char> blank = Drawn(font, L' ');
    size_t boxes = 0;
    for (wchar_t c : text) {
        // ASCII characters are skipped; every other character is counted only if its pixels match
        // one of the two references exactly.
        if (c < 0x80) continue;
        const std::vector<unsigned char> glyph = Drawn(font, c);
        if (glyph == notdef || glyph == blank) ++boxes;
    }
    return boxes;
}

namespace {

constexpr char WindowProgramSwitch[] = "--window-program";
constexpr UINT StopReadingMessage = WM_APP + 2;  // wParam: milliseconds

}  // namespace

// The helper's command line: the switch, the title as UTF-16 hex digits (so
// that any title survives the code page), and the inherited event that the
// helper sets once it has stopped reading.
WindowInOtherProgram::WindowInOtherProgram(const wchar_t* title) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    // The event is inheritable and CreateProcessA is asked to inherit handles, so the helper gets
    // the same handle value, passed in decimal.
    stopped_ = CreateEventW(&inherit, FALSE, FALSE, nullptr);
    std::string hexTitle;
    for (const wchar_t* c = title; *c; ++c) {
        char unit[5];
        // Example: L"Ab" becomes "00410062".
        std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(*c));
        hexTitle += unit;
    }
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string command = std::string("\"") + path + "\" " + WindowProgramSwitch + " " + hexTitle +
                          " " + std::to_string(reinterpret_cast<std::uintptr_t>(stopped_));
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // CreateProcessA may write into the command line, so it is given a writable buffer.
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process_)) {
        End();
        throw std::runtime_error("cannot start the helper program");
    }
    // Waits up to 10 s for the helper to go idle, then looks for a window with this exact title
    // for up to 500 × 10 ms.
    WaitForInputIdle(process_.hProcess, 10000);
    for (int i = 0; i < 500 && !hwnd_; ++i) {
        hwnd_ = FindWindowW(nullptr, title);
        if (!hwnd_) Sleep(10);
    }
    if (!hwnd_) {
        End();  // no destructor runs for an object that was never made
        throw std::runtime_error("the helper program shows no window");
    }
    BringToForeground(hwnd_);
}

WindowInOtherProgram::~WindowInOtherProgram() { End(); }

// Ends and closes whatever was made.
void WindowInOtherProgram::End() {
    if (process_.hProcess) {
        // Waits for the process to end before its handles are closed.
        TerminateProcess(process_.hProcess, 0);
        WaitForSingleObject(process_.hProcess, INFINITE);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    if (stopped_) CloseHandle(stopped_);
}

void WindowInOtherProgram::StopReading(DWORD ms) const {
    // `ms` travels in wParam; the WM_NULL posted after it waits behind it in the queue.
    PostMessageW(hwnd_, StopReadingMessage, ms, 0);
    // Left waiting meanwhile, as for a frozen program.
    PostMessageW(hwnd_, WM_NULL, 0, 0);
    // Waits up to 10 s for the helper to signal that it has started sleeping.
    WaitForSingleObject(stopped_, 10000);
}

namespace {

HANDLE HelperStopped;

LRESULT CALLBACK HelperWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == StopReadingMessage) {
        // Signals before sleeping, so StopReading can return while the helper is still asleep.
        SetEvent(HelperStopped);
        Sleep(static_cast<DWORD>(wParam));
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

bool RunWindowProgram(int argc, char** argv) {
    // The helper's command line is exactly: program, switch, hex title, and event handle.
    if (argc != 4 || std::strcmp(argv[1], WindowProgramSwitch) != 0) return false;
    std::wstring title;
    // Reads the title back in groups of four hex digits; a trailing group shorter than four is
    // dropped.
    for (const char* c = argv[2]; c[0] && c[1] && c[2] && c[3]; c += 4) {
        title += static_cast<wchar_t>(std::strtoul(std::string(c, 4).c_str(), nullptr, 16));
    }
    // Decimal, matching the std::to_string on the sending side.
    HelperStopped = reinterpret_cast<HANDLE>(std::strtoull(argv[3], nullptr, 10));
    WNDCLASSW wc = {};
    wc.lpfnWndProc = HelperWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"NuperoTestOtherProgram";
    RegisterClassW(&wc);
    HWND window =
        CreateWindowExW(0, wc.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 480,
                        60, 360, 160, nullptr, nullptr, wc.hInstance, nullptr);
    SetForegroundWindow(window);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return true;
}
