// Settings text rules: how an INI file's bytes become values. Plain functions
// over a byte range, so they build and test without Windows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ini {

struct TextView {
    const char* data = nullptr;
    std::size_t size = 0;
};

// The value text of `key` in the last section named `section` (both matched
// without regard to ASCII letter case), trimmed; empty when either is missing.
TextView FindValue(TextView file, const char* section, const char* key);

// One section header and the lines up to the next header: its name trimmed,
// as the file has it.
struct SectionView {
    TextView name;
    TextView body;
};

// The sections in the order of the file (a NUL ends the text, as for
// FindValue): the first `capacity` of them into `out`; the result is how many
// there are in all.
int ListSections(TextView file, SectionView* out, int capacity);

// The value of the last line of `key` in one section's body, trimmed; false
// when the body has no such line.
bool FindKey(TextView body, const char* key, TextView& value);

// The integer rule: optional sign, then decimal digits or a hex marker
// ("$", "x", "X", "0x", "0X") with hex digits, and nothing else. False when the
// text does not follow the rule or the value is out of range.
bool ParseInteger(TextView text, std::int32_t& value);

// Integer read: the value text converted by the integer rule; the default
// when that fails.
std::int32_t ReadInteger(TextView file, const char* section, const char* key,
                         std::int32_t defaultValue);

// Truth-value read: the integer read with default 1 or 0, true when nonzero.
bool ReadBool(TextView file, const char* section, const char* key, bool defaultValue);

}  // namespace ini
