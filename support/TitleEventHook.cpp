#include "TitleEventHook.h"

#include "LibraryReference.h"

bool TitleEventHook::Start(DWORD process, WINEVENTPROC onEvent) {
    // Out of context: nothing of ours is loaded into the other program, and
    // its events wait in our queue rather than holding it.
    if (!hook_) {
        hook_ = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, onEvent,
                                process, 0, WINEVENT_OUTOFCONTEXT);
    }
    return hook_ != nullptr;
}

bool TitleEventHook::Stop() {
    if (hook_ && UnhookWinEvent(hook_)) hook_ = nullptr;
    return hook_ == nullptr;
}

// At unload: should the hook still be in place (the host freed the library
// without unloading the plugin, or the unhook failed), the library stays
// mapped for the events still to come.
void TitleEventHook::StopForGood() {
    if (!Stop()) KeepLibraryForGood();
}
