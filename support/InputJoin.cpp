#include "InputJoin.h"

namespace {

// A bounded question: no answer within the timeout, or a program Windows
// already counts as hung, is no answer.
bool Answers(HWND window) {
    if (IsHungAppWindow(window)) return false;
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, ForegroundAnswerTimeoutMs,
                               &ignored) != 0;
}

}  // namespace

ForegroundInputJoin::ForegroundInputJoin() : self_(GetCurrentThreadId()) {
    const HWND foreground = GetForegroundWindow();
    foregroundThread_ = GetWindowThreadProcessId(foreground, nullptr);
    // No foreground window, or one of this thread: nothing to ask, and the
    // join fails harmlessly.
    const bool ask = foreground && foregroundThread_ != 0 && foregroundThread_ != self_;
    if (ask && !Answers(foreground)) return;
    AttachThreadInput(self_, foregroundThread_, TRUE);
    tried_ = true;
}

ForegroundInputJoin::~ForegroundInputJoin() {
    if (tried_) AttachThreadInput(self_, foregroundThread_, FALSE);
}
