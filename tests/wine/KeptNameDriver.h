// What the tests of kept names share: the host's loop reading its messages
// while the keeper's rounds come, the dialog answered for a row of windows,
// and how long the host takes to answer meanwhile.
#pragma once

#include "PluginHost.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

constexpr char KeepTitleOn[] = "[OPTION]\r\nKeepTitle=1\r\n";
// A round comes every 250 ms; a name is back within a round or two.
constexpr DWORD NameBackMs = 1000;
// Long enough for two rounds and more: a name that did not come back by then
// never will.
constexpr DWORD RoundsMs = 600;

// Reads this thread's messages as the host's loop does, until `done` holds or
// the time is up; whether it held.
bool PumpUntil(const std::function<bool()>& done, DWORD ms);
void PumpFor(DWORD ms);
bool TitleBecomes(HWND window, const std::wstring& title, DWORD ms = NameBackMs);

// Whether a timer of this thread runs: its WM_TIMER is waiting after more
// than a period without reading messages. None: nothing of the keeper's can
// run, and no name can come back.
bool ThreadTimerRuns();

// The dialog for each window in turn, opened by a middle click on its title
// bar: `typed` into the field ("\b" empties it), followed by the window's
// number when there are several, then `key` (WM_CLOSE: the close box);
// `beforeKey` runs on the driver's thread just before each key. The problems
// the driver met.
std::vector<std::string> RenameThroughDialogs(PluginExports& plugin,
                                              const std::vector<HWND>& windows,
                                              const std::wstring& typed, UINT key = VK_RETURN,
                                              const std::function<void()>& beforeKey = {});

// The longest the host's window took to answer, asked every 20 ms from a
// thread of its own, while this thread read its messages for `ms`.
DWORD LongestAnswerDuring(HWND hostWindow, DWORD ms);
