#include "ProgramWindows.h"

bool IsProgramWindow(HWND window) {
    // Three reads, each a trip to the system for another program's window:
    // its own style (no window has none), its owner, its extended style.
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    if ((style & WS_VISIBLE) == 0 || (style & WS_CHILD) != 0) return false;
    if (GetWindow(window, GW_OWNER)) return false;
    return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0;
}

void ReadClassName(HWND window, wchar_t* out, int count) {
    const int length = GetClassNameW(window, out, count);
    out[length > 0 && length < count ? length : 0] = L'\0';
}

namespace {

struct Visit {
    void (*visit)(HWND window, void* context);
    void* context;
};

BOOL CALLBACK VisitWindow(HWND window, LPARAM p) {
    const auto* v = reinterpret_cast<const Visit*>(p);
    v->visit(window, v->context);
    return TRUE;
}

}  // namespace

bool ForEachTopWindow(void (*visit)(HWND window, void* context), void* context) {
    Visit v{visit, context};
    return EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&v)) != FALSE;
}

const wchar_t* ProgramPaths::PathOf(DWORD process) {
    ++uses_;
    for (Entry& e : entries_) {
        if (e.handle.valid() && e.process == process) {
            e.lastUse = uses_;
            return e.path;
        }
    }
    // Least useful first: a free entry, one whose process has ended, else
    // the one used longest ago.
    Entry* slot = &entries_[0];
    for (Entry& e : entries_) {
        if (!e.handle.valid()) {
            slot = &e;
            break;
        }
        if (WaitForSingleObject(e.handle.get(), 0) == WAIT_OBJECT_0) {
            slot = &e;
            break;
        }
        if (e.lastUse < slot->lastUse) slot = &e;
    }
    slot->handle.reset();
    // The least access that tells a program's path; also granted for most
    // processes of other users, never for protected ones.
    FileHandle handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, process));
    if (!handle.valid()) return nullptr;
    DWORD length = MAX_PATH;
    if (!QueryFullProcessImageNameW(handle.get(), 0, slot->path, &length) || length == 0) {
        return nullptr;
    }
    slot->path[length < MAX_PATH ? length : MAX_PATH - 1] = L'\0';
    slot->process = process;
    slot->handle = static_cast<FileHandle&&>(handle);
    slot->lastUse = uses_;
    return slot->path;
}

void ProgramPaths::Clear() {
    for (Entry& e : entries_) e.handle.reset();
}
