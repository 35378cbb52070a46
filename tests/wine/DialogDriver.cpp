/*
 * Drives the plugin's modal dialogs from a script thread while a separate dialog thread sits in
 * the modal loop. A WH_CALLWNDPROCRET hook on the dialog thread reports each dialog shown or
 * destroyed to every registered driver for that thread; Saw records it under lock_ and signals
 * changed_, on which WaitUntil sleeps between checks. The script reads dialogs through OpenDialogs
 * and View and acts on them by sending or posting messages. Finish joins the script thread,
 * unhooks and unregisters the driver, and returns the problems noted on the way.
 */
#include "DialogDriver.h"

#include <algorithm>

namespace {

// Every wait for a dialog, its closing or the call's return gives up after 10 s.
constexpr DWORD TimeoutMs = 10000;
// Drivers whose script thread has started and not yet been joined by Finish.
volatile LONG running;

// The drivers watching now; the hook, which has no context of its own, tells
// each of them.
struct Watching {
    // Created on first use through Drivers and never deleted, so the hook can take the lock
    // whenever it runs.
    Watching() { InitializeCriticalSection(&lock); }
    CRITICAL_SECTION lock;
    std::vector<DialogDriver*> drivers;
};
Watching& Drivers() {
    static Watching watching;
    return watching;
}

// WM_GETTEXT into a 1024-unit buffer: longer text is cut, and a result of 0 or less gives an empty
// string.
std::wstring Text(HWND hwnd) {
    wchar_t text[1024];
    const int length = static_cast<int>(
        SendMessageW(hwnd, WM_GETTEXT, ARRAYSIZE(text), reinterpret_cast<LPARAM>(text)));
    return std::wstring(text, length > 0 ? length : 0);
}

bool Contains(const std::vector<HWND>& list, HWND window) {
    return std::find(list.begin(), list.end(), window) != list.end();
}

// Returns TRUE, so enumeration goes on past a match.
BOOL CALLBACK NoteDialog(HWND window, LPARAM found) {
    if (IsDialogWindow(window)) *reinterpret_cast<bool*>(found) = true;
    return TRUE;
}

}  // namespace

// #32770 is the system's dialog class; a class name too long for 16 units is cut and cannot match.
bool IsDialogWindow(HWND window) {
    wchar_t cls[16];
    return window && GetClassNameW(window, cls, 16) && wcscmp(cls, L"#32770") == 0;
}

// Looks only at windows of the calling thread.
bool DialogOfThisThreadOpen() {
    bool open = false;
    EnumThreadWindows(GetCurrentThreadId(), NoteDialog, reinterpret_cast<LPARAM>(&open));
    return open;
}

DialogDriver::DialogDriver(Script script, DWORD dialogThread)
    : script_(std::move(script)), dialogThread_(dialogThread) {
    InitializeCriticalSection(&lock_);
    // Auto-reset and unsignalled: each signal wakes one wait, which then rechecks its condition.
    changed_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Registered before the hook is installed, so the hook's first call already finds this driver.
    EnterCriticalSection(&Drivers().lock);
    Drivers().drivers.push_back(this);
    LeaveCriticalSection(&Drivers().lock);
    // A null module with a thread id hooks that one thread; if it fails the problem is noted but
    // the script still runs.
    hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, WatchDialogs, nullptr, dialogThread_);
    if (!hook_) Problem("cannot watch the dialog thread");
    // Counted before the thread exists, so Running never misses a driver whose script is underway.
    InterlockedIncrement(&running);
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

DialogDriver::~DialogDriver() {
    // The thread and hook are stopped first, so nothing uses lock_ or changed_ after they are
    // freed.
    Finish();
    DeleteCriticalSection(&lock_);
    CloseHandle(changed_);
}

std::vector<std::string> DialogDriver::Finish() {
    // thread_ is cleared here, so a second Finish, including the destructor's, only returns the
    // problems.
    if (thread_) {
        // Waits without limit for the script; problems_ is read only after it has ended.
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
        InterlockedDecrement(&running);
        if (hook_) UnhookWindowsHookEx(hook_);
        hook_ = nullptr;
        Watching& watching = Drivers();
        EnterCriticalSection(&watching.lock);
        watching.drivers.erase(std::remove(watching.drivers.begin(), watching.drivers.end(), this),
                               watching.drivers.end());
        LeaveCriticalSection(&watching.lock);
    }
    return problems_;
}

