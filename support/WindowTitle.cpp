#include "WindowTitle.h"

#include "Win32Handles.h"

#include <cwchar>

namespace {

bool OnAnotherThreadOfThisProcess(HWND window) {
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(window, &process);
    return thread != 0 && thread != GetCurrentThreadId() && process == GetCurrentProcessId();
}

// How a title is sent: the longest wait, and SMTO_ flags beside
// SMTO_ABORTIFHUNG.
struct SendBound {
    UINT timeoutMs;
    UINT flags;
};

// WM_SETTEXT that waits at most the timeout, and not at all for a program
// that does not respond.
bool SetTitleBounded(HWND window, const wchar_t* title, SendBound bound) {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title),
                               SMTO_ABORTIFHUNG | bound.flags, bound.timeoutMs, &ignored) != 0;
}

// The same for a window of another thread of this process. The receiver
// works on the sender's own memory there (the system copies the text only
// for other processes), and a message that timed out may still be handled
// after the call has returned: so the title travels in a heap block, left to
// the receiver when it did not answer in time.
bool SetTitleThroughOwnBlock(HWND window, const wchar_t* title, SendBound bound) {
    const std::size_t units = wcslen(title) + 1;
    HeapBlock shared(GetProcessHeap(), units * sizeof(wchar_t));
    if (!shared) return false;
    wmemcpy(shared.get<wchar_t>(), title, units);
    if (!SetTitleBounded(window, shared.get<wchar_t>(), bound)) {
        shared.release();
        return false;
    }
    return true;
}

bool SendTitle(HWND window, const wchar_t* title, SendBound bound) {
    // Not SetWindowText: it waits for the window's program without limit.
    if (!OnAnotherThreadOfThisProcess(window)) return SetTitleBounded(window, title, bound);
    return SetTitleThroughOwnBlock(window, title, bound);
}

}  // namespace

void ReadWindowTitle(HWND window, wchar_t* out, int count) {
    if (count <= 0) return;
    // GetWindowText would ask a window of another thread of this process,
    // which may not answer; the system keeps its title too.
    if (OnAnotherThreadOfThisProcess(window)) return ReadStoredTitle(window, out, count);
    // This thread's own window answers at once; another program's title is
    // read from the system without asking it.
    out[0] = L'\0';
    GetWindowTextW(window, out, count);
    out[count - 1] = L'\0';
}

bool SendWindowTitle(HWND window, const wchar_t* title) {
    return SendTitle(window, title, {TitleAnswerTimeoutMs, 0});
}

void ReadStoredTitle(HWND window, wchar_t* out, int count) {
    if (count <= 0) return;
    if (InternalGetWindowText(window, out, count) <= 0) out[0] = L'\0';
    out[count - 1] = L'\0';
}

bool SendWindowTitleWithin(HWND window, const wchar_t* title, UINT timeoutMs) {
    // Asked again every round: a program counts as hung for as long as it
    // is, and a block left to a hung thread of this process is never freed.
    if (IsHungAppWindow(window)) return false;
    return SendTitle(window, title, {timeoutMs, SMTO_BLOCK});
}

WindowOwner OwnerOf(HWND window) {
    WindowOwner owner = {0, 0};
    owner.thread = GetWindowThreadProcessId(window, &owner.process);
    return owner;
}
