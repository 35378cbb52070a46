// The calling thread made per-monitor DPI aware for a while, so that a
// dialog it runs is drawn at the screen's DPI even inside a host that is not
// DPI-aware, which Windows would otherwise stretch as a 96-DPI bitmap.
#pragma once

#include <windows.h>

// Per-monitor aware v2 where the system has it, else v1, else nothing
// changes (systems before Windows 10 1607). The thread's previous context
// comes back when the object is destroyed, on every way out. The process's
// own awareness is the host's and is never touched. Windows switches the
// thread to a window's own context while dispatching to it, so the host's
// windows go on running in theirs meanwhile.
class PerMonitorDpiScope {
public:
    PerMonitorDpiScope();
    ~PerMonitorDpiScope();
    PerMonitorDpiScope(const PerMonitorDpiScope&) = delete;
    PerMonitorDpiScope& operator=(const PerMonitorDpiScope&) = delete;

private:
    using SetContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
    SetContextFn setContext_ = nullptr;
    // An opaque handle: restored as returned, compared with nothing.
    DPI_AWARENESS_CONTEXT previous_ = nullptr;
};