// Runs on the dialog thread after a window procedure has handled a sent
// message: a dialog that has just become visible (its WM_INITDIALOG done),
// or is gone for good.
LRESULT CALLBACK DialogDriver::WatchDialogs(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        const bool shown =
            call->message == WM_WINDOWPOSCHANGED &&
            (reinterpret_cast<const WINDOWPOS*>(call->lParam)->flags & SWP_SHOWWINDOW);
        if ((shown || call->message == WM_NCDESTROY) && IsDialogWindow(call->hwnd)) {
            Watching& watching = Drivers();
            EnterCriticalSection(&watching.lock);
            for (DialogDriver* driver : watching.drivers) {
                // Only drivers of the thread running the hook are told.
                if (driver->dialogThread_ == GetCurrentThreadId()) driver->Saw(call->hwnd, shown);
            }
            LeaveCriticalSection(&watching.lock);
        }
    }
    // Always passed on, whatever was seen.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void DialogDriver::Saw(HWND dialog, bool shown) {
    EnterCriticalSection(&lock_);
    // A dialog shown again is kept once, in the order it first appeared; every destruction is
    // appended.
    if (shown && !Contains(shown_, dialog)) shown_.push_back(dialog);
    if (!shown) destroyed_.push_back(dialog);
    LeaveCriticalSection(&lock_);
    // Signalled after leaving the lock, so a woken waiter can take it at once.
    SetEvent(changed_);
}

// Shown and not destroyed, in first-shown order, so back() is the newest open dialog.
std::vector<HWND> DialogDriver::OpenDialogs() {
    std::vector<HWND> open;
    EnterCriticalSection(&lock_);
    for (HWND dialog : shown_) {
        if (!Contains(destroyed_, dialog)) open.push_back(dialog);
    }
    LeaveCriticalSection(&lock_);
    return open;
}

bool DialogDriver::WaitUntil(const std::function<bool()>& ready, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (ready()) return true;
        // Unsigned subtraction gives the right elapsed time even across a wrap of the tick count.
        const DWORD waited = GetTickCount() - start;
        // Each signal wakes the loop to recheck, waiting only for the time left: after a signal at
        // 4000 ms of a 10000 ms timeout, up to 6000 more; on timeout ready gets one last check.
        if (waited >= timeoutMs ||
            WaitForSingleObject(changed_, timeoutMs - waited) == WAIT_TIMEOUT) {
            return ready();
        }
    }
}

