// Names that stick (KeepTitle): a window renamed with a kept name gets it
// back whenever its program sets a title of its own, until the name is
// released. Rounds on a timer of the host's thread compare each kept
// window's title with its name; nothing runs while no name is kept.
#pragma once

#include <windows.h>

// Gives the window `name` and keeps it. A window that is none, or a timer
// that cannot be had, leaves the name given once and not kept.
void GiveKeptName(HWND window, const wchar_t* name);
// Releases the window's name and gives back the title its program set last;
// false, with nothing done, when the window has no name kept.
bool GiveBackOwnTitle(HWND window);
// Every name released; each window keeps the title it has now.
void ReleaseKeptNames();
