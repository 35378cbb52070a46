// What names by rule need to know of other programs' windows: which top-level
// windows a user sees as a program's, their class, and the file of the
// program that owns them.
#pragma once

#include "Win32Handles.h"

#include <windows.h>

// A window that a user sees as a program's: top-level, visible, with no
// owner and not a tool window (an input method's, a tooltip, a palette).
bool IsProgramWindow(HWND window);

// The window's class name, at most `count` - 1 units; empty when it is no
// window.
void ReadClassName(HWND window, wchar_t* out, int count);

// Calls `visit(window, context)` for each top-level window, in the system's
// order; false when the system could not list them.
bool ForEachTopWindow(void (*visit)(HWND window, void* context), void* context);

// The full path of each process's program file, looked up once per process.
// A process's entry holds it open, so that the system cannot give its id to
// another process meanwhile: an id found here is always the same program.
class ProgramPaths {
public:
    // Entries of processes that have ended go first when the table is full.
    static constexpr int Capacity = 32;

    // The program file of `process`; null when the process cannot be opened
    // (it runs elevated, or is gone).
    const wchar_t* PathOf(DWORD process);
    // Every entry closed.
    void Clear();

private:
    struct Entry {
        DWORD process = 0;
        FileHandle handle;
        wchar_t path[MAX_PATH] = {};
        unsigned lastUse = 0;
    };
    Entry entries_[Capacity];
    unsigned uses_ = 0;
};
