// KeepTitle=1 under Wine, against retitler.exe in another process: how soon
// a name comes back after its program retitles the window, and what keeping
// names costs the host's thread, side by side with the same host keeping
// none.
#include "../probes/HostProbes.h"
#include "../retitler/Retitler.h"
#include "BenchReport.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The process's CPU time so far, in 100 ns units.
ULONGLONG CpuTime() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto units = [](const FILETIME& t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return units(kernel) + units(user);
}

// What the host's loop did for a while: how long, how many messages woke it,
// how much CPU the process used.
struct LoopRun {
    DWORD ms = 0;
    long messages = 0;
    ULONGLONG cpu = 0;  // 100 ns units
    double CpuPercent() const { return ms ? cpu / 1e4 * 100.0 / ms : 0; }
    double WakeUpsPerSecond() const { return ms ? messages * 1000.0 / ms : 0; }
};

// Posted to the host's window by another thread; counted as they arrive.
constexpr UINT MarkMessage = WM_APP + 40;
long MarksArrived;

// The host's loop, as a resident host runs it, until `done` or `ms` is up.
LoopRun HostLoop(DWORD ms, const std::function<bool()>& done = {}) {
    LoopRun run;
    const ULONGLONG cpu = CpuTime();
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ++run.messages;
            if (msg.message == MarkMessage) ++MarksArrived;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const DWORD elapsed = GetTickCount() - start;
        if ((done && done()) || elapsed >= ms) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
    }
    run.ms = GetTickCount() - start;
    run.cpu = CpuTime() - cpu;
    return run;
}

std::wstring TitleOf(HWND window) {
    wchar_t text[512];
    const int length = GetWindowTextW(window, text, 512);
    return std::wstring(text, length > 0 ? length : 0);
}

// The person at the keyboard: answers each dialog of the host's thread with
// the next name and Enter.
struct Answers {
    DWORD hostThread;
    std::vector<std::wstring> names;
};

DWORD WINAPI AnswerDialogs(void* p) {
    const auto* answers = static_cast<const Answers*>(p);
    for (const std::wstring& name : answers->names) {
        HWND dialog = nullptr;
        for (int i = 0; i < 1000 && !(dialog = VisibleDialogOf(answers->hostThread)); ++i) Sleep(2);
        if (!dialog) return 1;
        HWND field = FindWindowExW(dialog, nullptr, L"Edit", nullptr);
        for (wchar_t c : name) SendMessageW(field, WM_CHAR, c, 1);
        PostMessageW(field, WM_KEYDOWN, VK_RETURN, 1);
        for (int i = 0; i < 1000 && IsWindow(dialog); ++i) Sleep(2);
    }
    return 0;
}

// Names each window through the dialog, as a middle click on its title bar
// does: `name` and the window's number when there are several. Whether each
// then shows its name, or `shows(i)` where given.
bool NameWindows(const PluginExports& plugin, const retitler::Program& program,
                 const std::wstring& name, const std::function<std::wstring(int)>& shows = {}) {
    Answers answers = {GetCurrentThreadId(), {}};
    for (int i = 0; i < program.count(); ++i) {
        answers.names.push_back(program.count() == 1 ? name : name + std::to_wstring(i + 1));
    }
    HANDLE person = CreateThread(nullptr, 0, AnswerDialogs, &answers, 0, nullptr);
    const UINT hmouse =
        RegisterWindowMessageA(HostMessageNames[static_cast<int>(HostMessage::HMouseAction)]);
    for (int i = 0; i < program.count(); ++i) {
        plugin.WindowsHook(hmouse, WM_NCMBUTTONDOWN,
                           reinterpret_cast<HostLParam>(program.window(i)));
    }
    WaitForSingleObject(person, INFINITE);
    CloseHandle(person);
    for (int i = 0; i < program.count(); ++i) {
        if (TitleOf(program.window(i)) != (shows ? shows(i) : answers.names[i])) return false;
    }
    return true;
}

