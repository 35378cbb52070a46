// Names that stick (KeepTitle): a window renamed with a kept name gets it
// back whenever its program sets a title of its own, until the name is
// released; a name may show that title of the program's inside it. The
// system says when a kept window's program retitles it (an event hook per
// process with kept names), and rounds on a timer of the host's thread
// compare each kept window's title with the one we gave, for a system that
// stays silent; nothing runs while no name is kept.
#pragma once

#include "KeptNames.h"

#include <windows.h>

// The window with the thread and process that own it: a later window given
// the same handle value is another. Thread 0 when it is no window.
keeper::WindowIdentity IdentityOf(HWND window);

// Gives the window `name` and keeps it; a "%title%" in it shows the
// program's own title. A window that is none, or a timer that cannot be had,
// leaves the name given once and not kept.
void GiveKeptName(HWND window, const wchar_t* name);
// The window's kept name as it was typed, for the dialog's field; false when
// it has none.
bool KeptNameOf(HWND window, wchar_t (&name)[keeper::NameUnits]);
// Releases the window's name and gives back the title its program set last;
// false, with nothing done, when the window has no name kept.
bool GiveBackOwnTitle(HWND window);
// Every name released; each window keeps the title it has now.
void ReleaseKeptNames();

// Names by rule, kept as the user's names are, whatever KeepTitle says.
enum class KeptBy { Nobody, User, Rule };
// Who keeps a name for the window; with one kept, its name as typed and its
// program's own title.
KeptBy KeptNameFor(HWND window, wchar_t (&name)[keeper::NameUnits],
                   wchar_t (&ownTitle)[keeper::NameUnits]);
// Keeps a rule's `name` for the window; the name goes to it within this
// message turn when `now`, else with the next round, which comes at once.
// False, with nothing changed, when every place is taken.
bool GiveRuleName(HWND window, const wchar_t* name, bool now);
// Releases the window's rule name: it gets back its program's own title,
// sent within a round's bound.
void ReleaseRuleName(HWND window);
// The system says the window's title changed: its kept name back, and its
// program's own title taken, at once.
void ServeKeptName(HWND window);
// A round now, as the timer's: names kept without being sent go out, all
// within one round's bound.
void RoundNow();
// Called with each window whose title change the keeper heard and served,
// after it did (the rules look at it again); null for none.
void OnKeptTitleHeard(void (*heard)(HWND window));
// Releases the window's name, whoever kept it, and sends nothing: the user
// is giving it a title of their own.
void ForgetKeptName(HWND window);
