// Names that stick (KeepTitle=1): a real program in another process
// retitles its windows on command, and the plugin gives each kept name back
// from rounds on a timer of the host's thread, which runs while the host's
// loop (here, the test's) reads its messages.
#include "../../tools/probes/HeapProbe.h"
#include "../../tools/probes/HostProbes.h"
#include "../../tools/retitler/Retitler.h"
#include "DialogDriver.h"
#include "KeptNameDriver.h"
#include "PluginTest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

class KeptNameTest : public PluginTest {
protected:
    void SetUp() override { ASSERT_EQ(InitWithSettings(KeepTitleOn), ExpectedTrue); }

    void Rename(HWND window, const std::wstring& typed, UINT key = VK_RETURN) {
        EXPECT_EQ(RenameThroughDialogs(plugin, {window}, typed, key), std::vector<std::string>{});
    }
    void RenameAll(const std::vector<HWND>& windows, const std::wstring& typed) {
        EXPECT_EQ(RenameThroughDialogs(plugin, windows, typed), std::vector<std::string>{});
    }

    // Its title given, nothing more is sent: the keeper's own change is no
    // reason to act again.
    void ExpectNothingMoreSent(const retitler::Program& program) {
        const long sets = program.OutsideSets();
        PumpFor(RoundsMs);
        EXPECT_EQ(program.OutsideSets(), sets);
    }

    // The program retitles itself in a loop for 1.2 s: it is given its title
    // at most 10 times a second, the host answers throughout, and the window
    // ends showing what `showsName` accepts. As for a hang below, an answer
    // later than the bound is timed again in a second fight before it counts:
    // a wait of the keeper's comes back in every fight, a busy machine's
    // delay of Wine's server (which the fight floods) once.
    void ExpectAFightCostsLittle(const retitler::Program& program,
                                 const std::function<bool(const std::wstring&)>& showsName) {
        HostWindow host(L"Host");
        DWORD longest = MAXDWORD;
        for (int fight = 1; fight <= 2 && longest > 100u; ++fight) {
            const long setsBefore = program.OutsideSets();
            program.Fight(1200);
            longest = LongestAnswerDuring(host.hwnd(), 1200);
            EXPECT_TRUE(
                PumpUntil([&] { return showsName(WindowText(program.window())); }, NameBackMs));
            const long givenBack = program.OutsideSets() - setsBefore;
            std::printf(
                "fought for 1.2 s: name given back %ld times; the host answered within %lu ms\n",
                givenBack, longest);
            EXPECT_GE(givenBack, 2) << "the keeper gave up on a fighting program";
            EXPECT_LE(givenBack, 14) << "more than 10 a second";
        }
        EXPECT_LE(longest, 100u) << "the host waited on a fighting program";
    }

    // The program sets its own title and stops answering: the host answers
    // meanwhile, and the window shows `named` once the program answers again.
    // A wait of the keeper's comes back every round and in every hang, while
    // a shared machine's delay of a thread comes once: an answer later than
    // the bound is timed again in a second hang before it counts.
    void ExpectAHangCostsNothing(const retitler::Program& program, const std::wstring& named) {
        HostWindow host(L"Host");
        DWORD longest = MAXDWORD;
        for (int hang = 1; hang <= 2 && longest > 100u; ++hang) {
            program.SetOwnTitle(L"Own, then stuck");
            program.Hang(900);
            longest = LongestAnswerDuring(host.hwnd(), 700);
            std::printf("hung for 0.9 s: the host answered within %lu ms\n", longest);
            EXPECT_EQ(WindowText(program.window()), L"Own, then stuck");
            EXPECT_TRUE(TitleBecomes(program.window(), named, 2000));
        }
        EXPECT_LE(longest, 100u) << "the host waited on a program that did not answer";
    }
};

TEST_F(KeptNameTest, ANameComesBackWhenItsProgramRetitlesAndANewNameReplacesIt) {
    retitler::Program program(1, L"Inbox - Browser");
    const HWND window = program.window();
    Rename(window, L"Mail");
    EXPECT_EQ(WindowText(window), L"Mail");

    program.SetOwnTitle(L"Inbox (3) - Browser");
    EXPECT_TRUE(TitleBecomes(window, L"Mail"));
    EXPECT_GE(program.GivenBackMs(), 0);
    EXPECT_LE(program.GivenBackMs(), static_cast<long>(NameBackMs));

    Rename(window, L"Post");
    program.SetOwnTitle(L"Inbox (4) - Browser");
    EXPECT_TRUE(TitleBecomes(window, L"Post")) << "the new name is the kept one";
    ExpectNothingMoreSent(program);
}

TEST_F(KeptNameTest, CancelEscapeAndTheCloseBoxLeaveAKeptNameKept) {
    retitler::Program program(1, L"Terminal");
    const HWND window = program.window();
    Rename(window, L"Build");
    for (UINT dismissal : {static_cast<UINT>(VK_ESCAPE), static_cast<UINT>(WM_CLOSE)}) {
        Rename(window, L"Not this", dismissal);
        EXPECT_EQ(WindowText(window), L"Build");
        program.SetOwnTitle(L"user@host: ~");
        EXPECT_TRUE(TitleBecomes(window, L"Build")) << dismissal;
    }
    // The Cancel button: typed, then clicked.
    DialogDriver driver([](DialogDriver& d) {
        HWND dialog = d.WaitForDialog();
        d.Type(dialog, L"Not this either");
        d.Click(dialog, IDCANCEL);
        d.WaitClosed(dialog);
    });
    plugin.WindowsHook(HMouseActionMessage(), WM_NCMBUTTONDOWN,
                       reinterpret_cast<HostLParam>(window));
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    program.SetOwnTitle(L"user@host: /tmp");
    EXPECT_TRUE(TitleBecomes(window, L"Build"));
}

