// Hearing from the system that a window of one process changed its title:
// an out-of-context WinEvent hook, whose callback runs from the calling
// thread's message loop (the host's, dialogs' loops included), never on a
// thread of ours and never inside the other program.
#pragma once

#include <windows.h>

#include <cstdint>

class TitleEventHook {
public:
    TitleEventHook() = default;
    // A hook left in place would call into a library that is gone.
    ~TitleEventHook() { StopForGood(); }
    TitleEventHook(const TitleEventHook&) = delete;
    TitleEventHook& operator=(const TitleEventHook&) = delete;

    // Hears EVENT_OBJECT_NAMECHANGE of `process` alone, through `onEvent`,
    // until stopped, which must happen on the same thread; true when it does
    // (already hearing counts).
    bool Start(DWORD process, WINEVENTPROC onEvent);
    // True when no hook is left; one that cannot be removed is tried again
    // at the next Stop.
    bool Stop();
    bool Running() const { return hook_ != nullptr; }
    std::uintptr_t Handle() const { return reinterpret_cast<std::uintptr_t>(hook_); }

private:
    void StopForGood();

    HWINEVENTHOOK hook_ = nullptr;
};
