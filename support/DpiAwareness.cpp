#include "DpiAwareness.h"

PerMonitorDpiScope::PerMonitorDpiScope() {
    // Looked up by name: the DLL must load on every Windows the host runs
    // on, and USER32 is loaded in every process that has windows.
    const HMODULE user32 = GetModuleHandleA("user32.dll");
    if (!user32) return;
    setContext_ = reinterpret_cast<SetContextFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
    if (!setContext_) return;
    previous_ = setContext_(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (!previous_) previous_ = setContext_(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
}

PerMonitorDpiScope::~PerMonitorDpiScope() {
    if (previous_) setContext_(previous_);
}