TEST_F(KeptNameTest, AnEmptiedFieldReleasesTheNameAndGivesBackTheProgramsLastOwnTitle) {
    retitler::Program program(2, L"Editor");
    const HWND window = program.window(0);
    // No title of its own since the rename: the one it had before.
    Rename(window, L"Notes");
    Rename(window, L"\b");
    EXPECT_EQ(WindowText(window), L"Editor 1");
    program.SetOwnTitle(L"notes.txt - Editor");
    EXPECT_FALSE(ThreadTimerRuns()) << "rounds go on with no name kept";
    EXPECT_EQ(WindowText(window), L"notes.txt - Editor");

    // The last title of its own seen since, renamed in between or not.
    Rename(window, L"Notes");
    program.SetOwnTitle(L"notes.txt* - Editor");
    ASSERT_TRUE(TitleBecomes(window, L"Notes"));
    Rename(window, L"Scratch");
    program.SetOwnTitle(L"scratch.txt - Editor");
    ASSERT_TRUE(TitleBecomes(window, L"Scratch"));
    Rename(window, L"\b");
    EXPECT_EQ(WindowText(window), L"scratch.txt - Editor");

    // A window without a kept name gets the empty title, as without the setting.
    Rename(program.window(1), L"\b");
    EXPECT_EQ(WindowText(program.window(1)), L"");
    EXPECT_FALSE(ThreadTimerRuns()) << "a round ran with no name kept";
}

TEST_F(KeptNameTest, AWindowDestroyedIsForgottenAndNothingRunsOnceNoNameIsKept) {
    auto program = std::make_unique<retitler::Program>(1, L"Viewer");
    Rename(program->window(), L"Photos");
    EXPECT_TRUE(ThreadTimerRuns());
    program->Close();
    PumpFor(300);  // a round
    EXPECT_FALSE(ThreadTimerRuns()) << "rounds go on for a window that is gone";

    // A window made in its place (in a new process) is not given the name.
    program = std::make_unique<retitler::Program>(1, L"Viewer");
    program->SetOwnTitle(L"Viewer - new");
    PumpFor(300);
    EXPECT_EQ(WindowText(program->window()), L"Viewer - new");
}

TEST_F(KeptNameTest, SwitchingOffReleasesEveryNameAndSwitchingOnBringsNoneBack) {
    retitler::Program program(2, L"Shell");
    RenameAll({program.window(0), program.window(1)}, L"Kept ");
    EXPECT_EQ(plugin.Execute(0, 0), ExpectedTrue);  // off
    EXPECT_EQ(WindowText(program.window(0)), L"Kept 1") << "a title changed at switch-off";
    program.SetOwnTitle(L"Own 1", 0);
    program.SetOwnTitle(L"Own 2", 1);
    EXPECT_EQ(plugin.Execute(0, 0), ExpectedTrue);  // on again
    EXPECT_FALSE(ThreadTimerRuns());
    EXPECT_EQ(WindowText(program.window(0)), L"Own 1");
    EXPECT_EQ(WindowText(program.window(1)), L"Own 2");
}

TEST_F(KeptNameTest, InitAgainReleasesEveryNameAndReadsTheFileAfresh) {
    retitler::Program program(1, L"Player");
    Rename(program.window(), L"Music");
    ASSERT_EQ(InitWithSettings("[OPTION]\r\nKeepTitle=0\r\n"), ExpectedTrue);
    program.SetOwnTitle(L"Song - Player");
    EXPECT_FALSE(ThreadTimerRuns());
    EXPECT_EQ(WindowText(program.window()), L"Song - Player");
    Rename(program.window(), L"Music");
    program.SetOwnTitle(L"Next song - Player");
    EXPECT_FALSE(ThreadTimerRuns()) << "kept with KeepTitle=0";
    EXPECT_EQ(WindowText(program.window()), L"Next song - Player");
}

TEST_F(KeptNameTest, WhileTheDialogIsOpenTheNameStillComesBackAndOkReplacesIt) {
    retitler::Program program(1, L"Browser");
    const HWND window = program.window();
    Rename(window, L"First");
    DialogDriver driver([&](DialogDriver& d) {
        HWND dialog = d.WaitForDialog();
        program.SetOwnTitle(L"Page - Browser");
        bool back = false;
        for (int i = 0; i < 100 && !back; ++i, Sleep(10)) back = WindowText(window) == L"First";
        if (!back) d.Problem("the name did not come back while the dialog was open");
        d.Type(dialog, L"Second");
        d.Press(dialog, VK_RETURN);
        d.WaitClosed(dialog);
    });
    plugin.WindowsHook(HMouseActionMessage(), WM_NCMBUTTONDOWN,
                       reinterpret_cast<HostLParam>(window));
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    EXPECT_EQ(WindowText(window), L"Second");
    program.SetOwnTitle(L"Other page - Browser");
    EXPECT_TRUE(TitleBecomes(window, L"Second"));
}

TEST_F(KeptNameTest, ADialogOpenedBeforeTheSwitchWentOffSetsTheTitleButKeepsNothing) {
    retitler::Program program(1, L"Mailer");
    HostWindow host(L"Host");
    // The host's menu, under the dialog: the switch goes off.
    EXPECT_EQ(RenameThroughDialogs(plugin, {program.window()}, L"Letters", VK_RETURN,
                                   [&] { host.Send([&] { plugin.Execute(0, 0); }); }),
              std::vector<std::string>{});
    EXPECT_EQ(WindowText(program.window()), L"Letters");
    program.SetOwnTitle(L"Inbox - Mailer");
    EXPECT_FALSE(ThreadTimerRuns());
    EXPECT_EQ(WindowText(program.window()), L"Inbox - Mailer");
}

TEST_F(KeptNameTest, TheHostsOwnWindowsAreKeptToo) {
    HostWindow ownThread(L"Host's window");
    WindowOnOtherThread otherThread(L"Host's other thread");
    RenameAll({ownThread.hwnd(), otherThread.hwnd()}, L"Named ");
    SetWindowTextW(ownThread.hwnd(), L"Changed by the host");
    SetWindowTextW(otherThread.hwnd(), L"Changed by the host's other thread");
    EXPECT_TRUE(TitleBecomes(ownThread.hwnd(), L"Named 1"));
    EXPECT_TRUE(TitleBecomes(otherThread.hwnd(), L"Named 2"));
}

