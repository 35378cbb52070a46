// Names by rule: the settings file names a program's windows as they open,
// with the host's relay of "TTBase HShell WindowCreated" and without it,
// against retitler.exe in another process.
#include "../../tools/retitler/Retitler.h"
#include "DialogDriver.h"
#include "KeptNameDriver.h"
#include "PluginTest.h"
#include "TestWindows.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The class each test's program opens its windows with: a rule for it names
// no other window of the desktop.
constexpr wchar_t RuledClass[] = L"NuperoRuled";
// The look for windows that nothing tells of comes every second.
constexpr DWORD LookMs = 1500;

// Registered message numbers are the same in every process that registers the same name, so the
// number passed to the hook here is the one the host would relay.
UINT ShellMessage(const char* name) { return RegisterWindowMessageA(name); }

// Plays the host's side for the naming rules: it relays shell messages into the plugin's hook,
// drives the rename dialog and collects the lines the plugin logged.
class NameRuleTest : public PluginTest {
protected:
    // The host's relay: the window is the first parameter.
    void Relay(const char* message, HWND window) {
        // The hook is called directly on the test's thread, so any naming done inside the relay is
        // already visible when this returns; the last parameter is always zero.
        plugin.WindowsHook(ShellMessage(message), reinterpret_cast<HostWParam>(window), 0);
    }
    // Tests read the title straight after this call, with no pumping, to show that naming happens
    // inside the relay itself.
    void RelayCreated(HWND window) { Relay("TTBase HShell WindowCreated", window); }
    // Sent after a program changes its own title, so that the plugin looks at the window again
    // without waiting for the periodic look.
    void RelayRedraw(HWND window) { Relay("TTBase HShell Redraw", window); }

    void Rename(HWND window, const std::wstring& typed) {
        // The dialog driver returns a list of problems, and an empty list is expected; the single
        // window is passed as a list of one.
        EXPECT_EQ(RenameThroughDialogs(plugin, {window}, typed), std::vector<std::string>{});
    }
    // The log lines the plugin wrote, as UTF-16.
    std::vector<std::wstring> Logged() const {
        std::vector<std::wstring> lines;
        for (const LogCall& call : LogCalls) {
            // Every line must come from plugin handle 1 at level 2. A line with another handle or
            // level fails the test but is still returned, so a size check after it still counts
            // it.
            EXPECT_EQ(call.pluginHandle, 1u);
            EXPECT_EQ(call.level, 2u);
            lines.push_back(call.text);
        }
        return lines;
    }
    // Host service calls recorded by an earlier test would otherwise show up in Logged and break
    // the tests that expect no log lines or exactly one.
    void SetUp() override { ClearHostServiceCalls(); }
};

// One section that matches on class alone; %title% takes the window's own title, so a window
// titled "Relayed" is expected to become "Streamed Relayed".
const std::string ClassRule = "[stream]\r\nClass=NuperoRuled\r\nName=Streamed %title%\r\n";

TEST_F(NameRuleTest, ARelayedWindowIsNamedWithinTheCallAndOneNothingRelaysWithinASecond) {
    // Init reads the rule, so it is in force before the first program opens its window.
    ASSERT_EQ(InitWithSettings(ClassRule), ExpectedTrue);
    retitler::Program relayed(1, L"Relayed", false, false, RuledClass);
    RelayCreated(relayed.window());
    EXPECT_EQ(WindowText(relayed.window()), L"Streamed Relayed") << "not within the relay's turn";

    // This window gets no relay, so only the periodic look can find it; LookMs gives that look a
    // full second and a half.
    retitler::Program unrelayed(1, L"Unrelayed", false, false, RuledClass);
    EXPECT_TRUE(TitleBecomes(unrelayed.window(), L"Streamed Unrelayed", LookMs));
    // Kept as a KeepTitle name is, though KeepTitle is off: it follows.
    unrelayed.SetOwnTitle(L"Page 2");
    // The name is rebuilt from the program's new own title, "Page 2", instead of keeping the text
    // that was first set.
    EXPECT_TRUE(TitleBecomes(unrelayed.window(), L"Streamed Page 2"));
    // Naming by rule writes nothing to the log.
    EXPECT_TRUE(Logged().empty());
}

