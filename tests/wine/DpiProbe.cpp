/*
 * Runs the title dialog once in a host that is not DPI-aware and hands its geometry to another
 * process through a file. RunDpiProbe loads the plugin from an empty directory, opens the dialog
 * through Execute while a DialogDriver thread measures it and presses Escape, then writes every
 * field separated by spaces, the word "end", and the driver's problems on a line of their own.
 * ReadGeometry reads the fields back in the same order and takes the closing "end" as proof that
 * the probe ran to its end, so the two orders must always change together.
 */
#include "DpiProbe.h"

#include "DialogDriver.h"
#include "PluginHost.h"

#include <cstring>
#include <fstream>

namespace {

constexpr char ProbeSwitch[] = "--dpi-probe";

// The first direct child whose class is Edit, or null; the comparison ignores case, and a longer
// class name cut to fit the 16-character buffer still cannot equal "Edit".
HWND EditOf(HWND dialog) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[16];
        if (GetClassNameW(child, cls, 16) && !_wcsicmp(cls, L"Edit")) return child;
    }
    return nullptr;
}

// Runs on the driver's thread while the dialog is open. That thread's awareness is switched to
// per-monitor, falling back to version 1 where version 2 is refused, so that rectangles and DPIs
// come back unscaled. hostDisabledWhileOpen is read here because only now is the dialog still up.
void Measure(HWND dialog, HWND host, DialogGeometry& g) {
    // Read as the dialog sees itself: in physical pixels.
    if (!SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
        SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    }
    g.dialogDpi = GetDpiForWindow(dialog);
    g.hostDpi = GetDpiForWindow(host);
    g.hostAwareness = GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(host));
    RECT r;
    GetClientRect(dialog, &r);
    g.clientWidth = r.right, g.clientHeight = r.bottom;
    GetWindowRect(EditOf(dialog), &r);
    g.editWidth = r.right - r.left, g.editHeight = r.bottom - r.top;
    LOGFONTW font = {};
    // The handle comes from WM_GETFONT, and GetObjectW fills the LOGFONT from it; lfHeight is kept
    // as it is, with its sign.
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font, &font);
    g.fontHeight = font.lfHeight;
    GetWindowRect(dialog, &r);
    g.left = r.left, g.top = r.top, g.right = r.right, g.bottom = r.bottom;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor);
    g.workLeft = monitor.rcWork.left, g.workTop = monitor.rcWork.top;
    g.workRight = monitor.rcWork.right, g.workBottom = monitor.rcWork.bottom;
    g.hostDisabledWhileOpen = !IsWindowEnabled(host);
}

}  // namespace

bool RunDpiProbe(int argc, char** argv) {
    // Only exactly the switch and one path make a probe run: "tests.exe --dpi-probe out.txt" gives
    // argc 3; anything else is a normal run.
    if (argc != 3 || std::strcmp(argv[1], ProbeSwitch) != 0) return false;
    DialogGeometry g;
    {
        TempDirectory dir;  // no settings file: the switch starts on
        LoadedPlugin plugin;
        // The plugin's path names a file in the fresh directory, so it finds no settings file
        // beside it.
        plugin.Init(ToHost(dir.path() + "NuperoForTTB.dll").c_str(), 1);
        HostWindow host(L"A host that is not DPI-aware");
        BringToForeground(host.hwnd());
        // The test thread's own awareness, compared after the dialog to check that the plugin put
        // it back; Measure changes only the driver's thread.
        const DPI_AWARENESS_CONTEXT before = GetThreadDpiAwarenessContext();
        // The script runs on its own thread while Execute below sits in the dialog's modal loop; a
        // null dialog returns at once, leaving WaitForDialog's timeout as the recorded problem.
        DialogDriver driver([&](DialogDriver& d) {
            HWND dialog = d.WaitForDialog();
            if (!dialog) return;
            Measure(dialog, host.hwnd(), g);
            d.Press(dialog, VK_ESCAPE);
            d.WaitClosed(dialog);
        });
        plugin.Execute(1, 0);
        // The problems become one line, each followed by "; ", so the file keeps exactly two
        // lines.
        for (const std::string& problem : driver.Finish()) g.problems += problem + "; ";
        g.awarenessRestored = AreDpiAwarenessContextsEqual(GetThreadDpiAwarenessContext(), before);
        g.hostEnabledAfter = IsWindowEnabled(host.hwnd());
        g.hostActiveAfter = GetForegroundWindow() == host.hwnd();
    }
    std::ofstream out(argv[2]);
    out << g.dialogDpi << ' ' << g.hostDpi << ' ' << g.hostAwareness << ' ' << g.clientWidth << ' '
        << g.clientHeight << ' ' << g.editWidth << ' ' << g.editHeight << ' ' << g.fontHeight << ' '
        << g.left << ' ' << g.top << ' ' << g.right << ' ' << g.bottom << ' ' << g.workLeft << ' '
        << g.workTop << ' ' << g.workRight << ' ' << g.workBottom << ' ' << g.hostDisabledWhileOpen
        << ' ' << g.hostEnabledAfter << ' ' << g.hostActiveAfter << ' ' << g.awarenessRestored
        << " end\n"
        << g.problems << '\n';
    return true;
}

DialogGeometry ReadGeometry(const std::string& result, bool& ok) {
    DialogGeometry g;
    std::ifstream in(result);
    std::string end;
    in >> g.dialogDpi >> g.hostDpi >> g.hostAwareness >> g.clientWidth >> g.clientHeight >>
        g.editWidth >> g.editHeight >> g.fontHeight >> g.left >> g.top >> g.right >> g.bottom >>
        g.workLeft >> g.workTop >> g.workRight >> g.workBottom >> g.hostDisabledWhileOpen >>
        g.hostEnabledAfter >> g.hostActiveAfter >> g.awarenessRestored >> end;
    // Skips the newline after "end", so that getline reads the problems line, which is empty when
    // there were none.
    in.ignore(1);
    std::getline(in, g.problems);
    // A file cut short, or a field that failed to parse, leaves `end` empty, so `ok` is false.
    ok = end == "end";
    return g;
}