TEST_F(KeptNameTest, AtMost64NamesAreKeptAndThe65thReleasesTheOneKeptLongest) {
    retitler::Program program(65, L"Window", true);
    std::vector<HWND> windows;
    for (int i = 0; i < program.count(); ++i) windows.push_back(program.window(i));
    RenameAll(windows, L"Name ");
    for (int i : {0, 1, 64}) program.SetOwnTitle(L"Own", i);
    EXPECT_TRUE(TitleBecomes(windows[1], L"Name 2"));
    EXPECT_TRUE(TitleBecomes(windows[64], L"Name 65"));
    EXPECT_EQ(WindowText(windows[0]), L"Own") << "the first kept was not released";
}

TEST_F(KeptNameTest, AFightingProgramGetsItsNameBackAtMostTenTimesASecondAndEndsWithIt) {
    retitler::Program program(1, L"Counter");
    Rename(program.window(), L"Calm");
    ExpectAFightCostsLittle(program, [](const std::wstring& title) { return title == L"Calm"; });
}

TEST_F(KeptNameTest, AProgramThatDoesNotAnswerNeverHoldsTheHostAndGetsItsNameLater) {
    retitler::Program program(1, L"Frozen");
    Rename(program.window(), L"Named");
    ExpectAHangCostsNothing(program, L"Named");
}

// Names that show their program's title: "%title%" in a kept name.

TEST_F(KeptNameTest, ANameWithTheProgramsTitleFollowsWhateverTitleItSets) {
    retitler::Program program(1, L"Inbox - Mail");
    const HWND window = program.window();
    const std::wstring work = L"[\u4ED5\u4E8B]";  // [仕事]
    Rename(window, work + L" %Title%");
    EXPECT_EQ(WindowText(window), work + L" Inbox - Mail") << "the title it had before";
    const struct {
        std::wstring own, shown;
    } titles[] = {
        {L"Inbox (1) - Mail", work + L" Inbox (1) - Mail"},
        // Whole, beyond any code page, also in the 32-bit DLL.
        {L"\uD55C\uAD6D\uC5B4 \U0001F600 \u03A9", work + L" \uD55C\uAD6D\uC5B4 \U0001F600 \u03A9"},
        {L"", work},
        // The program's part is cut to fit 255 units; the user's text never is.
        {std::wstring(300, L'x'), work + L" " + std::wstring(250, L'x')},
        {L"Inbox - Mail", work + L" Inbox - Mail"},
    };
    for (const auto& t : titles) {
        program.SetOwnTitle(t.own);
        EXPECT_TRUE(TitleBecomes(window, t.shown)) << WindowText(window).size();
    }
    ExpectNothingMoreSent(program);
}

TEST_F(KeptNameTest, AProgramBuildingOnItsTitleNeverGetsTheUsersTextTwice) {
    retitler::Program program(1, L"~/src");
    const HWND window = program.window();
    Rename(window, L"%title% (prod)");
    EXPECT_EQ(WindowText(window), L"~/src (prod)");
    std::wstring own = L"~/src";
    for (int i = 0; i < 3; ++i) {
        program.Append(L" *");  // an editor's "changed" mark, on what it shows
        own += L" *";
        ASSERT_TRUE(TitleBecomes(window, own + L" (prod)")) << i;
        program.Prepend(L"\u25CF ");
        own = L"\u25CF " + own;
        ASSERT_TRUE(TitleBecomes(window, own + L" (prod)")) << i;
    }
    // The way back is the program's title, without the user's text.
    Rename(window, L"\b");
    EXPECT_EQ(WindowText(window), own);
}

TEST_F(KeptNameTest, TheFieldHoldsTheKeptNameAsTypedAndOkWithoutAChangeKeepsIt) {
    retitler::Program program(1, L"a");
    const HWND window = program.window();
    Rename(window, L"<< %title% >>");
    program.SetOwnTitle(L"b");
    ASSERT_TRUE(TitleBecomes(window, L"<< b >>"));
    std::wstring field;
    DialogDriver driver([&](DialogDriver& d) {
        HWND dialog = d.WaitForDialog();
        field = d.View(dialog).text;
        d.Press(dialog, VK_RETURN);
        d.WaitClosed(dialog);
    });
    plugin.WindowsHook(HMouseActionMessage(), WM_NCMBUTTONDOWN,
                       reinterpret_cast<HostLParam>(window));
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    EXPECT_EQ(field, L"<< %title% >>");
    EXPECT_EQ(WindowText(window), L"<< b >>");
    program.SetOwnTitle(L"c");
    EXPECT_TRUE(TitleBecomes(window, L"<< c >>")) << "no longer kept";
    // Emptied: released, with its program's last title.
    Rename(window, L"\b");
    EXPECT_EQ(WindowText(window), L"c");
    EXPECT_FALSE(ThreadTimerRuns());
}

TEST_F(KeptNameTest, AFightingOrHungProgramCostsTheHostNoMoreWithItsTitleInTheName) {
    retitler::Program program(1, L"Counter");
    Rename(program.window(), L"[F] %title%");
    // Its last own title, once.
    ExpectAFightCostsLittle(
        program, [](const std::wstring& title) { return title.rfind(L"[F] Own title ", 0) == 0; });
    ExpectAHangCostsNothing(program, L"[F] Own, then stuck");
    // The titles sent while it hung arrive late: none is taken for its own.
    PumpFor(RoundsMs);
    EXPECT_EQ(WindowText(program.window()), L"[F] Own, then stuck");
}

// Names back at once: the program raises EVENT_OBJECT_NAMECHANGE after each
// title of its own, as Windows does for every title set (Wine 8.0 and 10.0
// raise none for SetWindowText), and the keeper hears it.
class KeptNameEventTest : public KeptNameTest {
protected:
    EventHookRecorder hooks{plugin.module};