// The yardstick for the rounds' cost: the bench itself reads the same titles
// at the same rate, each as the system keeps it.
const std::vector<HWND>* YardstickWindows;
void CALLBACK ReadTitles(HWND, UINT, UINT_PTR, DWORD) {
    for (HWND window : *YardstickWindows) {
        wchar_t title[512];
        InternalGetWindowText(window, title, 512);
    }
}

// The smallest step of the process's CPU time as the system counts it, over
// a few steps: one may span two counts (user and kernel time).
ULONGLONG CpuTick() {
    ULONGLONG tick = 0;
    for (int i = 0; i < 5; ++i) {
        const ULONGLONG start = CpuTime();
        ULONGLONG now = start;
        for (const DWORD began = GetTickCount(); now == start && GetTickCount() - began < 1000;) {
            now = CpuTime();
        }
        if (now > start && (tick == 0 || now - start < tick)) tick = now - start;
    }
    return tick;
}

DWORD LongestAnswerDuring(HWND hostWindow, DWORD ms) {
    AnswerProbe probe(hostWindow);
    HostLoop(ms);
    probe.Stop();
    HostLoop(15000, [&] { return probe.Finished(); });
    return probe.LongestMs();
}

HWND MakeHostWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"NuperoBenchHost";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"Bench host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                           nullptr, nullptr, wc.hInstance, nullptr);
}

// Posts `count` marks to the host's window, one every 10 ms, from a thread
// of its own.
struct MarkPoster {
    HWND hostWindow;
    long count;
    static DWORD WINAPI Run(void* p) {
        const auto* self = static_cast<const MarkPoster*>(p);
        for (long i = 0; i < self->count; ++i, Sleep(10)) {
            PostMessageW(self->hostWindow, MarkMessage, 0, 0);
        }
        return 0;
    }
};

// 100 changes of its own title by the program, each at a random moment
// `earliestMs` to `earliestMs` + 250 ms after the last, until `shows` holds
// for the window: the sorted times from each to the name back, -1 where it
// never came.
std::vector<long> NameBackTimes(const retitler::Program& program, unsigned seed, DWORD earliestMs,
                                const std::function<std::wstring(const std::wstring&)>& shows) {
    std::vector<long> latencies;
    srand(seed);
    for (int i = 0; i < 100; ++i) {
        HostLoop(earliestMs + static_cast<DWORD>(rand() % 250));
        const std::wstring own = L"Own title " + std::to_wstring(i);
        program.SetOwnTitle(own);
        HostLoop(2000, [&] { return TitleOf(program.window()) == shows(own); });
        latencies.push_back(program.GivenBackMs());
    }
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}

