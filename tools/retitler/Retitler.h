// A program that retitles its own windows on command, as browsers, terminals
// and editors do: the other side of the plugin's kept names, for the tests,
// the sample host's session and the benchmark.
//
//   retitler.exe COUNT TITLE [hidden] [events] [class=NAME]
//       shows COUNT windows, titled TITLE when COUNT is 1, else "TITLE 1" to
//       "TITLE COUNT"; hidden ones retitle faster under Wine, whose visible
//       windows pass each title to the X server. With `events`, it raises
//       EVENT_OBJECT_NAMECHANGE after each title of its own, as Windows does
//       for every title set (Wine 8.0 and 10.0 raise none); without it, it
//       stands for a system that stays silent. With `class=NAME` its windows
//       are of that class, for rules that name a class.
//
// Commands go to one window, by message:
//   WM_COPYDATA, dwData SetOwnTitleData, UTF-16 text: sets its own title
//   WM_COPYDATA, dwData PrependData or AppendData, UTF-16 text: builds its
//       own title on the one it shows, with the text before or after it, as
//       editors and mail programs do
//   FightMessage, wParam ms, lParam count (0: no limit): sets titles of its
//       own in a loop for that long or that many, still reading its messages
//   HangMessage, wParam ms: reads no message for that long
//   FloodMessage, wParam ms: raises EVENT_OBJECT_NAMECHANGE for a control of
//       the window in a loop for that long, as a program renaming its
//       controls does, still reading its messages; its titles stay
//   OutsideSetsMessage: answers how many titles others have set since it began
//   OwnSetsMessage: answers how many titles of its own it has set
//   GivenBackMessage: answers how many ms after its last own title another
//       set one, or -1 while none has
//   OwnShownMessage: answers for how many ms in all its own titles have
//       shown, each from its setting until another title replaced it
//   ChurnMessage, wParam ms, lParam a window: opens and closes a window of
//       its class 100 times a second for that long, still reading its
//       messages, sending each new one to the given window as
//       ChurnedMessage (wParam the new window) before closing it, as a
//       host's shell hook is told of it; answers how many it opened
//   ChurnCountMessage, wParam count, lParam a window: the same for `count`
//       windows as fast as it can: every tenth visible and titled "Matched",
//       the others hidden (which no user sees) and titled "Churned"
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace retitler {

constexpr wchar_t WindowClass[] = L"NuperoRetitler";
constexpr ULONG_PTR SetOwnTitleData = 1;
constexpr ULONG_PTR PrependData = 2;
constexpr ULONG_PTR AppendData = 3;
constexpr UINT FightMessage = WM_APP + 1;
constexpr UINT HangMessage = WM_APP + 2;
constexpr UINT OutsideSetsMessage = WM_APP + 3;
constexpr UINT GivenBackMessage = WM_APP + 4;
constexpr UINT OwnSetsMessage = WM_APP + 5;
constexpr UINT FloodMessage = WM_APP + 6;
constexpr UINT OwnShownMessage = WM_APP + 7;
constexpr UINT ChurnMessage = WM_APP + 8;
constexpr UINT ChurnedMessage = WM_APP + 9;
constexpr UINT ChurnCountMessage = WM_APP + 10;

// The test or host's side: starts the program beside the calling one, finds
// its windows, and ends it with the object.
class Program {
public:
    Program(int count, const std::wstring& title, bool hidden = false, bool events = false,
            const std::wstring& windowClass = WindowClass) {
        wchar_t path[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring exe(path, length);
        exe = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"retitler.exe";
        std::wstring command = L"\"" + exe + L"\" " + std::to_wstring(count) + L" \"" + title +
                               L"\"" + (hidden ? L" hidden" : L"") + (events ? L" events" : L"") +
                               L" class=" + windowClass;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        if (!CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process_)) {
            throw std::runtime_error("cannot start retitler.exe");
        }
        WaitForInputIdle(process_.hProcess, 10000);
        for (int i = 1; i <= count; ++i) {
            const std::wstring name = count == 1 ? title : title + L" " + std::to_wstring(i);
            HWND window = nullptr;
            for (int tries = 0; tries < 1000 && !window; ++tries) {
                window = FindWindowW(windowClass.c_str(), name.c_str());
                if (!window) Sleep(10);
            }
            if (!window) {
                End();
                throw std::runtime_error("retitler.exe shows no window");
            }
            windows_.push_back(window);
        }
    }
    ~Program() { End(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    HWND window(int i = 0) const { return windows_[i]; }
    int count() const { return static_cast<int>(windows_.size()); }
    DWORD processId() const { return process_.dwProcessId; }

    // Each returns once the title is set.
    void SetOwnTitle(const std::wstring& title, int i = 0) const {
        Command(SetOwnTitleData, title, i);
    }
    // The program's new title is `text` put before, or after, the one it shows.
    void Prepend(const std::wstring& text, int i = 0) const { Command(PrependData, text, i); }
    void Append(const std::wstring& text, int i = 0) const { Command(AppendData, text, i); }
    void Fight(DWORD ms, int i = 0, unsigned count = 0) const {
        PostMessageW(windows_[i], FightMessage, ms, count);
    }
    void Flood(DWORD ms, int i = 0) const { PostMessageW(windows_[i], FloodMessage, ms, 0); }
    void Hang(DWORD ms, int i = 0) const {
        PostMessageW(windows_[i], HangMessage, ms, 0);
        // Left waiting meanwhile: a thread counts as hung only while a
        // message waits for it.
        PostMessageW(windows_[i], WM_NULL, 0, 0);
    }
    long Ask(UINT message, int i = 0) const {
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(windows_[i], message, 0, 0, SMTO_NORMAL, 15000, &answer))
            return -2;
        return static_cast<long>(answer);
    }
    long OutsideSets(int i = 0) const { return Ask(OutsideSetsMessage, i); }
    // Answered once a fight is over.
    long OwnSets(int i = 0) const { return Ask(OwnSetsMessage, i); }
    long GivenBackMs(int i = 0) const { return Ask(GivenBackMessage, i); }
    long OwnShownMs(int i = 0) const { return Ask(OwnShownMessage, i); }
    void Churn(DWORD ms, HWND toldWindow, int i = 0) const {
        PostMessageW(windows_[i], ChurnMessage, ms, reinterpret_cast<LPARAM>(toldWindow));
    }
    void ChurnCount(unsigned count, HWND toldWindow, int i = 0) const {
        PostMessageW(windows_[i], ChurnCountMessage, count, reinterpret_cast<LPARAM>(toldWindow));
    }
    // Destroys window i: its handle is no window from then on.
    void Close(int i = 0) const {
        DWORD_PTR ignored;
        SendMessageTimeoutW(windows_[i], WM_CLOSE, 0, 0, SMTO_NORMAL, 5000, &ignored);
    }

private:
    void Command(ULONG_PTR kind, const std::wstring& text, int i) const {
        COPYDATASTRUCT data = {kind, static_cast<DWORD>((text.size() + 1) * 2),
                               const_cast<wchar_t*>(text.c_str())};
        DWORD_PTR ignored;
        SendMessageTimeoutW(windows_[i], WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                            SMTO_NORMAL, 5000, &ignored);
    }

    void End() {
        if (!process_.hProcess) return;
        TerminateProcess(process_.hProcess, 0);
        WaitForSingleObject(process_.hProcess, 10000);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
        process_ = {};
    }

    PROCESS_INFORMATION process_ = {};
    std::vector<HWND> windows_;
};

}  // namespace retitler
