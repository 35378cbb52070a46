#include "ThreadTimer.h"

#include "LibraryReference.h"

bool ThreadTimer::Start(UINT periodMs, TIMERPROC tick) {
    if (!id_) id_ = SetTimer(nullptr, 0, periodMs, tick);
    return id_ != 0;
}

void ThreadTimer::Stop() {
    if (id_ && KillTimer(nullptr, id_)) id_ = 0;
}

// At unload: should the timer still run (the host freed the library without
// unloading the plugin, or the kill failed), the library stays mapped for
// the callbacks still to come.
void ThreadTimer::StopForGood() {
    Stop();
    if (id_) KeepLibraryForGood();
}
