/*
 * Checks that ShownTitleLength keeps at most 254 UTF-16 units of a title, and stops one unit short
 * rather than split a surrogate pair.
 */
#include "TitleRule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShownTitle, CutAtTheLimitAndNeverInsideASurrogatePair) {
    const std::u16string pair = u"\U0001F600";  // two units
    const struct {
        const char* name;
        std::u16string title;
        std::size_t shown;
    } cases[] = {
        {"empty", u"", 0},
        {"short", u"Notepad", 7},
        {"253 units", std::u16string(253, u'a'), 253},
        {"254 units", std::u16string(254, u'a'), 254},
        {"300 units", std::u16string(300, u'a'), 254},
        {"pair ending at unit 254", std::u16string(252, u'a') + pair, 254},
        {"pair split by the cut", std::u16string(253, u'a') + pair, 253},
        {"low half at unit 254", std::u16string(253, u'a') + u"\xDE00", 254},
        {"pair after the cut", std::u16string(254, u'a') + pair, 254},
    };
    // With 253 units before a pair, the pair's high half would be unit 254 and lose its low half,
    // so 253 are shown; a lone low half at unit 254 has nothing to split and stays.
    for (const auto& c : cases) {
        EXPECT_EQ(ShownTitleLength(c.title.data(), c.title.size()), c.shown) << c.name;
    }
}

}  // namespace