    // The program retitles window 0 `changes` times, at moments spread over
    // a round's period, and never within the 100 ms in which a window is
    // given one title at most; `shows` gives what the window is to show with its
    // program's title `own`. The median of the times from its title to the
    // name back.
    long MedianMsBack(const retitler::Program& program, int changes,
                      const std::function<std::wstring(const std::wstring& own)>& shows) {
        std::vector<long> ms;
        for (int n = 0; n < changes; ++n) {
            PumpFor(static_cast<DWORD>(100 + n * 97 % 250));
            const std::wstring own = L"Own " + std::to_wstring(n);
            program.SetOwnTitle(own);
            EXPECT_TRUE(TitleBecomes(program.window(), shows(own))) << n;
            ms.push_back(program.GivenBackMs());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("name back after %ld ms (median), %ld ms at most\n", ms[ms.size() / 2],
                    ms.back());
        return ms[ms.size() / 2];
    }
};

// A round comes every 250 ms: its names come back after 125 ms in the
// median. Heard, they come back within a message turn.
constexpr long HeardBackMs = 40;

TEST_F(KeptNameEventTest, ANameIsBackAtOnceWhenTheSystemSaysItsProgramRetitled) {
    retitler::Program program(1, L"Inbox", false, true);
    Rename(program.window(), L"Mail");
    EXPECT_EQ(hooks.Heard(), std::vector<DWORD>{program.processId()});
    EXPECT_LE(MedianMsBack(program, 8, [](const std::wstring&) { return L"Mail"; }), HeardBackMs);
    ExpectNothingMoreSent(program);

    Rename(program.window(), L"[M] %title%");
    EXPECT_LE(MedianMsBack(program, 8, [](const std::wstring& own) { return L"[M] " + own; }),
              HeardBackMs);
    ExpectNothingMoreSent(program);
    EXPECT_EQ(hooks.Set(), 1) << "one hook for the process, for as long as it has names";
}

// Programs retitle in bursts (a page loading, then its title): a change
// that follows the last name given within milliseconds is answered at once
// too, up to three in a row.
TEST_F(KeptNameEventTest, EveryChangeOfABurstIsAnsweredAtOnce) {
    retitler::Program program(1, L"Browser", true, true);
    Rename(program.window(), L"Stream");
    for (int burst = 0; burst < 3; ++burst) {
        PumpFor(400);  // the bucket full again
        std::vector<long> ms;
        for (int n = 0; n < 3; ++n) {
            program.SetOwnTitle(L"Loading " + std::to_wstring(n));
            EXPECT_TRUE(TitleBecomes(program.window(), L"Stream", HeardBackMs)) << burst << n;
            ms.push_back(program.GivenBackMs());
            PumpFor(15);
        }
        std::printf("a burst of three: back after %ld, %ld and %ld ms\n", ms[0], ms[1], ms[2]);
        for (long back : ms) {
            EXPECT_GE(back, 0);
            EXPECT_LE(back, HeardBackMs);
        }
    }
}

TEST_F(KeptNameEventTest, OneHookPerProcessWithNamesAndNoneForAnyOther) {
    retitler::Program first(2, L"First", true, true), second(1, L"Second", true, true),
        other(1, L"Not kept", true, true);
    RenameAll({first.window(0), first.window(1), second.window()}, L"Kept ");
    std::vector<DWORD> expected = {first.processId(), second.processId()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(hooks.Heard(), expected);
    // Its windows' names released one by one: its hook goes with the last.
    Rename(first.window(0), L"\b");
    EXPECT_EQ(hooks.Heard().size(), 2u);
    Rename(first.window(1), L"\b");
    EXPECT_EQ(hooks.Heard(), std::vector<DWORD>{second.processId()});
    second.Close();
    PumpFor(RoundsMs);
    EXPECT_EQ(hooks.Heard(), std::vector<DWORD>{}) << "a hook left for a program whose window went";
}

// Sends `count` messages to the host's window from a thread of its own, one
// every 10 ms, while this thread reads its messages for `ms`: how many
// arrived.
struct Poster {
    const HostWindow* host;
    int count;
    volatile LONG arrived = 0;
    static DWORD WINAPI Run(void* p) {
        auto* self = static_cast<Poster*>(p);
        for (int i = 0; i < self->count; ++i, Sleep(10)) {
            self->host->Post([self] { InterlockedIncrement(&self->arrived); });
        }
        return 0;
    }
};

int PostedMessagesArriving(const HostWindow& host, int count, DWORD ms) {
    Poster poster{&host, count};
    HANDLE thread = CreateThread(nullptr, 0, Poster::Run, &poster, 0, nullptr);
    PumpFor(ms);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    PumpUntil([&] { return poster.arrived == count; }, 1000);
    return poster.arrived;
}

// How long a process that flooded is not heard, and a little more.
constexpr DWORD QuietMs = 10000 + RoundsMs;

TEST_F(KeptNameEventTest, AFloodOfEventsIsNotHeardForAWhileAndTheNameIsBackAtOnceWhenCalm) {
    retitler::Program program(1, L"Counter", false, true);
    Rename(program.window(), L"Calm");
    HostWindow host(L"Host");
    // The program retitles itself in a loop for 1.2 s, saying each title: the
    // host's longest answer meanwhile.
    auto fight = [&] {
        const long setsBefore = program.OutsideSets();
        program.Fight(1200);
        AnswerProbe probe(host.hwnd());
        EXPECT_EQ(PostedMessagesArriving(host, 100, 1200), 100) << "a message to the host was lost";
        probe.Stop();
        PumpUntil([&] { return probe.Finished(); }, 15000);
        EXPECT_TRUE(TitleBecomes(program.window(), L"Calm"));
        const long givenBack = program.OutsideSets() - setsBefore;
        std::printf(
            "fought for 1.2 s raising events: name given back %ld times; the host "
            "answered within %lu ms\n",
            givenBack, probe.LongestMs());
        EXPECT_GE(givenBack, 2) << "the keeper gave up on a fighting program";
        EXPECT_LE(givenBack, 14) << "more than 10 a second";
        EXPECT_EQ(hooks.Heard(), std::vector<DWORD>{}) << "a flooding program still heard";
        return probe.LongestMs();
    };
    DWORD longest = fight();

    // Calm for the quiet time: heard again, and its name back at once.
    PumpFor(QuietMs);
    EXPECT_EQ(hooks.Heard(), std::vector<DWORD>{program.processId()});
    EXPECT_LE(MedianMsBack(program, 5, [](const std::wstring&) { return L"Calm"; }), HeardBackMs);
    // A late answer is timed again in a second fight before it counts, as in
    // the fights above.
    if (longest > 100u) longest = fight();
    EXPECT_LE(longest, 100u) << "the host waited on a fighting program";

    // Its controls renamed in a loop: a flood as much, and the rounds serve.
    program.Flood(1000);
    PumpFor(1000);
    EXPECT_EQ(hooks.Heard(), std::vector<DWORD>{}) << "a program flooding its controls' names";
    program.SetOwnTitle(L"Own");
    EXPECT_TRUE(TitleBecomes(program.window(), L"Calm"));
}

// The host thread's CPU time, in ms.
ULONGLONG HostCpuMs() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto ms = [](const FILETIME& t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10000;
    };
    return ms(kernel) + ms(user);
}

TEST_F(KeptNameEventTest, AFloodingProgramWithoutNamesCostsTheHostNothing) {
    retitler::Program kept(1, L"Kept", true, true), noisy(1, L"Noisy", true, true);
    Rename(kept.window(), L"Named");
    // The kept program's name comes back at once all the while.
    auto cpuMsDuring = [&](bool flood) {
        const ULONGLONG before = HostCpuMs();
        if (flood) noisy.Flood(1500);
        EXPECT_LE(MedianMsBack(kept, 5, [](const std::wstring&) { return L"Named"; }), HeardBackMs);
        PumpFor(800);
        return HostCpuMs() - before;
    };
    const ULONGLONG quiet = cpuMsDuring(false), flooded = cpuMsDuring(true);
    std::printf("the host's thread used %llu ms of CPU, %llu ms while another program flooded\n",
                quiet, flooded);
    EXPECT_EQ(hooks.Heard(), std::vector<DWORD>{kept.processId()});
    // Within two ticks of the system's CPU clock (15.6 ms each).
    EXPECT_LE(flooded, quiet + 32);
}

// Every way a name goes takes its process's hook: its program raising events
// afterwards changes nothing.
TEST_F(KeptNameEventTest, EachReleaseTakesTheHookWithIt) {
    retitler::Program program(1, L"Own", false, true);
    const HWND window = program.window();
    const std::function<void()> releases[] = {
        [&] { Rename(window, L"\b"); },
        [&] {
            plugin.Execute(0, 0);  // off, and on again
            plugin.Execute(0, 0);
        },
        [&] { ASSERT_EQ(InitWithSettings(KeepTitleOn), ExpectedTrue); },
        [&] { plugin.Unload(); },
    };
    int row = 0;
    for (const auto& release : releases) {
        SCOPED_TRACE(row++);
        ASSERT_EQ(InitWithSettings(KeepTitleOn), ExpectedTrue);
        Rename(window, L"Kept");
        ASSERT_EQ(hooks.Heard(), std::vector<DWORD>{program.processId()});
        release();
        EXPECT_EQ(hooks.Heard(), std::vector<DWORD>{});
        program.SetOwnTitle(L"Own again");
        program.Flood(200);
        PumpFor(RoundsMs);
        EXPECT_EQ(WindowText(window), L"Own again");
    }
}

// With nothing kept, whatever releases every name (the unload, the switch)
// calls nothing of Windows, as before names could be kept: also once a name
// was kept, heard and released.
TEST_F(KeptNameEventTest, ReleasingEveryNameWithNothingKeptCallsNothing) {
    retitler::Program program(1, L"Once kept", true, true);
    Rename(program.window(), L"Kept");
    Rename(program.window(), L"\b");
    ASSERT_EQ(hooks.Heard(), std::vector<DWORD>{});
    const std::function<void()> releases[] = {
        [&] { plugin.Execute(0, 0); },  // off
        [&] { plugin.Execute(0, 0); },  // on again
        [&] { plugin.Unload(); },
    };
    int row = 0;
    for (const auto& release : releases) {
        ImportCallCounter calls(plugin.module);
        release();
        EXPECT_EQ(calls.Called(), std::vector<std::string>{}) << row++;
    }
}

// A host that frees the library without unloading the plugin: the hook goes
// with it, and the program's events after that call into nothing.
TEST(KeptNameEvents, FreeingTheLibraryWithANameKeptLeavesNothingHooked) {
    TempDirectory dir;
    dir.Write("NuperoForTTB.ini", KeepTitleOn);
    retitler::Program program(1, L"Own", false, true);
    const std::string path = ProgramDirectory() + "NuperoForTTB.dll";
    {
        LoadedPlugin plugin;
        ASSERT_EQ(plugin.Init(ToHost(dir.path() + "NuperoForTTB.dll").c_str(), 1), ExpectedTrue);
        ASSERT_EQ(RenameThroughDialogs(plugin, {program.window()}, L"Kept"),
                  std::vector<std::string>{});
        program.SetOwnTitle(L"Own");
        ASSERT_TRUE(TitleBecomes(program.window(), L"Kept"));
    }
    ASSERT_FALSE(GetModuleHandleA(path.c_str())) << "the library was not freed";
    program.SetOwnTitle(L"Own again");
    program.Flood(300);
    PumpFor(RoundsMs);
    EXPECT_EQ(WindowText(program.window()), L"Own again");
}

TEST_F(PluginTest, WithoutKeepTitleAPlaceholderIsPlainText) {
    ASSERT_EQ(InitWithSettings("[OPTION]\r\nKeepTitle=0\r\n"), ExpectedTrue);
    retitler::Program program(1, L"Plain");
    EXPECT_EQ(RenameThroughDialogs(plugin, {program.window()}, L"[W] %title%"),
              std::vector<std::string>{});
    EXPECT_EQ(WindowText(program.window()), L"[W] %title%");
}

// The handles of this process, as the system lists them: Wine's
// GetProcessHandleCount answers 0.
DWORD HandlesOfThisProcess() {
    using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    struct Entry {
        ULONG process;
        BYTE type, flags;
        USHORT handle;
        void* object;
        ACCESS_MASK access;
    };
    constexpr ULONG SystemHandleInformation = 16;
    std::vector<char> buffer(16 << 20);
    ULONG length = 0;
    if (!query || query(SystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                        &length) != 0) {
        return 0;
    }
    const ULONG count = *reinterpret_cast<const ULONG*>(buffer.data());
    const auto* entries = reinterpret_cast<const Entry*>(buffer.data() + sizeof(void*));
    DWORD mine = 0;
    for (ULONG i = 0; i < count; ++i) mine += entries[i].process == GetCurrentProcessId();
    return mine;
}

// The windows of this process, message-only ones too: the USER objects a
// plugin could leave. (Wine's GetGuiResources answers 0.)
DWORD WindowsOfThisProcess() {
    DWORD count = 0;
    auto countOwn = [&count](HWND window) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId()) ++count;
    };
    for (HWND parent : {GetDesktopWindow(), HWND_MESSAGE}) {
        for (HWND w = FindWindowExW(parent, nullptr, nullptr, nullptr); w;
             w = FindWindowExW(parent, w, nullptr, nullptr)) {
            countOwn(w);
        }
    }
    return count;
}