// The program raises EVENT_OBJECT_NAMECHANGE after each title of its own, as
// Windows does for every title set, and the plugin hears it.
void HeardNameFigures(const PluginExports& plugin, const std::string& settingsDll,
                      HWND hostWindow) {
    std::printf("\nKeepTitle=1, the program saying each title of its own (as Windows does):\n");
    for (const bool follows : {false, true}) {
        plugin.Init(ToHostText(settingsDll, CP_ACP).c_str(), 1);
        retitler::Program program(1, L"Bench heard", true, true);
        const std::wstring name = follows ? L"[H] %title%" : L"Heard name";
        auto shows = [&](const std::wstring& own) { return follows ? L"[H] " + own : name; };
        if (!NameWindows(plugin, program, name, [&](int) { return shows(L"Bench heard"); })) {
            std::printf("naming FAILED\n");
        }
        // A window is given one title in 100 ms at most: changes come no sooner.
        const std::vector<long> back = NameBackTimes(program, follows ? 4 : 3, 100, shows);
        const bool all = back.front() >= 0;
        std::printf("%-44s %10ld ms     p10 %ld, p90 %ld, min %ld\n",
                    follows ? "heard: change -> name with it: median"
                            : "heard: change -> name back: median",
                    back[50], back[10], back[90], back[0]);
        Report(
            follows ? "  %title% name: median (100 changes)" : "  plain name: median (100 changes)",
            all ? back[50] : 1e9, "ms", 10);
        Report(follows ? "  %title% name: max" : "  plain name: max", all ? back[99] : 1e9, "ms",
               50);
    }
    {
        // A program that retitles twice, 20 ms apart, every 300 ms for 10 s,
        // saying each title, as a browser's "Loading..." and then its page's
        // title: each name back at once, its own title hardly seen.
        plugin.Init(ToHostText(settingsDll, CP_ACP).c_str(), 1);
        retitler::Program program(1, L"Bench pairs", true, true);
        const std::wstring name = L"Pair name";
        if (!NameWindows(plugin, program, name)) std::printf("naming FAILED\n");
        std::vector<long> back;
        const long shownBefore = program.OwnShownMs();
        const DWORD start = GetTickCount();
        for (DWORD pairAt = start; pairAt - start < 10000; pairAt += 300) {
            HostLoop(pairAt - GetTickCount() < 300 ? pairAt - GetTickCount() : 0);
            program.SetOwnTitle(L"Loading " + std::to_wstring(pairAt - start));
            HostLoop(20);
            // Not back before the second title: a miss.
            back.push_back(program.GivenBackMs() >= 0 ? program.GivenBackMs() : 1000000);
            program.SetOwnTitle(L"Page " + std::to_wstring(pairAt - start));
            HostLoop(250, [&] { return TitleOf(program.window()) == name; });
            back.push_back(program.GivenBackMs() >= 0 ? program.GivenBackMs() : 1000000);
        }
        const DWORD elapsed = GetTickCount() - start;
        const double shownPercent = (program.OwnShownMs() - shownBefore) * 100.0 / elapsed;
        std::sort(back.begin(), back.end());
        std::printf("%-44s %10ld ms     p90 %ld, %zu changes\n",
                    "heard, pairs 20 ms apart: name back, median", back[back.size() / 2],
                    back[back.size() * 9 / 10], back.size());
        Report("  pairs: median", back[back.size() / 2], "ms", 10);
        Report("  pairs: max", back.back(), "ms", 30);
        Report("  pairs: its own title shown", shownPercent, "%", 5);
    }
    {
        // A program retitling itself in a loop for 10 s, saying each title,
        // against the same fight of a program that says nothing, in the same
        // run. The host's CPU is measured as for the fights above, without
        // probes: asking the host every 20 ms and posting to it every 10 ms
        // cost its process more than either fight (about 1.5 % of a core
        // here). A third fight, with them, times the host's answers.
        struct Fight {
            long given = 0;
            LoopRun run;
            DWORD longestMs = 0;
            long marks = 0;
        };
        auto fight = [&](bool events, bool probed) {
            plugin.Init(ToHostText(settingsDll, CP_ACP).c_str(), 1);
            retitler::Program program(1, L"Bench heard fighter", true, events);
            if (!NameWindows(plugin, program, L"Heard name")) std::printf("naming FAILED\n");
            const long setsBefore = program.OutsideSets();
            Fight result;
            program.Fight(10000);
            if (!probed) {
                result.run = HostLoop(10000);
            } else {
                MarksArrived = 0;
                MarkPoster poster{hostWindow, 900};
                HANDLE posting = CreateThread(nullptr, 0, MarkPoster::Run, &poster, 0, nullptr);
                AnswerProbe probe(hostWindow);
                result.run = HostLoop(10000);
                probe.Stop();
                HostLoop(15000, [&] { return probe.Finished(); });
                WaitForSingleObject(posting, INFINITE);
                CloseHandle(posting);
                HostLoop(2000, [&] { return MarksArrived >= poster.count; });
                result.longestMs = probe.LongestMs();
                result.marks = MarksArrived;
            }
            HostLoop(2000, [&] { return TitleOf(program.window()) == L"Heard name"; });
            result.given = program.OutsideSets() - setsBefore;
            std::printf("%-44s %10ld       %ld titles given; host CPU %.3f %%\n",
                        !events  ? "silent, fighting: its own titles"
                        : probed ? "heard, fighting, probed: its own titles"
                                 : "heard, fighting: its own titles",
                        program.OwnSets(), result.given, result.run.CpuPercent());
            return result;
        };
        const Fight silent = fight(false, false), heard = fight(true, false),
                    probed = fight(true, true);
        Report("  titles given a second", heard.given * 1000.0 / heard.run.ms, "/s", 10);
        Report("  host CPU against it (10 s)", heard.run.CpuPercent(), "%", 1);
        Report("  against the same fight unsaid", heard.run.CpuPercent() - silent.run.CpuPercent(),
               "points", 1);
        Report("  host's longest answer meanwhile", probed.longestMs, "ms", 100);
        Report("  messages posted to the host that arrived", probed.marks, "of 900", 900, false);
    }
    {
        // A program raising events at full speed while none of its windows
        // is kept, another's window is: no hook on it, so the host's CPU is
        // that of the same run without it, in whole clock ticks.
        plugin.Init(ToHostText(settingsDll, CP_ACP).c_str(), 1);
        retitler::Program kept(1, L"Bench heard kept", true, true);
        retitler::Program noisy(1, L"Bench noisy", true, true);
        if (!NameWindows(plugin, kept, L"Heard name")) std::printf("naming FAILED\n");
        HostLoop(500);
        const LoopRun without = HostLoop(10000);
        noisy.Flood(10000);
        const LoopRun with = HostLoop(10000);
        HostLoop(2000);  // its flood over
        const ULONGLONG tick = CpuTick();
        const double withoutTicks = tick ? double(without.cpu) * with.ms / without.ms / tick : 0;
        const double withTicks = tick ? double(with.cpu) / tick : 1e9;
        std::printf("%-44s %10.3f %%      %.3f %% without it; %.1f ticks against %.1f\n",
                    "host CPU, another program flooding (10 s)", with.CpuPercent(),
                    without.CpuPercent(), withTicks, withoutTicks);
        Report("  against the same run without it", withTicks - withoutTicks, "ticks", 2);
    }
    plugin.Init(ToHostText(settingsDll, CP_ACP).c_str(), 1);
}

