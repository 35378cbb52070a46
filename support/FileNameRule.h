// The settings file's name rule: the plugin's file name with its extension
// replaced by ".ini". Plain functions, so they build and test without Windows.
// 8-bit names follow the code page's double-byte rule; UTF-16 names are
// taken character by character.
#pragma once

#include <cstddef>

namespace filename {

// True for a byte that starts a double-byte character in the code page in use.
using LeadBytePredicate = bool (*)(unsigned char);

// Where the extension of `name` begins: its last "." with no "\" or ":" after
// it, or `length` when it has none. The trail byte of a double-byte character
// is never taken for a separator or a dot.
std::size_t ExtensionStart(const char* name, std::size_t length, LeadBytePredicate isLeadByte);
// The same for a UTF-16 name, which has no trail bytes to skip.
std::size_t ExtensionStart(const wchar_t* name, std::size_t length);

constexpr char SettingsExtension[] = ".ini";

// Writes the settings file's name into `out`: the first `stem` units of
// `name` (its ExtensionStart) and ".ini". `out` must hold
// stem + sizeof(SettingsExtension) units; returns the name's length.
std::size_t BuildSettingsFileName(const char* name, std::size_t stem, char* out);
std::size_t BuildSettingsFileName(const wchar_t* name, std::size_t stem, wchar_t* out);

}  // namespace filename