// What the host's process holds: handles, windows, USER and GDI objects (as
// far as the system tells), heaps and the process heap's blocks.
struct ProcessHoldings {
    DWORD handles = 0, windows = 0, userObjects = 0, gdiObjects = 0, heaps = 0;
    size_t heapBlocks = 0;
    static ProcessHoldings Now() {
        ProcessHoldings h;
        h.handles = HandlesOfThisProcess();
        h.windows = WindowsOfThisProcess();
        h.userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
        h.gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
        HANDLE heaps[64];
        h.heaps = GetProcessHeaps(64, heaps);
        h.heapBlocks = BusyBlocks(GetProcessHeap()).size();
        return h;
    }
};

void ExpectNoGrowth(const ProcessHoldings& before, const ProcessHoldings& after) {
    std::printf(
        "handles %lu -> %lu, windows %lu -> %lu, USER %lu -> %lu, GDI %lu -> %lu, "
        "heaps %lu -> %lu, process heap blocks %zu -> %zu\n",
        before.handles, after.handles, before.windows, after.windows, before.userObjects,
        after.userObjects, before.gdiObjects, after.gdiObjects, before.heaps, after.heaps,
        before.heapBlocks, after.heapBlocks);
    EXPECT_GT(before.handles, 0u) << "the handles could not be counted";
    EXPECT_GT(before.windows, 0u) << "the windows could not be counted";
    EXPECT_LE(after.handles, before.handles);
    EXPECT_LE(after.windows, before.windows);
    EXPECT_LE(after.userObjects, before.userObjects);
    EXPECT_LE(after.gdiObjects, before.gdiObjects);
    EXPECT_LE(after.heaps, before.heaps);
    // Wine 10's own window code keeps a block now and then after a dialog
    // (seen: 2 over 50 reloads); a leak of the plugin's would grow with every
    // cycle or round, by 50 at the least.
    EXPECT_LE(after.heapBlocks, before.heapBlocks + 10);
}

