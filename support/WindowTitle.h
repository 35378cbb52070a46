// Reading and setting another window's title without letting its program hold
// the calling thread: every wait on that program has a bound.
#pragma once

#include <windows.h>

// The longest the calling thread (the host's) waits for another program to
// answer: a program busy for a moment still answers in time, and the host's
// hotkeys never stall for longer than a blink, well short of the 5 s after
// which Windows itself calls a program hung.
constexpr UINT TitleAnswerTimeoutMs = 2000;

// Reads at most `count` - 1 units of the window's title into `out`, always
// terminated; empty when it has none or is no window. Only a window of the
// calling thread is asked; any other window's title is read as the system
// keeps it, so a program that does not respond cannot hold the caller.
void ReadWindowTitle(HWND window, wchar_t* out, int count);

// Gives the window its new title through a bounded WM_SETTEXT. A program that
// does not respond, or not in time, keeps its old title; false then.
bool SendWindowTitle(HWND window, const wchar_t* title);

// For the keeper's rounds, which run unasked from a timer: the title as the
// system keeps it, asking no program, this thread's windows included.
void ReadStoredTitle(HWND window, wchar_t* out, int count);
// SendWindowTitle with the caller's bound, during which this thread handles
// no message sent to it: no code of the host's runs inside the wait.
bool SendWindowTitleWithin(HWND window, const wchar_t* title, UINT timeoutMs);

// The thread and process that own a window; thread 0 when it is no window.
struct WindowOwner {
    DWORD thread;
    DWORD process;
};
WindowOwner OwnerOf(HWND window);
