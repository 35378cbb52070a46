/*
 * Runs this thread's message loop for the tests of kept names, answers the title dialog for a row
 * of windows, and measures how long the host's window takes to answer. PumpUntil is the single
 * loop beneath PumpFor, TitleBecomes, ThreadTimerRuns and LongestAnswerDuring, so the plugin's
 * timers on this thread run only while one of them is being called.
 */
#include "KeptNameDriver.h"

#include "../../tools/probes/HostProbes.h"
#include "DialogDriver.h"
#include "TestWindows.h"

bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        // The unsigned subtraction stays right when GetTickCount wraps. The wait lasts at most 5
        // ms and ends early on any message, so `done` is checked again soon.
        if (GetTickCount() - start >= ms) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

void PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

bool TitleBecomes(HWND window, const std::wstring& title, DWORD ms) {
    return PumpUntil([&] { return WindowText(window) == title; }, ms);
}

bool ThreadTimerRuns() {
    // 300 ms is more than a 250 ms round, so a running timer leaves WM_TIMER queued; PumpFor(0)
    // then dispatches what is waiting once and returns.
    Sleep(300);
    MSG msg;
    const bool waiting = PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE) != FALSE;
    PumpFor(0);
    return waiting;
}

std::vector<std::string> RenameThroughDialogs(PluginExports& plugin,
                                              const std::vector<HWND>& windows,
                                              const std::wstring& typed, UINT key,
                                              const std::function<void()>& beforeKey) {
    DialogDriver driver([&](DialogDriver& d) {
        for (size_t i = 0; i < windows.size(); ++i) {
            HWND dialog = d.WaitForDialog();
            // With several windows, the window's number from 1 is appended: "ab" becomes "ab1",
            // "ab2".
            d.Type(dialog, windows.size() == 1 ? typed : typed + std::to_wstring(i + 1));
            if (beforeKey) beforeKey();
            if (key == WM_CLOSE) {
                d.CloseBox(dialog);
            } else {
                d.Press(dialog, key);
            }
            d.WaitClosed(dialog);
        }
    });
    // One middle click per window, in the order the script expects its dialogs.
    for (HWND window : windows) {
        plugin.WindowsHook(HMouseActionMessage(), WM_NCMBUTTONDOWN,
                           reinterpret_cast<HostLParam>(window));
    }
    return driver.Finish();
}

DWORD LongestAnswerDuring(HWND hostWindow, DWORD ms) {
    AnswerProbe probe(hostWindow);
    PumpFor(ms);
    probe.Stop();
    // Waits up to 15 s for the probe to finish, still reading messages so that the window can
    // answer meanwhile.
    PumpUntil([&] { return probe.Finished(); }, 15000);
    return probe.LongestMs();
}