// 10,000 retitles by a program, and some by a window of the host's other
// thread, with names typed as `typed` and a number; `shows` gives what
// window n shows with its program's title `own`.
// With `hooks`, the program raises an event after each of its titles, and
// the plugin's event hooks are counted too.
void SoakRetitles(PluginExports& plugin, const std::wstring& typed,
                  const std::function<std::wstring(const std::wstring& own, int n)>& shows,
                  const EventHookRecorder* hooks = nullptr) {
    retitler::Program program(1, L"Busy", true, hooks != nullptr);
    WindowOnOtherThread otherThread(L"Host's other thread");
    EXPECT_EQ(RenameThroughDialogs(plugin, {program.window(), otherThread.hwnd()}, typed),
              std::vector<std::string>{});
    // The first rounds' one-time costs come before the count.
    SetWindowTextW(otherThread.hwnd(), L"Own");
    program.SetOwnTitle(L"Own");
    ASSERT_TRUE(TitleBecomes(program.window(), shows(L"Own", 1)));
    ASSERT_TRUE(TitleBecomes(otherThread.hwnd(), shows(L"Own", 2)));
    const ProcessHoldings before = ProcessHoldings::Now();
    const size_t hooksBefore = hooks ? hooks->Heard().size() : 0;

    const long ownSetsBefore = program.OwnSets();
    program.Fight(60000, 0, 10000);
    // The host's other thread retitles its window too, once a round.
    int retitles = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            ++retitles;
            SetWindowTextW(otherThread.hwnd(), L"Own again");
            return program.OwnSets() >= ownSetsBefore + 10000;
        },
        60000));
    // The events of a flood already waiting in the host's queue come before
    // its timer's rounds: on a busy machine they take a while longer.
    const DWORD backMs = hooks ? 3 * NameBackMs : NameBackMs;
    EXPECT_TRUE(TitleBecomes(program.window(), shows(L"Own title 10000", 1), backMs));
    EXPECT_TRUE(TitleBecomes(otherThread.hwnd(), shows(L"Own again", 2), backMs));
    std::printf(
        "%ld retitles by the program, %d by the host's other thread; the program's "
        "name given back %ld times\n",
        program.OwnSets() - ownSetsBefore, retitles, program.OutsideSets());
    ExpectNoGrowth(before, ProcessHoldings::Now());
    if (hooks) {
        std::printf("event hooks %zu -> %zu\n", hooksBefore, hooks->Heard().size());
        EXPECT_LE(hooks->Heard().size(), hooksBefore);
    }
}

