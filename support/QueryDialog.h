// The modal query dialog: a caption, a prompt, one edit field, OK and Cancel.
#pragma once

#include <windows.h>

// Longest text the field accepts, in UTF-16 code units.
constexpr int QueryTextLimit = 255;

// Shows the dialog centred on the work area of the monitor that holds
// `placeNear` (the primary monitor when that is no window), with `text` in the
// field, selected. Returns true and replaces `text` (QueryTextLimit + 1 units)
// only when the user confirms with OK; false for every other end: Cancel,
// Esc, the close box, a WM_QUIT (passed on to the loop beneath), the host's
// unload, or a dialog that could not be created. Runs a modal loop on this
// thread, in which the host's own messages are dispatched.
bool InputQuery(const wchar_t* caption, const wchar_t* prompt, wchar_t* text, HWND placeNear);

// Ends every open query dialog, nested ones too, as cancelled. Each closes as
// soon as its loop runs again; for the host unloading the plugin.
void CancelOpenQueries();
