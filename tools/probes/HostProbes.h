// Looking at a host's thread from another thread: the dialog it shows, and
// how long its windows take to answer. For the tests, the sample host and
// the benchmark alike.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cwchar>

inline BOOL CALLBACK TakeVisibleDialog(HWND window, LPARAM out) {
    wchar_t cls[16];
    if (IsWindowVisible(window) && GetClassNameW(window, cls, 16) && !wcscmp(cls, L"#32770")) {
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
    }
    return TRUE;
}

// The visible dialog box (#32770) of `thread`, or null.
inline HWND VisibleDialogOf(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(thread, TakeVisibleDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Asks a host's window every 20 ms from a thread of its own, and keeps the
// longest wait for an answer. The host's thread must read its messages
// until Finished(), the last question may be waiting for it.
class AnswerProbe {
public:
    explicit AnswerProbe(HWND window) : window_(window) {
        thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~AnswerProbe() {
        Stop();
        if (thread_) {
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
        }
    }
    AnswerProbe(const AnswerProbe&) = delete;
    AnswerProbe& operator=(const AnswerProbe&) = delete;

    void Stop() { InterlockedExchange(&stop_, 1); }
    bool Finished() const { return !thread_ || WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0; }
    // Read once Finished().
    DWORD LongestMs() const { return longest_; }

private:
    static DWORD WINAPI Run(void* p) {
        auto* self = static_cast<AnswerProbe*>(p);
        while (!self->stop_) {
            const DWORD asked = GetTickCount();
            DWORD_PTR ignored;
            SendMessageTimeoutW(self->window_, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
            self->longest_ = std::max(self->longest_, GetTickCount() - asked);
            Sleep(20);
        }
        return 0;
    }

    HWND window_;
    HANDLE thread_ = nullptr;
    volatile LONG stop_ = 0;
    DWORD longest_ = 0;
};