TEST_F(KeptNameTest, SoakTenThousandRetitlesLeaveNothingBehind) {
    SoakRetitles(plugin, L"Steady ",
                 [](const std::wstring&, int n) { return L"Steady " + std::to_wstring(n); });
}

TEST_F(KeptNameTest, SoakTenThousandRetitlesFollowedByANameLeaveNothingBehind) {
    SoakRetitles(plugin, L"%title% #",
                 [](const std::wstring& own, int n) { return own + L" #" + std::to_wstring(n); });
}

// 50 loads, each keeping a name (its rounds started) until the host unloads
// it. With `events`, the program raises an event after each of its titles,
// once in each load, and the name is back at once; no hook outlives a load.
void SoakReloads(bool events) {
    TempDirectory dir;
    dir.Write("NuperoForTTB.ini", KeepTitleOn);
    retitler::Program program(1, L"Reloaded", false, events);
    HostWindow host(L"Host");
    auto cycle = [&](const wchar_t* name) {
        LoadedPlugin plugin;
        EventHookRecorder hooks(plugin.module);
        ASSERT_EQ(plugin.Init(ToHost(dir.path() + "NuperoForTTB.dll").c_str(), 1), ExpectedTrue);
        ASSERT_EQ(RenameThroughDialogs(plugin, {program.window()}, name),
                  std::vector<std::string>{});
        if (events) {
            program.SetOwnTitle(L"Own");
            EXPECT_TRUE(TitleBecomes(program.window(), name, 100));
        }
        plugin.Unload();
        EXPECT_EQ(hooks.Heard(), std::vector<DWORD>{}) << "a hook outlived the unload";
    };
    cycle(L"First");
    const ProcessHoldings before = ProcessHoldings::Now();
    for (int i = 0; i < 50 && !::testing::Test::HasFailure(); ++i) cycle(L"Again");
    EXPECT_FALSE(ThreadTimerRuns());
    ExpectNoGrowth(before, ProcessHoldings::Now());
}

TEST(KeptNamesSoak, FiftyReloadsWithNamesKeptLeaveNothingBehind) { SoakReloads(false); }

TEST(KeptNamesSoak, FiftyReloadsWithNamesKeptAndEventsRaisedLeaveNothingBehind) {
    SoakReloads(true);
}

TEST_F(KeptNameEventTest, SoakTenThousandRetitlesWithEventsLeaveNothingBehind) {
    SoakRetitles(
        plugin, L"%title% #",
        [](const std::wstring& own, int n) { return own + L" #" + std::to_wstring(n); }, &hooks);
}