TEST_F(NameRuleTest, InitAndTheSwitchNameOpenWindowsAndOffReleasesThem) {
    // The program opens before Init, so the only thing that can name it is Init's own pass over
    // the windows already open.
    retitler::Program program(1, L"Open before", false, false, RuledClass);
    ASSERT_EQ(InitWithSettings(ClassRule), ExpectedTrue);
    // 300 ms is far shorter than the look period, so the name has to come from Init itself.
    EXPECT_TRUE(TitleBecomes(program.window(), L"Streamed Open before", 300));

    plugin.Execute(0, 0);  // off: released, and no rule applies
    // A title set while the switch is off must stay as set, which shows the window was given back
    // and is not just left alone.
    program.SetOwnTitle(L"While off");
    retitler::Program opened(1, L"Opened while off", false, false, RuledClass);
    RelayCreated(opened.window());
    // Pumping past a whole look gives a timer-driven pass, if one were still running, its chance
    // to rename either window.
    PumpFor(LookMs);
    EXPECT_EQ(WindowText(program.window()), L"While off");
    EXPECT_EQ(WindowText(opened.window()), L"Opened while off");

    plugin.Execute(0, 0);  // on again: both named
    // Both names are built from the titles the windows carry now, the ones set while the switch
    // was off.
    EXPECT_TRUE(TitleBecomes(program.window(), L"Streamed While off", 300));
    EXPECT_TRUE(TitleBecomes(opened.window(), L"Streamed Opened while off", 300));

    // A new Init and the unload release every name; nothing runs afterwards.
    ASSERT_EQ(InitWithSettings("[OPTION]\r\n"), ExpectedTrue);
    // The title is set after the new Init, so a rule or kept name that survived it would overwrite
    // this text on the redraw relay.
    program.SetOwnTitle(L"After Init");
    RelayRedraw(program.window());
    // Settings without rules must leave no timer running.
    EXPECT_FALSE(ThreadTimerRuns());
    EXPECT_EQ(WindowText(program.window()), L"After Init");
}

// Two rules on the same class, told apart only by title patterns that use * as a wildcard.
TEST_F(NameRuleTest, ATitleRuleFollowsTheProgramsOwnTitleInAndOut) {
    ASSERT_EQ(InitWithSettings("[prod]\r\nClass=NuperoRuled\r\nTitle=*prod*\r\n"
                               "Name=[PROD] %title%\r\n"
                               "[any]\r\nClass=NuperoRuled\r\nTitle=*staging*\r\nName=Staging\r\n"),
              ExpectedTrue);
    retitler::Program program(1, L"user@dev: ~", false, false, RuledClass);
    RelayCreated(program.window());
    // "user@dev: ~" matches neither *prod* nor *staging*, so the relay leaves the window's own
    // title alone.
    EXPECT_EQ(WindowText(program.window()), L"user@dev: ~");

    // Its own title comes to match: named at once with the host's relay.
    program.SetOwnTitle(L"user@prod-db: ~");
    // The redraw relay makes the plugin compare the program's own title against the rules, not the
    // name the plugin wrote.
    RelayRedraw(program.window());
    EXPECT_EQ(WindowText(program.window()), L"[PROD] user@prod-db: ~");
    // It stops matching: its own title back; then another rule matches,
    // within a second without a relay.
    program.SetOwnTitle(L"user@dev: ~");
    RelayRedraw(program.window());
    // Getting the own title back shows that the plugin tracks the program's title apart from the
    // text it writes.
    EXPECT_EQ(WindowText(program.window()), L"user@dev: ~");
    program.SetOwnTitle(L"user@staging: ~");
    // No relay this time, so only the periodic look can move the window over to the second rule.
    EXPECT_TRUE(TitleBecomes(program.window(), L"Staging", LookMs));
}

