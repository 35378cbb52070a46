// Names by rule: the settings file's rules name a program's windows as they
// open, and the keeper keeps those names as it keeps the user's. Windows are
// looked at when the host says one opened or was retitled, and once a second
// for the windows nothing tells of; nothing runs while there is no rule or
// the switch is off.
#pragma once

#include "../support/IniFile.h"

#include <windows.h>

// Reads the rules of the settings file, each mistake written once to the
// host's log; the rules read before go.
void LoadNameRules(const IniFile& file);
bool HaveNameRules();

// Every open window that a rule matches gets its name, and the look every
// second starts; nothing happens without rules.
void StartNamingByRule();
// The look stops; the names themselves go with the keeper's release.
void StopNamingByRule();

// The host says the window opened or its title changed.
void NameByRuleNow(HWND window);

// The user gave the window a title of their own, or emptied the field: no
// rule names it again until it closes.
void ExemptFromRules(HWND window);

// At unload: the rules, and the processes held open for them, go.
void ForgetNameRules();
