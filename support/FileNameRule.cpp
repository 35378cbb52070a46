/*
 * Finds where a file name's extension starts and writes the settings file's name: the name's first
 * `stem` units followed by ".ini". One template does each job for 8-bit and UTF-16 names.
 */
#include "FileNameRule.h"

namespace filename {

namespace {

template <typename C, typename IsLead>
std::size_t FindExtension(const C* name, std::size_t length, IsLead isLeadByte) {
    // Only the last dot counts, and a later "\" or ":" resets the answer. For "C:\a.b\plug" the
    // result is the length, 11.
    std::size_t dot = length;
    for (std::size_t i = 0; i < length; ++i) {
        const C c = name[i];
        // A lead byte in the last position has no trail byte to skip, so it is read as an ordinary
        // byte.
        if (isLeadByte(c) && i + 1 < length) {
            ++i;  // the trail byte may be 0x5C, the code of "\"
        } else if (c == C('.')) {
            dot = i;
        } else if (c == C('\\') || c == C(':')) {
            dot = length;
        }
    }
    return dot;
}

template <typename C>
std::size_t BuildName(const C* name, std::size_t stem, C* out) {
    for (std::size_t i = 0; i < stem; ++i) out[i] = name[i];
    // The loop also copies ".ini"'s terminator, so `out` ends in NUL. For stem 4 the result is
    // "plug.ini" and the function returns 8.
    for (std::size_t i = 0; i < sizeof SettingsExtension; ++i)
        out[stem + i] = C(SettingsExtension[i]);
    return stem + sizeof SettingsExtension - 1;
}

}  // namespace

std::size_t ExtensionStart(const char* name, std::size_t length, LeadBytePredicate isLeadByte) {
    return FindExtension(
        name, length, [isLeadByte](char c) { return isLeadByte(static_cast<unsigned char>(c)); });
}

std::size_t ExtensionStart(const wchar_t* name, std::size_t length) {
    return FindExtension(name, length, [](wchar_t) { return false; });
}

std::size_t BuildSettingsFileName(const char* name, std::size_t stem, char* out) {
    return BuildName(name, stem, out);
}

std::size_t BuildSettingsFileName(const wchar_t* name, std::size_t stem, wchar_t* out) {
    return BuildName(name, stem, out);
}

}  // namespace filename