// "RETITLER.exe" in the path rule differs in case from "retitler.exe" in the file rule, yet both
// are expected to match the same program, so at least the path comparison ignores case.
TEST_F(NameRuleTest, TheProgramIsMatchedByItsFileOrItsPath) {
    char exe[MAX_PATH];
    // GetModuleFileNameA returns the number of characters it wrote, so the string holds exactly
    // the path and nothing after it.
    std::string dir(exe, GetModuleFileNameA(nullptr, exe, MAX_PATH));
    // Keeps the trailing backslash, so "C:\bin\tests.exe" gives "C:\bin\"; the path rule expects
    // the retitler program in the same directory as the test executable.
    dir = dir.substr(0, dir.find_last_of('\\') + 1);
    ASSERT_EQ(InitWithSettings("[other]\r\nProgram=other.exe\r\nName=Wrong\r\n"
                               "[path]\r\nProgram=" +
                               dir +
                               "RETITLER.exe\r\nTitle=By path*\r\nName=Path\r\n"
                               "[file]\r\nProgram=retitler.exe\r\nTitle=By file*\r\nName=File\r\n"),
              ExpectedTrue);
    // Both programs run the same executable, so only the title patterns "By file*" and "By path*"
    // decide which rule applies; the [other] rule, for another file, must match neither.
    retitler::Program byFile(1, L"By file"), byPath(1, L"By path");
    RelayCreated(byFile.window());
    RelayCreated(byPath.window());
    EXPECT_EQ(WindowText(byFile.window()), L"File");
    EXPECT_EQ(WindowText(byPath.window()), L"Path");
}

TEST_F(NameRuleTest, TheUsersTitleWinsAndAnEmptiedFieldFreesTheWindowUntilItCloses) {
    // Runs once without KeepTitle and once with it; the user's typed name must beat the rule in
    // both runs.
    for (const bool keepTitle : {false, true}) {
        SCOPED_TRACE(keepTitle ? "KeepTitle=1" : "KeepTitle off");
        // KeepTitleOn is put in front, so the option text comes before the rule's section.
        ASSERT_EQ(InitWithSettings(std::string(keepTitle ? KeepTitleOn : "") + ClassRule),
                  ExpectedTrue);
        retitler::Program program(1, L"Own", false, false, RuledClass);
        RelayCreated(program.window());
        ASSERT_EQ(WindowText(program.window()), L"Streamed Own");

        // The field holds the rule's name as typed; OK gives the user's.
        Rename(program.window(), L"Mine");
        EXPECT_EQ(WindowText(program.window()), L"Mine");
        // The relay looks at it as the look each second does.
        program.SetOwnTitle(L"Own again");
        RelayRedraw(program.window());
        // RoundsMs of pumping lets any queued or timed renaming run before the title is read.
        PumpFor(RoundsMs);
        // With KeepTitle the user's name stays. Without it the window shows its own new title. In
        // neither run does the rule's "Streamed" name come back.
        EXPECT_EQ(WindowText(program.window()), keepTitle ? L"Mine" : L"Own again")
            << "the rule took the window back";

        // A second window: the field emptied gives its own title back, for good.
        retitler::Program other(1, L"Other own", false, false, RuledClass);
        RelayCreated(other.window());
        ASSERT_EQ(WindowText(other.window()), L"Streamed Other own");
        // A backspace typed into the field empties it before OK is pressed.
        Rename(other.window(), L"\b");
        EXPECT_EQ(WindowText(other.window()), L"Other own");
        // A later change of the program's own title must show through unchanged: while this window
        // is open, the rule stays off it.
        other.SetOwnTitle(L"Other retitled");
        RelayRedraw(other.window());
        PumpFor(RoundsMs);
        EXPECT_EQ(WindowText(other.window()), L"Other retitled");
    }
}

