// How much of a window's title the dialog shows. A plain rule, so that it
// tests without Windows.
#pragma once

#include <cstddef>

// A title read with the count 255 keeps at most 254 units.
constexpr std::size_t ShownTitleUnits = 254;

// The length of `title` (UTF-16 units, `length` of them) as the dialog
// shows it: at most ShownTitleUnits, and a cut that would end on the first
// half of a surrogate pair drops that half rather than show half a
// character.
template <typename Unit>
std::size_t ShownTitleLength(const Unit* title, std::size_t length) {
    if (length < ShownTitleUnits) return length;
    const unsigned last = static_cast<unsigned>(title[ShownTitleUnits - 1]);
    const bool firstHalf = last >= 0xD800 && last <= 0xDBFF;
    return firstHalf ? ShownTitleUnits - 1 : ShownTitleUnits;
}