// The names kept by rounds: how soon they are back, and their costs.
void RoundFigures(const PluginExports& plugin, const std::string& settingsDll, HWND hostWindow) {
    std::printf("\nKeepTitle=1, against retitler.exe (a round every 250 ms):\n");

    // The yardsticks: the same host keeping no name.
    const LoopRun idle = HostLoop(5000);
    std::printf("%-44s %10.3f %%      %.1f wake-ups/s\n", "host CPU, no name kept (5 s)",
                idle.CpuPercent(), idle.WakeUpsPerSecond());
    const DWORD idleAnswer = LongestAnswerDuring(hostWindow, 1000);
    std::printf("%-44s %10lu ms\n", "host's longest answer, no name kept", idleAnswer);

    // A name back after its program's change, over 100 changes at random
    // moments within a round.
    {
        retitler::Program program(1, L"Bench retitler", true);
        if (!NameWindows(plugin, program, L"Kept name")) std::printf("naming FAILED\n");
        const std::vector<long> latencies =
            NameBackTimes(program, 1, 0, [](const std::wstring&) { return L"Kept name"; });
        const bool all = latencies.front() >= 0;
        std::printf("%-44s %10ld ms     p10 %ld, p90 %ld, min %ld\n", "change -> name back: median",
                    latencies[50], latencies[10], latencies[90], latencies[0]);
        Report("change -> name back, median (100 changes)", all ? latencies[50] : 1e9, "ms", 150);
        Report("change -> name back, max (100 changes)", all ? latencies[99] : 1e9, "ms", 500);

        // A program that retitles itself in a loop for 10 s.
        const long setsBefore = program.OutsideSets();
        program.Fight(10000);
        const LoopRun fight = HostLoop(10000);
        HostLoop(2000, [&] { return TitleOf(program.window()) == L"Kept name"; });
        const long ownSets = program.OwnSets();
        std::printf("%-44s %10ld       %ld names given back, %.1f a second\n",
                    "fighting program: its own titles", ownSets, program.OutsideSets() - setsBefore,
                    (program.OutsideSets() - setsBefore) * 1000.0 / fight.ms);
        Report("host CPU against it (10 s)", fight.CpuPercent(), "%", 2);
        Report("its title after the fight is the name",
               TitleOf(program.window()) == L"Kept name" ? 1 : 0, "yes", 1, false);

        // A program that stops reading its messages, past the 5 s after
        // which Windows counts it hung, with its own title up.
        program.SetOwnTitle(L"Own title, then stuck");
        program.Hang(7000);
        const DWORD hungAnswer = LongestAnswerDuring(hostWindow, 7000);
        Report("host's longest answer, hung program kept", hungAnswer, "ms", 100);
        HostLoop(3000, [&] { return TitleOf(program.window()) == L"Kept name"; });
        Report("its name back once it answers", TitleOf(program.window()) == L"Kept name" ? 1 : 0,
               "yes", 1, false);
    }

    // 64 names kept, their programs quiet.
    retitler::Program many(64, L"Bench quiet", true);
    plugin.Init(ToHostText(settingsDll, CP_ACP).c_str(), 1);
    if (!NameWindows(plugin, many, L"Quiet ")) std::printf("naming FAILED\n");
    HostLoop(500);
    const LoopRun quiet = HostLoop(10000);
    Report("host CPU, 64 names kept, quiet (10 s)", quiet.CpuPercent(), "%", 0.5);
    Report("  wake-ups a second", quiet.WakeUpsPerSecond(), "/s", 4);

    // Names that show their program's title ("%title%").
    std::printf("\nKeepTitle=1, names holding %%title%%:\n");
    {
        retitler::Program program(1, L"Bench follower", true);
        if (!NameWindows(plugin, program, L"[B] %title%",
                         [](int) { return std::wstring(L"[B] Bench follower"); })) {
            std::printf("naming FAILED\n");
        }
        const std::vector<long> latencies =
            NameBackTimes(program, 2, 0, [](const std::wstring& own) { return L"[B] " + own; });
        const bool all = latencies.front() >= 0;
        std::printf("%-44s %10ld ms     p10 %ld, p90 %ld, min %ld\n",
                    "change -> name with it: median", latencies[50], latencies[10], latencies[90],
                    latencies[0]);
        Report("change -> name with it, median (100 changes)", all ? latencies[50] : 1e9, "ms",
               150);
        Report("change -> name with it, max (100 changes)", all ? latencies[99] : 1e9, "ms", 500);

        const long setsBefore = program.OutsideSets();
        program.Fight(10000);
        const LoopRun fight = HostLoop(10000);
        HostLoop(2000, [&] { return TitleOf(program.window()).rfind(L"[B] Own title ", 0) == 0; });
        const long given = program.OutsideSets() - setsBefore;
        std::printf("%-44s %10ld       %ld titles given\n", "fighting program: its own titles",
                    program.OwnSets(), given);
        Report("  titles given a second", given * 1000.0 / fight.ms, "/s", 10);
        Report("host CPU against it (10 s)", fight.CpuPercent(), "%", 2);
        Report("its title afterwards shows its own, once",
               TitleOf(program.window()).rfind(L"[B] Own title ", 0) == 0 ? 1 : 0, "yes", 1, false);
    }
    {
        // 64 of them, their programs quiet, against the bench reading the
        // same 64 titles every 250 ms itself, no name kept.
        retitler::Program quietMany(64, L"Bench follower", true);
        plugin.Init(ToHostText(settingsDll, CP_ACP).c_str(), 1);
        std::vector<HWND> windows;
        for (int i = 0; i < quietMany.count(); ++i) windows.push_back(quietMany.window(i));
        YardstickWindows = &windows;
        const UINT_PTR timer = SetTimer(nullptr, 0, 250, ReadTitles);
        HostLoop(500);
        const LoopRun yardstick = HostLoop(10000);
        KillTimer(nullptr, timer);
        if (!NameWindows(plugin, quietMany, L"%title% #", [](int i) {
                return L"Bench follower " + std::to_wstring(i + 1) + L" #" + std::to_wstring(i + 1);
            })) {
            std::printf("naming FAILED\n");
        }
        HostLoop(500);
        const LoopRun following = HostLoop(10000);
        // Both in whole clock ticks over the same time: the goal is 1.5 times
        // the yardstick's, or 2 ticks more than it, whichever is more.
        const ULONGLONG tick = CpuTick();
        const double percentOfTicks = tick / 1e4 * 100.0 / following.ms;
        const double yardstickTicks =
            tick ? double(yardstick.cpu) * following.ms / yardstick.ms / tick : 0;
        const double followingTicks = tick ? double(following.cpu) / tick : 1e9;  // unread
        std::printf("%-44s %10.3f %%      %.1f wake-ups/s; a CPU clock tick is %.3f %%\n",
                    "yardstick: the same reads by the bench (10 s)", yardstick.CpuPercent(),
                    yardstick.WakeUpsPerSecond(), percentOfTicks);
        std::printf("%-44s %10.3f %%      %.1f ticks against the yardstick's %.1f\n",
                    "host CPU, 64 %title% names kept, quiet", following.CpuPercent(),
                    followingTicks, yardstickTicks);
        const double goalTicks = std::max(1.5 * yardstickTicks, yardstickTicks + 2);
        Report("  against the yardstick (<= 1.5x, or 2 ticks)", followingTicks, "ticks",
               goalTicks + 1e-6);
        Report("  wake-ups a second", following.WakeUpsPerSecond(), "/s", 4);
    }
}