TEST_F(NameRuleTest, SixtyFourNamesKeptTheRulesGiveWayToTheUsersAndSaySoOnce) {
    ASSERT_EQ(InitWithSettings(std::string(KeepTitleOn) + ClassRule), ExpectedTrue);
    // One program with 64 windows of the ruled class. None is relayed, so the periodic look has to
    // name all of them.
    retitler::Program many(64, L"Many", false, false, RuledClass);
    auto named = [&](int i) {
        // Windows are indexed from zero but titled from one: window 0 must read "Streamed Many 1".
        return WindowText(many.window(i)) == L"Streamed Many " + std::to_wstring(i + 1);
    };
    // All 64 must be named within a single LookMs.
    EXPECT_TRUE(PumpUntil(
        [&] {
            for (int i = 0; i < many.count(); ++i) {
                if (!named(i)) return false;
            }
            return true;
        },
        LookMs));
    // Full: two more windows a rule matches stay as they are, said once.
    retitler::Program more(2, L"More", false, false, RuledClass);
    RelayCreated(more.window(0));
    RelayCreated(more.window(1));
    // Both windows get a relay and then RoundsMs of pumping, yet neither one may be renamed.
    PumpFor(RoundsMs);
    EXPECT_EQ(WindowText(more.window(0)), L"More 1");
    EXPECT_EQ(WindowText(more.window(1)), L"More 2");
    // Two refused windows give one log line, not one per window.
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_EQ(Logged()[0],
              L"Nupero: [stream] matches a window, but 64 names are kept already: the window "
              L"stays as it is.");
    // The user's name pushes out the oldest of the rules'.
    retitler::Program mine(1, L"Mine", true);
    // This window has the default class, so no rule matches it and its name comes only from the
    // dialog.
    Rename(mine.window(), L"My name");
    mine.SetOwnTitle(L"Own");
    // KeepTitle is on, so the user's name stays after the program sets its own title.
    EXPECT_TRUE(TitleBecomes(mine.window(), L"My name"));
    // Each of the 64 gets a new own title; the windows the rule still keeps follow it, and the one
    // that was pushed out keeps its plain "Own again".
    for (int i = 0; i < many.count(); ++i) many.SetOwnTitle(L"Own again", i);
    PumpFor(LookMs);
    int stillNamed = 0;
    for (int i = 0; i < many.count(); ++i) {
        stillNamed += WindowText(many.window(i)) == L"Streamed Own again" ? 1 : 0;
    }
    // 64 names were kept and the user's name takes one place, which leaves 63.
    EXPECT_EQ(stillNamed, 63) << "the user's name made no place, or took more than one";
    // Giving way to the user's name writes no further log line.
    EXPECT_EQ(Logged().size(), 1u) << "said more than once";
}

TEST_F(NameRuleTest, TheHostsOwnAndUnseenWindowsAreNeverNamed) {
    // Title=* matches any title, so only the plugin's own limits keep these two windows from being
    // named.
    ASSERT_EQ(InitWithSettings("[all]\r\nTitle=*\r\nName=Ruled\r\n"), ExpectedTrue);
    // The host's window lives in the test's own process, as the real host's windows share the
    // plugin's process.
    HostWindow host(L"The host's window");
    RelayCreated(host.hwnd());
    retitler::Program hidden(1, L"Hidden one", true);
    RelayCreated(hidden.window());
    // A full look covers the periodic pass as well as the relay.
    PumpFor(LookMs);
    EXPECT_EQ(WindowText(host.hwnd()), L"The host's window");
    EXPECT_EQ(WindowText(hidden.window()), L"Hidden one");
    // A relay of a child or of no window at all costs a look.
    RelayCreated(nullptr);
    RelayCreated(reinterpret_cast<HWND>(0x12345678));
}

TEST_F(NameRuleTest, BadSettingsAreLoggedOnceAndTheGoodRulesWork) {
    // [forgot] has no Name, [empty] has an empty Name, and [nothing] has no field to match on.
    // Each one gives one log line and is dropped.
    ASSERT_EQ(InitWithSettings("[OPTION]\r\nMouseClickType=1\r\n"
                               "[forgot]\r\nClass=NuperoRuled\r\n"
                               "[empty]\r\nClass=NuperoRuled\r\nName=\r\n"
                               "[nothing]\r\nName=Everything\r\n"
                               "[good]\r\nClass=NuperoRuled\r\nName=Good\r\n"),
              ExpectedTrue);
    const std::vector<std::wstring> expected = {
        L"Nupero: settings: [forgot] has Program, Class or Title but no Name: the rule is left "
        L"out.",
        L"Nupero: settings: [empty] has an empty Name: the rule is left out.",
        L"Nupero: settings: [nothing] has a Name but no Program, Class or Title to match: the "
        L"rule is left out.",
    };
    // The lines must come in the order the sections appear in the file.
    EXPECT_EQ(Logged(), expected);
    // The option set before the faulty sections is still in effect.
    EXPECT_EQ(ProbeTrigger(), WM_NCMBUTTONDBLCLK) << "the options still read";
    retitler::Program program(1, L"Own", false, false, RuledClass);
    RelayCreated(program.window());
    // [nothing] was dropped, so its "Everything" never applies, and only [good] names the window.
    EXPECT_EQ(WindowText(program.window()), L"Good");
}