// Names by rule: windows of another program opened and closed, each relayed
// by the host before it closes, a tenth of them named by a rule; then 50
// loads with rules: nothing of the host's process grows, and no event hook
// outlives the windows it heard. Under Wine a window takes about 5 ms, so
// the suite runs 1,000 (a leak of the plugin's would show in a hundred).
HWND RelayingHost;
PluginExports* RelayingPlugin;
long Relayed;
LRESULT CALLBACK RelayingHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == retitler::ChurnedMessage) {
        ++Relayed;
        RelayingPlugin->WindowsHook(RegisterWindowMessageA("TTBase HShell WindowCreated"), wParam,
                                    0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// 1,000 windows by default; SOAK_WINDOWS sets another count, run by hand:
// 10,000 take about a minute a route and keep both cores busy, which beside
// the suite's other lanes slows them all.
long SoakWindows() {
    const char* count = std::getenv("SOAK_WINDOWS");
    return count ? std::strtol(count, nullptr, 10) : 1000;
}

TEST(NameRulesSoak, WindowsOpenedAndClosedAndFiftyReloadsLeaveNothingBehind) {
    const long windows = SoakWindows();
    ASSERT_GE(windows, 10) << "SOAK_WINDOWS";
    TempDirectory dir;
    dir.Write("NuperoForTTB.ini",
              "[matched]\r\nClass=NuperoSoaked\r\nTitle=Matched\r\nName=Soaked %title%\r\n"
              "[none]\r\nProgram=nothing.exe\r\nName=Never\r\n");
    const HostString path = ToHost(dir.path() + "NuperoForTTB.dll");
    retitler::Program program(1, L"Churner", false, false, L"NuperoSoaked");
    WNDCLASSW wc = {};
    wc.lpfnWndProc = RelayingHostProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"NuperoRelayingHost";
    RegisterClassW(&wc);
    RelayingHost = CreateWindowExW(0, wc.lpszClassName, L"Relaying host", WS_OVERLAPPEDWINDOW, 0, 0,
                                   100, 100, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(RelayingHost, nullptr);
    auto churn = [&](PluginExports& plugin, long count) {
        RelayingPlugin = &plugin;
        Relayed = 0;
        program.ChurnCount(static_cast<unsigned>(count), RelayingHost);
        EXPECT_TRUE(PumpUntil([&] { return Relayed >= count; }, 120000));
    };
    {
        LoadedPlugin plugin;
        EventHookRecorder hooks(plugin.module);
        ASSERT_EQ(plugin.Init(path.c_str(), 1), ExpectedTrue);
        churn(plugin, 100);  // the first looks' one-time costs
        const ProcessHoldings before = ProcessHoldings::Now();
        const DWORD start = GetTickCount();
        churn(plugin, windows);
        std::printf("%ld windows (%ld matched) opened, relayed and closed in %lu ms\n", windows,
                    (windows + 9) / 10, GetTickCount() - start);
        PumpFor(RoundsMs);
        ExpectNoGrowth(before, ProcessHoldings::Now());
        EXPECT_EQ(hooks.Heard(), std::vector<DWORD>{}) << "a hook outlived the windows it heard";
        EXPECT_GE(hooks.Set(), 1) << "the matched windows' program was never heard";
        plugin.Unload();
    }
    auto cycle = [&] {
        LoadedPlugin plugin;
        EventHookRecorder hooks(plugin.module);
        ASSERT_EQ(plugin.Init(path.c_str(), 1), ExpectedTrue);
        churn(plugin, 3);
        plugin.Unload();
        EXPECT_EQ(hooks.Heard(), std::vector<DWORD>{}) << "a hook outlived the unload";
    };
    cycle();
    const ProcessHoldings before = ProcessHoldings::Now();
    for (int i = 0; i < 50 && !::testing::Test::HasFailure(); ++i) cycle();
    EXPECT_FALSE(ThreadTimerRuns());
    ExpectNoGrowth(before, ProcessHoldings::Now());
    DestroyWindow(RelayingHost);
}

TEST_F(PluginTest, WithoutKeepTitleANameIsGivenOnceAndNothingRuns) {
    ASSERT_EQ(InitWithSettings("[OPTION]\r\nStartMode=1\r\n"), ExpectedTrue);
    retitler::Program program(1, L"Plain");
    EXPECT_EQ(RenameThroughDialogs(plugin, {program.window()}, L"Once"),
              std::vector<std::string>{});
    EXPECT_EQ(WindowText(program.window()), L"Once");
    program.SetOwnTitle(L"Own again");
    EXPECT_FALSE(ThreadTimerRuns());
    EXPECT_EQ(WindowText(program.window()), L"Own again");
}

// The host leaves with names kept, from its own loop or from inside the
// dialog's: nothing of the plugin's runs afterwards, and the library goes
// once the host lets it go.
enum class HostDoes { Quit, Reload, QuitAndUnload };
struct LeaveCase {
    bool underDialog;
    HostDoes hostDoes;
    bool raisesEvents = false;  // the program says each title, and floods as the host leaves
};

class KeptNamesHostLeavesTest : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(KeptNamesHostLeavesTest, NothingOfThePluginsRunsAfterwards) {
    const LeaveCase c = GetParam();
    const bool unloads = c.hostDoes != HostDoes::Quit;
    const bool quits = c.hostDoes != HostDoes::Reload;
    const std::string path = ProgramDirectory() + "NuperoForTTB.dll";
    TempDirectory dir;
    dir.Write("NuperoForTTB.ini", KeepTitleOn);
    retitler::Program program(2, L"Kept", false, c.raisesEvents);
    HostWindow host(L"Host");
    auto plugin = std::make_unique<LoadedPlugin>();
    ASSERT_EQ(plugin->Init(ToHost(dir.path() + "NuperoForTTB.dll").c_str(), 1), ExpectedTrue);
    bool runsAfterUnload = false;
    auto leave = [&] {
        // Its events wait in the host's queue as the host leaves.
        if (c.raisesEvents) {
            program.SetOwnTitle(L"Own before");
            program.Flood(300);
        }
        if (unloads) {
            plugin->Unload();
            // From its own loop the host may take its time to free the
            // library: nothing of the plugin's runs meanwhile.
            if (!c.underDialog) runsAfterUnload = ThreadTimerRuns();
            FreeLibrary(plugin->module);
            plugin->module = nullptr;
        }
        if (quits) PostQuitMessage(7);
    };

    DialogDriver driver([&](DialogDriver& d) {
        for (int i = 0; i < (c.underDialog ? 2 : 1); ++i) {
            HWND dialog = d.WaitForDialog();
            if (i == 1) {
                host.Post(leave);
                d.WaitClosed(dialog);
                return;
            }
            d.Type(dialog, L"Name");
            d.Press(dialog, VK_RETURN);
            d.WaitClosed(dialog);
        }
    });
    const UINT hmouse = HMouseActionMessage();
    for (int i = 0; i < (c.underDialog ? 2 : 1); ++i) {
        plugin->WindowsHook(hmouse, WM_NCMBUTTONDOWN,
                            reinterpret_cast<HostLParam>(program.window(i)));
    }
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    if (!c.underDialog) leave();
    EXPECT_FALSE(runsAfterUnload) << "rounds went on after the unload";

    MSG quit;
    EXPECT_EQ(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, quits);
    // A quit ends the host's loop and then its process, which lets the
    // library go as the host's FreeLibrary does.
    plugin.reset();
    program.SetOwnTitle(L"Own");
    EXPECT_FALSE(ThreadTimerRuns());
    EXPECT_EQ(WindowText(program.window()), L"Own");
    // An unload under the dialog keeps the library until the host loads it
    // again; then it goes with the host's last reference.
    {
        LoadedPlugin again;
        ASSERT_EQ(again.Init(ToHost(dir.path() + "NuperoForTTB.dll").c_str(), 2), ExpectedTrue);
        again.Unload();
    }
    EXPECT_FALSE(GetModuleHandleA(path.c_str())) << "the library outlived the host";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptNamesHostLeavesTest,
    ::testing::Values(
        LeaveCase{false, HostDoes::Quit}, LeaveCase{false, HostDoes::Reload},
        LeaveCase{false, HostDoes::QuitAndUnload}, LeaveCase{true, HostDoes::Quit},
        LeaveCase{true, HostDoes::Reload}, LeaveCase{true, HostDoes::QuitAndUnload},
        LeaveCase{false, HostDoes::Quit, true}, LeaveCase{false, HostDoes::Reload, true},
        LeaveCase{false, HostDoes::QuitAndUnload, true}, LeaveCase{true, HostDoes::Quit, true},
        LeaveCase{true, HostDoes::Reload, true}, LeaveCase{true, HostDoes::QuitAndUnload, true}),
    [](const auto& info) {
        const char* does = info.param.hostDoes == HostDoes::Quit     ? "Quits"
                           : info.param.hostDoes == HostDoes::Reload ? "Reloads"
                                                                     : "Exits";
        return std::string(info.param.underDialog ? "UnderTheDialog_" : "") + "HostThen" + does +
               (info.param.raisesEvents ? "_WhileItsProgramRaisesEvents" : "");
    });

}  // namespace
