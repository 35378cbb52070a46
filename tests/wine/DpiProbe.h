// The title dialog measured in a host of its own: the test program started
// with --dpi-probe FILE plays a host that is not DPI-aware, opens the dialog
// and writes down what it sees. The screen's DPI is fixed when Wine starts,
// so each setting needs a Wine of its own: tests/wine/dialog-dpi.sh runs the
// probe under each and then the checks.
#pragma once

#include <string>

struct DialogGeometry {
    unsigned dialogDpi = 0, hostDpi = 0;
    int hostAwareness = -1;  // DPI_AWARENESS of the host's window
    long clientWidth = 0, clientHeight = 0;
    long editWidth = 0, editHeight = 0;
    long fontHeight = 0;                            // the dialog font's LOGFONT height
    long left = 0, top = 0, right = 0, bottom = 0;  // the dialog, physical pixels
    long workLeft = 0, workTop = 0, workRight = 0, workBottom = 0;
    bool hostDisabledWhileOpen = false, hostEnabledAfter = false, hostActiveAfter = false;
    bool awarenessRestored = false;
    std::string problems;  // the dialog driver's, joined; empty when none
};

// What the probe wrote to `path`; `ok` false when it did not run to its end.
DialogGeometry ReadGeometry(const std::string& path, bool& ok);

// The probe's side: when the command line asks for it, runs the probe and
// returns true; false for a normal test run.
bool RunDpiProbe(int argc, char** argv);