// Names by rule: how soon a window a rule matches is named, with the host's
// relay and without it, and what rules cost the host while a program opens
// and closes windows that none of them matches.
void RuleFigures(const PluginExports& plugin, const std::string& settingsDir, HWND hostWindow) {
    std::printf("\nNames by rule, against retitler.exe:\n");
    const std::string settingsDll = settingsDir + "NuperoForTTB.dll";
    auto initWith = [&](const std::string& settings) {
        if (FILE* ini = std::fopen((settingsDir + "NuperoForTTB.ini").c_str(), "wb")) {
            std::fputs(settings.c_str(), ini);
            std::fclose(ini);
        }
        plugin.Init(ToHostText(settingsDll, CP_ACP).c_str(), 1);
    };
    initWith("[bench]\r\nClass=NuperoBenchRuled\r\nName=Ruled %title%\r\n");
    const UINT created =
        RegisterWindowMessageA(HostMessageNames[int(HostMessage::HShellWindowCreated)]);
    auto timeToName = [&](bool relayed) {
        std::vector<long> ms;
        for (int i = 0; i < (relayed ? 20 : 5); ++i) {
            retitler::Program program(1, L"Opened " + std::to_wstring(i), false, false,
                                      L"NuperoBenchRuled");
            const DWORD start = GetTickCount();
            if (relayed)
                plugin.WindowsHook(created, reinterpret_cast<HostWParam>(program.window()), 0);
            const std::wstring name = L"Ruled Opened " + std::to_wstring(i);
            HostLoop(3000, [&] { return TitleOf(program.window()) == name; });
            ms.push_back(TitleOf(program.window()) == name ? long(GetTickCount() - start)
                                                           : 1000000);
        }
        std::sort(ms.begin(), ms.end());
        return ms;
    };
    const std::vector<long> relayed = timeToName(true);
    Report("relayed window opened -> its rule's name, median", relayed[relayed.size() / 2], "ms",
           10);
    Report("  max (20 windows)", relayed.back(), "ms", 50);
    const std::vector<long> unrelayed = timeToName(false);
    Report("window opened, no relay -> its name, max (5)", unrelayed.back(), "ms", 1000);
    {
        // 64 windows open while the switch is off; on: all named.
        plugin.Execute(0, 0);
        retitler::Program many(64, L"Many", false, false, L"NuperoBenchRuled");
        const DWORD start = GetTickCount();
        plugin.Execute(0, 0);
        auto allNamed = [&] {
            for (int i = 0; i < many.count(); ++i) {
                if (TitleOf(many.window(i)) != L"Ruled Many " + std::to_wstring(i + 1))
                    return false;
            }
            return true;
        };
        HostLoop(5000, allNamed);
        Report("64 matching windows -> all named", allNamed() ? GetTickCount() - start : 1e9, "ms",
               1000);
    }
    {
        // A program opening and closing 100 windows a second for 10 s, each
        // relayed as the host's shell hook would; 50 rules match none of them.
        std::string fifty;
        for (int i = 0; i < 50; ++i) {
            fifty += "[rule " + std::to_string(i) + "]\r\nProgram=nothing" + std::to_string(i) +
                     ".exe\r\nTitle=*never " + std::to_string(i) + "*\r\nName=x\r\n";
        }
        static UINT relayTo;
        static const PluginExports* relayPlugin;
        relayTo = created;
        relayPlugin = &plugin;
        auto churn = [&](const std::string& settings) {
            initWith(settings);
            retitler::Program program(1, L"Churner", false, false, L"NuperoBenchChurn");
            // Each window it opens is told to the host's window, which relays it.
            SetWindowLongPtrW(hostWindow, GWLP_WNDPROC,
                              reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) {
                                  if (m == retitler::ChurnedMessage) {
                                      relayPlugin->WindowsHook(relayTo, wp, 0);
                                      return LRESULT(0);
                                  }
                                  return DefWindowProcW(w, m, wp, lp);
                              }));
            program.Churn(10000, hostWindow);
            const LoopRun run = HostLoop(10000);
            HostLoop(500);  // its last windows relayed
            SetWindowLongPtrW(hostWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
            return run;
        };
        // Five pairs, each run without rules beside one with them: the
        // median pair's difference, so that a disturbed run of ten seconds
        // or two (on a shared machine, one moved by up to two points, with
        // or without rules) neither hides a cost nor makes one up.
        std::vector<std::pair<double, double>> pairs;  // with, without
        for (int i = 0; i < 5; ++i) {
            const LoopRun without = churn("[OPTION]\r\n"), with = churn(fifty);
            pairs.emplace_back(with.CpuPercent(), without.CpuPercent());
        }
        std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
            return a.first - a.second < b.first - b.second;
        });
        std::printf("%-44s %10.3f %%      %.3f %% without rules (pairs: ",
                    "host CPU, windows churning, 50 rules", pairs[2].first, pairs[2].second);
        for (const auto& pair : pairs) std::printf(" %.1f/%.1f", pair.first, pair.second);
        std::printf(")\n");
        Report("  against runs without rules (median of 5)", pairs[2].first - pairs[2].second,
               "points", 1);
    }
    initWith("[OPTION]\r\nKeepTitle=1\r\n");
}

}  // namespace

void KeptNameFigures(const PluginExports& plugin, const std::string& dir, const std::string& only) {
    const std::string settingsDir = dir + "bench-kept\\";
    const std::string settingsDll = settingsDir + "NuperoForTTB.dll";
    CreateDirectoryA(settingsDir.c_str(), nullptr);
    if (FILE* ini = std::fopen((settingsDir + "NuperoForTTB.ini").c_str(), "wb")) {
        std::fputs("[OPTION]\r\nKeepTitle=1\r\n", ini);
        std::fclose(ini);
    }
    plugin.Init(ToHostText(settingsDll, CP_ACP).c_str(), 1);
    const HWND hostWindow = MakeHostWindow();
    if (only == "kept") RoundFigures(plugin, settingsDll, hostWindow);
    if (only != "rules") HeardNameFigures(plugin, settingsDll, hostWindow);
    if (only != "heard") RuleFigures(plugin, settingsDir, hostWindow);

    DestroyWindow(hostWindow);
    DeleteFileA((settingsDir + "NuperoForTTB.ini").c_str());
    RemoveDirectoryA(settingsDir.c_str());
}
