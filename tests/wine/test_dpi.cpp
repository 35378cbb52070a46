// The title dialog inside a host that is not DPI-aware, on screens set to
// 100 %, 150 % and 200 %: drawn at the screen's DPI, not stretched from 96.
#include "DpiProbe.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// `value96` at `dpi`, within 6 %: a dialog laid out in dialog units follows
// its font's average character width, which grows with the DPI in whole
// pixels, not exactly in proportion (Wine 10: 413 px wide at 96 DPI, 590 at
// 144, 826 at 192). A stretched 96-DPI bitmap would be off by far more
// where it matters: its DPI, its font.
void ExpectScaled(const char* what, long value96, long actual, unsigned dpi) {
    const double expected = value96 * static_cast<double>(dpi) / 96.0;
    EXPECT_LE(std::abs(actual - expected), std::max(1.0, std::abs(expected) * 0.06))
        << what << ": " << actual << " at " << dpi << " DPI, " << value96 << " at 96";
}

// Run by tests/wine/dialog-dpi.sh once the probes have run, with the folder
// of their results in DPI_RESULTS; not listed with the other cases.
TEST(DialogDpi, DrawnAtTheScreensDpiInAHostThatIsNot) {
    const char* results = std::getenv("DPI_RESULTS");
    if (!results) GTEST_SKIP() << "run by tests/wine/dialog-dpi.sh";
    DialogGeometry at96;
    for (const unsigned dpi : {96u, 144u, 192u}) {
        SCOPED_TRACE(std::to_string(dpi) + " DPI");
        bool ok = false;
        const DialogGeometry g =
            ReadGeometry(std::string(results) + "\\" + std::to_string(dpi) + ".txt", ok);
        ASSERT_TRUE(ok) << "the probe program did not finish";
        std::printf("%u DPI: dialog %u DPI, host %u DPI; client %ldx%ld, edit %ldx%ld, font %ld\n",
                    dpi, g.dialogDpi, g.hostDpi, g.clientWidth, g.clientHeight, g.editWidth,
                    g.editHeight, g.fontHeight);
        EXPECT_EQ(g.problems, "");
        EXPECT_EQ(g.dialogDpi, dpi);
        // Where the host is not DPI-aware (Windows, Wine 10), it stays at 96;
        // Wine 8 runs every program aware, the host too.
        if (g.hostAwareness == DPI_AWARENESS_UNAWARE) {
            EXPECT_EQ(g.hostDpi, 96u);
        }
        if (dpi == 96) at96 = g;
        ExpectScaled("client width", at96.clientWidth, g.clientWidth, dpi);
        ExpectScaled("client height", at96.clientHeight, g.clientHeight, dpi);
        ExpectScaled("edit width", at96.editWidth, g.editWidth, dpi);
        ExpectScaled("edit height", at96.editHeight, g.editHeight, dpi);
        ExpectScaled("font height", at96.fontHeight, g.fontHeight, dpi);
        // Centred on its monitor's work area, and inside it.
        EXPECT_LE(std::abs((g.left + g.right) - (g.workLeft + g.workRight)), 2) << "horizontally";
        EXPECT_LE(std::abs((g.top + g.bottom) - (g.workTop + g.workBottom)), 2) << "vertically";
        EXPECT_TRUE(g.left >= g.workLeft && g.top >= g.workTop && g.right <= g.workRight &&
                    g.bottom <= g.workBottom);
        EXPECT_TRUE(g.hostDisabledWhileOpen);
        EXPECT_TRUE(g.hostEnabledAfter);
        EXPECT_TRUE(g.hostActiveAfter);
        EXPECT_TRUE(g.awarenessRestored);
    }
}

}  // namespace