TEST_F(NameRuleTest, TheSameRulesInEveryEncodingNotepadSaves) {
    const std::string utf8 =
        "[OPTION]\r\nMouseClickType=1\r\n"
        "[\xE6\x9C\xAC\xE7\x95\xAA]\r\nClass=NuperoRuled\r\n"  // [本番]
        "Name=\xE6\x9C\xAC\xE7\x95\xAA %title%\r\n";
    // Converts the UTF-8 text to UTF-16 and writes each code unit as two bytes after a byte-order
    // mark: FF FE for little-endian, FE FF for big-endian.
    auto utf16 = [&](bool bigEndian) {
        // Called without a buffer, the conversion returns the number of UTF-16 units needed.
        const int units =
            MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
        std::wstring wide(units, L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), units);
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (wchar_t c : wide) {
            // wchar_t is 16 bits on Windows, so each unit splits into exactly a low byte and a
            // high byte.
            const char lo = char(c & 0xFF), hi = char(c >> 8);
            bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
        }
        return bytes;
    };
    // Shift-JIS, where it is the system's code page.
    auto codePage932 = [&] {
        // Drops the two-byte mark and reads the remaining bytes back as UTF-16 units.
        const std::string wideBytes = utf16(false).substr(2);
        const auto* wide = reinterpret_cast<const wchar_t*>(wideBytes.data());
        const int units = int(wideBytes.size() / 2);
        // Code page 932 needs at most two bytes per character, so two bytes per unit is enough
        // room; the string is then cut to the length the conversion reports.
        std::string bytes(units * 2, '\0');
        bytes.resize(WideCharToMultiByte(932, 0, wide, units, bytes.data(), int(bytes.size()),
                                         nullptr, nullptr));
        return bytes;
    };
    struct File {
        const char* what;
        std::string bytes;
    };
    std::vector<File> files = {
        {"UTF-8", utf8},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-16", utf16(false)},
        {"UTF-16 big-endian", utf16(true)},
    };
    // GetACP reports the system's ANSI code page; only where that is 932 is a file in it added.
    if (GetACP() == 932) files.push_back({"code page 932", codePage932()});
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        ASSERT_EQ(InitWithSettings(f.bytes), ExpectedTrue);
        EXPECT_EQ(ProbeTrigger(), WM_NCMBUTTONDBLCLK);
        retitler::Program program(1, L"Own", false, false, RuledClass);
        RelayCreated(program.window());
        // The rule's Name with %title% replaced by the window's own title, "Own".
        EXPECT_EQ(WindowText(program.window()), L"\u672C\u756A Own");
    }
}

// The base fixture is used: these settings hold an option and a section with neither Name nor a
// field to match on, so no rule results.
TEST_F(PluginTest, WithoutRulesTheShellMessagesCallNothing) {
    ASSERT_EQ(InitWithSettings("[OPTION]\r\nKeepTitle=1\r\n[notes]\r\nAuthor=me\r\n"),
              ExpectedTrue);
    retitler::Program program(1, L"Own", false, false, RuledClass);
    // Counts the calls the plugin module makes through its imported functions from here on.
    ImportCallCounter calls(plugin.module);
    for (const char* name :
         {"TTBase HShell WindowCreated", "TTBase HShell Redraw", "TTBase HShell WindowDestroyed"}) {
        plugin.WindowsHook(RegisterWindowMessageA(name),
                           reinterpret_cast<HostWParam>(program.window()), 0);
    }
    PumpFor(LookMs);
    // With no rules, neither the three shell messages nor a whole look period may call any
    // imported function.
    EXPECT_EQ(calls.Called(), std::vector<std::string>{});
    EXPECT_EQ(WindowText(program.window()), L"Own");
}

}  // namespace
