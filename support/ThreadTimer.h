// A timer of the calling thread, for work that must come back on the host's
// own thread: its callback runs from that thread's message loop, dialogs'
// loops included, never on a thread of ours.
#pragma once

#include <windows.h>

class ThreadTimer {
public:
    ThreadTimer() = default;
    // A timer left running would call into a library that is gone.
    ~ThreadTimer() { StopForGood(); }
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;

    // Calls `tick` every `periodMs` until stopped, which must happen on the
    // same thread; true when it runs (already running counts).
    bool Start(UINT periodMs, TIMERPROC tick);
    // A timer that cannot be killed runs on: the next Stop tries again.
    void Stop();

private:
    void StopForGood();

    UINT_PTR id_ = 0;
};