DWORD WINAPI DialogDriver::Run(void* self) {
    auto& driver = *static_cast<DialogDriver*>(self);
    // The script runs on this thread, away from the dialog thread it drives.
    driver.script_(driver);
    // Never leave the test thread stuck in a modal loop.
    for (HWND dialog : driver.OpenDialogs()) {
        driver.Problem("a dialog was left open");
        // Posted, not sent, so ending the modal loop does not block this thread.
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    return 0;
}

long DialogDriver::Running() { return running; }

// Not locked; Finish reads problems_ only after the script thread has ended.
void DialogDriver::Problem(const std::string& what) { problems_.push_back(what); }

// Waits until at least openCount dialogs are open and returns the newest: with one already open,
// openCount 2 waits for a second; on timeout, null and a problem.
HWND DialogDriver::WaitForDialog(size_t openCount) {
    HWND newest = nullptr;
    const bool found = WaitUntil(
        [&] {
            const std::vector<HWND> open = OpenDialogs();
            if (open.size() < openCount) return false;
            newest = open.back();
            return true;
        },
        TimeoutMs);
    if (!found) Problem("no dialog appeared");
    return found ? newest : nullptr;
}

void DialogDriver::WaitClosed(HWND dialog) {
    // A null dialog, as a failed WaitForDialog returns, adds no second problem.
    if (dialog && !ClosesWithin(dialog, TimeoutMs)) Problem("the dialog did not close");
}

void DialogDriver::CallReturned() {
    // Set before the signal, so the woken wait sees it.
    InterlockedExchange(&returned_, 1);
    SetEvent(changed_);
}

// Settles on whichever comes first, an open dialog or the call's return; null with returned_ set
// means the call finished without a dialog.
HWND DialogDriver::WaitForDialogIfAny() {
    HWND dialog = nullptr;
    const bool settled = WaitUntil(
        [&] {
            const std::vector<HWND> open = OpenDialogs();
            if (!open.empty()) dialog = open.back();
            return dialog || returned_;
        },
        TimeoutMs);
    if (!settled) Problem("neither a dialog nor the call's return");
    return dialog;
}

// Returns false, noting no problem, when the dialog is not destroyed within ms.
bool DialogDriver::ClosesWithin(HWND dialog, DWORD ms) {
    return WaitUntil(
        [&] {
            EnterCriticalSection(&lock_);
            const bool gone = Contains(destroyed_, dialog);
            LeaveCriticalSection(&lock_);
            return gone;
        },
        ms);
}

DialogView DialogDriver::View(HWND dialog) {
    DialogView view;
    if (!dialog) return view;
    HWND prompt = nullptr, field = nullptr;
    // Children are walked in z-order; the last Static and the last Edit found become prompt and
    // field.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[32];
        GetClassNameW(child, cls, 32);
        if (!_wcsicmp(cls, L"Static")) prompt = child;
        if (!_wcsicmp(cls, L"Edit")) field = child;
    }
    view.caption = Text(dialog);
    if (prompt) view.prompt = Text(prompt);
    if (field) {
        view.text = Text(field);
        SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&view.selectionStart),
                     reinterpret_cast<LPARAM>(&view.selectionEnd));
    }
    view.okText = Text(GetDlgItem(dialog, IDOK));
    view.cancelText = Text(GetDlgItem(dialog, IDCANCEL));
    // A default button counts only when the high word is DC_HASDEFID; the low word is its id.
    const LRESULT defId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    view.okIsDefault = HIWORD(defId) == DC_HASDEFID && LOWORD(defId) == IDOK;
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    // Focus is read from the dialog thread's GUI state, as this thread owns no focus there.
    view.fieldHasFocus = field && GetGUIThreadInfo(dialogThread_, &gui) && gui.hwndFocus == field;
    // True when the prompt has (&T) and its static lacks SS_NOPREFIX, so the ampersand becomes an
    // underline under T; with no prompt the text is empty and GetWindowLongW is never reached.
    view.promptUnderlinesT = view.prompt.find(L"(&T)") != std::wstring::npos &&
                             !(GetWindowLongW(prompt, GWL_STYLE) & SS_NOPREFIX);
    GetWindowRect(dialog, &view.frame);
    return view;
}

// The first Edit child in z-order receives the text.
void DialogDriver::Type(HWND dialog, const std::wstring& text) {
    HWND field = GetWindow(dialog, GW_CHILD);
    while (field) {
        wchar_t cls[16];
        GetClassNameW(field, cls, 16);
        if (!_wcsicmp(cls, L"Edit")) break;
        field = GetWindow(field, GW_HWNDNEXT);
    }
    // Sent, not posted: each key is in the field before the next step.
    for (wchar_t c : text) SendMessageW(field, WM_CHAR, c, 1);
}

void DialogDriver::Press(HWND dialog, UINT virtualKey) {
    // Posted to the focused control, as the keyboard would; the dialog's
    // modal loop routes Enter and Esc to its buttons.
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    // Falls back to the dialog itself when the dialog thread reports no focus.
    HWND target = GetGUIThreadInfo(dialogThread_, &gui) && gui.hwndFocus ? gui.hwndFocus : dialog;
    PostMessageW(target, WM_KEYDOWN, virtualKey, 1);
    PostMessageW(target, WM_KEYUP, virtualKey, 0xC0000001);
}

// Posted, so this returns before the button acts.
void DialogDriver::Click(HWND dialog, int buttonId) {
    PostMessageW(GetDlgItem(dialog, buttonId), BM_CLICK, 0, 0);
}

// The same request as the title bar's close box.
void DialogDriver::CloseBox(HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }
