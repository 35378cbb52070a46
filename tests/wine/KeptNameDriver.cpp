#include "KeptNameDriver.h"

#include "DialogDriver.h"
#include "TestWindows.h"

#include <algorithm>

bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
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
    for (HWND window : windows) {
        plugin.WindowsHook(HMouseActionMessage(), WM_NCMBUTTONDOWN,
                           reinterpret_cast<HostLParam>(window));
    }
    return driver.Finish();
}

AnswerProbe::AnswerProbe(HWND hostWindow) : window_(hostWindow) {
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

DWORD AnswerProbe::Stop() {
    if (thread_) {
        InterlockedExchange(&stop_, 1);
        // The last question may be waiting for the host's thread.
        PumpUntil([&] { return WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0; }, 5000);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    return longest_;
}

DWORD WINAPI AnswerProbe::Run(void* p) {
    auto* self = static_cast<AnswerProbe*>(p);
    while (!self->stop_) {
        const DWORD asked = GetTickCount();
        DWORD_PTR ignored;
        SendMessageTimeoutW(self->window_, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
        self->longest_ = std::max(self->longest_, GetTickCount() - asked);
        Sleep(20);
    }
    return 0;
}
