// Joining the calling thread's input to the foreground window's thread for
// the life of a dialog, so that the dialog may take the foreground and the
// keyboard from whatever program has them.
#pragma once

#include <windows.h>

// How long the foreground window's thread may take to show it answers
// before its input is joined: long enough for a program busy with a paint
// or a short task, short enough that a program that froze a moment ago
// (which Windows calls hung only after 5 s) delays the dialog by no more
// than a blink.
constexpr UINT ForegroundAnswerTimeoutMs = 200;

// Takes the calling thread and the foreground window's thread, and joins
// their input, but only when that thread answers a bounded question (a
// window of the calling thread is not asked: the join fails there anyway).
// Input joined to a thread that does not answer would hold the host's
// keyboard, mouse and dialog with it. Separates them again when destroyed,
// with the same two threads, after a join that was tried.
class ForegroundInputJoin {
public:
    ForegroundInputJoin();
    ~ForegroundInputJoin();
    ForegroundInputJoin(const ForegroundInputJoin&) = delete;
    ForegroundInputJoin& operator=(const ForegroundInputJoin&) = delete;

private:
    DWORD self_;
    DWORD foregroundThread_;
    bool tried_ = false;
};
