// Every Windows call of the plugin made to fail in turn, over five things a
// host does: whatever fails, the host keeps running, gets a true answer or
// the defaults, its windows back and its heaps as they were, and the next
// normal call works.
#include "../../tools/probes/HeapProbe.h"
#include "../../tools/retitler/Retitler.h"
#include "CallFailures.h"
#include "DialogDriver.h"
#include "KeptNameDriver.h"
#include "PluginHost.h"
#include "Recorders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

namespace {

enum class Scenario {
    InformationRecord,
    InitWithSettings,
    SwitchCommand,
    RenameAnsweredOk,
    ClickAnsweredEscape
};

const char* NameOf(Scenario s) {
    switch (s) {
    case Scenario::InformationRecord: return "InformationRecordBuiltAndFreed";
    case Scenario::InitWithSettings: return "InitWithASettingsFile";
    case Scenario::SwitchCommand: return "CommandZero";
    case Scenario::RenameAnsweredOk: return "CommandOneAnsweredOk";
    case Scenario::ClickAnsweredEscape: return "RelayedClickAnsweredEscape";
    }
    return "?";
}

// One load of the plugin as a host holds it, with failures underneath the
// recorders, so that the recorders see every call the plugin tries.
struct Load {
    explicit Load(const TempDirectory& dir) : dir(dir) {}
    std::string Path() const { return dir.path() + "NuperoForTTB.dll"; }

    const TempDirectory& dir;
    LoadedPlugin plugin;
    CallFailures failures{plugin.module};
    PlatformRecorder record{plugin.module};
};

// What one run of a scenario gave, checked against the right answer and,
// under a failure, the defaults.
class CallFailureTest : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override {
        dir.Write("NuperoForTTB.ini", "[OPTION]\r\nMouseClickType=1\r\nStartMode=0\r\n");
    }

    // Brings the load to where the scenario starts, with nothing failing.
    void Prepare(Load& load) {
        if (GetParam() == Scenario::InformationRecord || GetParam() == Scenario::InitWithSettings) {
            return;
        }
        load.plugin.Init(ToHost(dir.path() + "elsewhere\\NuperoForTTB.dll").c_str(),
                         1);  // on, single click
        if (GetParam() != Scenario::SwitchCommand) {
            host = std::make_unique<HostWindow>(L"Before");
            BringToForeground(host->hwnd());
        }
    }

    // Runs the scenario: the host's call, with the failures armed, then the
    // checks with nothing failing. `strict` when nothing failed: then only the
    // right answer will do.
    void Run(Load& load, bool strict) {
        switch (GetParam()) {
        case Scenario::InformationRecord: return RunInformationRecord(load, strict);
        case Scenario::InitWithSettings: return RunInit(load, strict);
        case Scenario::SwitchCommand: return RunSwitch(load);
        case Scenario::RenameAnsweredOk:
        case Scenario::ClickAnsweredEscape: return RunDialog(load, strict);
        }
    }

    void RunInformationRecord(Load& load, bool strict) {
        const std::string path = ProgramDirectory() + "NuperoForTTB.dll";
        PluginInfo* info = load.plugin.InitPluginInfo(ToHost(path).c_str());
        load.failures.Stop();
        if (!info) {
            EXPECT_FALSE(strict) << "no record with nothing failing";
            return;
        }
        EXPECT_EQ(HostString(At<const HostChar*>(info, Record.name)), ToHost("Nupero for TTBase"));
        EXPECT_EQ(HostString(At<const HostChar*>(info, Record.fileName)), ToHost(path));
        // The file's version, or, when it could not be read, 0 and 0.
        const DWORD ms = At<DWORD>(info, Record.versionMS), ls = At<DWORD>(info, Record.versionLS);
        const bool right = ms == 0x10002 && ls == 0x10009;
        EXPECT_TRUE(right || (!strict && ms == 0 && ls == 0)) << std::hex << ms << "." << ls;
        EXPECT_EQ(At<int32_t>(info, Record.commandCount), 2);
        const auto* commands = At<const unsigned char*>(info, Record.commands);
        EXPECT_EQ(HostString(At<const HostChar*>(commands, Record.entryName)), ToHost("Command1"));
        EXPECT_EQ(HostString(At<const HostChar*>(commands + Record.entrySize, Record.entryName)),
                  ToHost("Command2"));
        // The record's eight blocks and nothing else in its heap, even after
        // a run that failed halfway.
        if (strict) {
            EXPECT_EQ(BusyBlocks(OwningHeap(info)).size(), 8u);
        }
        load.plugin.FreePluginInfo(info);
    }

    void RunInit(Load& load, bool strict) {
        MenuPropertyCalls.clear();
        const HostBool result = load.plugin.Init(ToHost(load.Path()).c_str(), 1);
        load.failures.Stop();
        EXPECT_EQ(result, ExpectedTrue);
        // The file says off and double click; the defaults on and single
        // click: one or the other, never a mixture.
        const bool on = SwitchOn(load);
        if (!on) load.plugin.Execute(0, 0);
        const UINT trigger = Trigger(load);
        EXPECT_EQ(trigger, static_cast<UINT>(on ? WM_NCMBUTTONDOWN : WM_NCMBUTTONDBLCLK));
        if (strict) {
            EXPECT_FALSE(on) << "the file was not read";
        }
        if (strict) {
            EXPECT_FALSE(MenuPropertyCalls.empty());
        }
        if (!MenuPropertyCalls.empty()) {
            EXPECT_EQ(MenuPropertyCalls.front().flags, on ? 8u : 0u);
        }
    }

    void RunSwitch(Load& load) {
        // Found with nothing failing or counted: the probe is no part of it.
        load.failures.Stop();
        const bool wasOn = SwitchOn(load);
        load.failures.Resume();
        const HostBool result = load.plugin.Execute(0, 0);
        load.failures.Stop();
        EXPECT_EQ(result, ExpectedTrue);
        ASSERT_FALSE(MenuPropertyCalls.empty());
        EXPECT_EQ(MenuPropertyCalls.back().flags, wasOn ? 0u : 8u);
    }

    void RunDialog(Load& load, bool strict) {
        const bool ok = GetParam() == Scenario::RenameAnsweredOk;
        const HWND hostWindow = host->hwnd();
        const DPI_AWARENESS_CONTEXT awarenessBefore = GetThreadDpiAwarenessContext();
        bool shown = false;
        DialogDriver driver([&](DialogDriver& d) {
            HWND dialog = d.WaitForDialogIfAny();
            if (!dialog) return;
            shown = true;
            if (IsWindowEnabled(hostWindow))
                d.Problem("the host's window is enabled under the dialog");
            if (ok) d.Type(dialog, L"After");
            d.Press(dialog, ok ? VK_RETURN : VK_ESCAPE);
            // A dialog that could not be ended stays open, and modal.
            for (int tries = 0; !d.ClosesWithin(dialog, 1500) && tries < 3; ++tries) {
                if (IsWindowEnabled(hostWindow)) {
                    d.Problem("the host's window came back under an open dialog");
                }
                d.Press(dialog, VK_ESCAPE);
            }
        });
        HostBool result = ExpectedTrue;
        if (ok) {
            result = load.plugin.Execute(1, 0);
        } else {
            load.plugin.WindowsHook(HMouseActionMessage(), WM_NCMBUTTONDOWN,
                                    reinterpret_cast<HostLParam>(hostWindow));
        }
        load.failures.Stop();
        driver.CallReturned();
        EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
        EXPECT_EQ(result, ExpectedTrue);
        EXPECT_FALSE(DialogOfThisThreadOpen());
        EXPECT_TRUE(AreDpiAwarenessContextsEqual(GetThreadDpiAwarenessContext(), awarenessBefore))
            << "the thread's DPI awareness was not given back";
        EXPECT_TRUE(IsWindowEnabled(hostWindow)) << "the host's window was not given back";
        // OK gives the typed title, or, when setting it failed, none; a
        // failure is never taken for an answer.
        const std::wstring title = WindowText(hostWindow);
        if (ok && (strict || title != L"Before")) {
            EXPECT_EQ(title, L"After");
        }
        if (!ok) {
            EXPECT_EQ(title, L"Before");
        }
        if (strict) {
            EXPECT_TRUE(shown);
        }
        int attaches = 0, detaches = 0;
        for (const AttachCall& call : load.record.attachCalls)
            (call.attach ? attaches : detaches)++;
        EXPECT_EQ(attaches, detaches) << "attach and detach unbalanced";
        load.record.attachCalls.clear();
        SetWindowTextW(hostWindow, L"Before");
    }

    // The test's own logs emptied, their room kept, so that a count of the
    // process heap's blocks sees the plugin's alone.
    void Settle(Load& load) {
        load.record.procLookups.clear();
        load.record.procLookupModules.clear();
        load.record.procResults.clear();
        load.record.attachCalls.clear();
        load.record.setTitleCalls.clear();
        load.record.boundedSends.clear();
        MenuPropertyCalls.clear();
        load.record.procLookups.reserve(64);
        load.record.procLookupModules.reserve(64);
        load.record.procResults.reserve(64);
        load.record.attachCalls.reserve(64);
        load.record.setTitleCalls.reserve(64);
        load.record.boundedSends.reserve(64);
        MenuPropertyCalls.reserve(64);
    }

    // The process heap's blocks, counted again for a moment while there are
    // more than `expected`: Wine's own threads take blocks of it now and
    // then for a moment (seen under load: 3 to 5 in the middle of a count),
    // where a block the plugin kept stays.
    static size_t ProcessBlocksBackTo(size_t expected) {
        size_t blocks = BusyBlocks(GetProcessHeap()).size();
        for (int i = 0; i < 25 && blocks > expected; ++i) {
            Sleep(20);
            blocks = BusyBlocks(GetProcessHeap()).size();
        }
        return blocks;
    }

    // Whether the switch is on, found without showing a dialog.
    bool SwitchOn(Load& load) { return Trigger(load) != 0; }
    UINT Trigger(Load& load) {
        load.record.fakeDialog = true;
        UINT trigger = 0;
        for (UINT candidate : {WM_NCMBUTTONDOWN, WM_NCMBUTTONDBLCLK}) {
            const int before = load.record.dialogsRequested;
            load.plugin.WindowsHook(HMouseActionMessage(), candidate, 0);
            if (load.record.dialogsRequested > before) trigger |= candidate;
        }
        load.record.fakeDialog = false;
        load.record.attachCalls.clear();
        return trigger;
    }

    TempDirectory dir;
    std::unique_ptr<HostWindow> host;
};

TEST_P(CallFailureTest, EveryFailingCallLeavesTheHostWhole) {
    int points = 0;
    std::set<std::string> failedCalls;
    {
        // What the system keeps after a first use in the process is there
        // before any count.
        Load warmUp(dir);
        Prepare(warmUp);
        Run(warmUp, true);
        host.reset();
    }
    if (GetParam() == Scenario::InformationRecord || GetParam() == Scenario::InitWithSettings) {
        // Where the process heap is counted, each failure's path has been
        // taken once before: Wine keeps what some of its error paths use
        // for the rest of the process (seen in a new prefix: 5 blocks after
        // the first failed GetModuleHandleA). A leak of the plugin's comes
        // again with the counted sweep.
        for (int failAt = 1;; ++failAt) {
            Load load(dir);
            Prepare(load);
            Run(load, true);
            load.failures.FailAt(failAt);
            Run(load, false);
            if (!load.failures.Failed()) break;
            Run(load, true);
            host.reset();
        }
        host.reset();
    }
    for (int failAt = 1;; ++failAt) {
        Load load(dir);
        Prepare(load);
        // A normal run first: what a first use keeps for good (the loader's
        // note of VERSION.dll, the record's heap) is not the failure's doing.
        // A failing creation of that heap is tested on its own.
        Run(load, true);
        Settle(load);
        const size_t processBlocks = BusyBlocks(GetProcessHeap()).size();
        load.failures.FailAt(failAt);
        Run(load, false);
        const char* failed = load.failures.Failed();
        if (!failed) break;  // every call has had its turn
        const bool heldUnderFailure = !HasFailure();
        // The next call, with nothing failing, gives the right answer; and
        // what the plugin took from the process heap it gave back. (A dialog
        // that lost its state ends before the host has its windows back,
        // so the host may have lost the foreground: a person clicks it.)
        if (host) BringToForeground(host->hwnd());
        if (heldUnderFailure) Run(load, true);
        Settle(load);
        const size_t processBlocksAfter = ProcessBlocksBackTo(processBlocks);

        ++points;
        failedCalls.insert(failed);
        SCOPED_TRACE("failing call " + std::to_string(failAt) + ": " + failed);
        if (!heldUnderFailure) {
            ADD_FAILURE() << "above: with call " << failAt << " (" << failed << ") failing";
            break;
        }
        // Only where the plugin is the process heap's main user: around a
        // dialog, Wine's own window code keeps blocks depending on the path
        // taken (seen under Wine 10 with a button caption left unset).
        if (GetParam() == Scenario::InformationRecord || GetParam() == Scenario::InitWithSettings) {
            EXPECT_EQ(processBlocksAfter, processBlocks) << "blocks left on the process heap";
        }
        host.reset();
        if (HasFailure()) break;
    }
    std::printf("%s: %d failure points over %zu functions\n", NameOf(GetParam()), points,
                failedCalls.size());
    if (GetParam() != Scenario::SwitchCommand) {
        EXPECT_GT(points, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CallFailureTest,
                         ::testing::Values(Scenario::InformationRecord, Scenario::InitWithSettings,
                                           Scenario::SwitchCommand, Scenario::RenameAnsweredOk,
                                           Scenario::ClickAnsweredEscape),
                         [](const auto& info) { return NameOf(info.param); });

// What the record needs once per load, made to fail once: the call gives
// null or a record whose version is unreadable (0 and 0), and the next call
// tries again and reads it. A heap that could not be made is not given up
// for good, and no call is made with the null handle.
TEST(CallFailureOnce, WhatTheRecordNeedsOncePerLoadIsTriedAgain) {
    for (const char* function :
         {"HeapCreate", "GetSystemDirectoryW", "LoadLibraryW", "GetProcAddress"}) {
        SCOPED_TRACE(function);
        LoadedPlugin plugin;
        CallFailures failures(plugin.module);
        const std::string path = ProgramDirectory() + "NuperoForTTB.dll";
        failures.FailFirst(function);
        if (PluginInfo* info = plugin.InitPluginInfo(ToHost(path).c_str())) {
            EXPECT_EQ(At<DWORD>(info, Record.versionMS), 0u);
            EXPECT_EQ(At<DWORD>(info, Record.versionLS), 0u);
            plugin.FreePluginInfo(info);
        }
        EXPECT_STREQ(failures.Failed(), function);
        PluginInfo* info = plugin.InitPluginInfo(ToHost(path).c_str());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(At<DWORD>(info, Record.versionMS), 0x10002u);
        EXPECT_EQ(At<DWORD>(info, Record.versionLS), 0x10009u);
        plugin.FreePluginInfo(info);
    }
}

// A kept name in a window of another thread of the host's, whose title
// travels in a block of the plugin's: each call of the keeper's rounds fails
// in turn. No round is held or crashes, and the next round with nothing
// failing gives the name back, unless the failure made the window gone.
TEST(CallFailureKeeper, EveryFailingCallOfARoundIsMadeGoodByTheNext) {
    TempDirectory dir;
    dir.Write("NuperoForTTB.ini", KeepTitleOn);
    WindowOnOtherThread otherThread(L"Host's other thread");
    const HWND window = otherThread.hwnd();
    LoadedPlugin plugin;
    CallFailures failures(plugin.module);
    failures.Stop();
    ASSERT_EQ(plugin.Init(ToHost(dir.path() + "NuperoForTTB.dll").c_str(), 1), ExpectedTrue);
    ASSERT_EQ(RenameThroughDialogs(plugin, {window}, L"Name"), std::vector<std::string>{});
    std::set<std::string> failedCalls;
    for (int failAt = 1;; ++failAt) {
        SetWindowTextW(window, L"Own");
        failures.FailAt(failAt);
        PumpUntil([&] { return failures.Failed() && WindowText(window) == L"Name"; }, RoundsMs);
        const char* failed = failures.Failed();
        failures.Stop();
        if (!failed) break;
        failedCalls.insert(failed);
        // A window whose owner cannot be read is a window gone: it is
        // forgotten, and named again here.
        if (std::strcmp(failed, "GetWindowThreadProcessId") == 0 &&
            !TitleBecomes(window, L"Name", RoundsMs)) {
            ASSERT_EQ(RenameThroughDialogs(plugin, {window}, L"Name"), std::vector<std::string>{});
        }
        EXPECT_TRUE(TitleBecomes(window, L"Name"))
            << "after " << failed << " (call " << failAt << ") failed";
        if (HasFailure()) break;
    }
    for (const char* function : {"InternalGetWindowText", "GetWindowThreadProcessId",
                                 "GetModuleHandleExW", "SendMessageTimeoutW", "HeapAlloc"}) {
        EXPECT_EQ(failedCalls.count(function), 1u) << function << " never failed";
    }
}

// Where a name is kept or released, each call made to fail once: the title is
// still given once, nothing is left running once no name is kept, and the
// next name is kept as usual.
TEST(CallFailureKeeper, KeepingAndReleasingSurviveEachFailingCall) {
    const struct {
        const char* function;
        const char* when;  // "keep" or "release"
        bool kept;         // whether the name is kept all the same
    } rows[] = {
        {"SetTimer", "keep", false},
        {"GetWindowThreadProcessId", "keep", false},
        {"InternalGetWindowText", "keep", true},
        {"KillTimer", "release", false},
        // The rounds serve a process that cannot be heard, and a hook that
        // could not be removed goes at the next round.
        {"SetWinEventHook", "keep", true},
        {"UnhookWinEvent", "release", false},
    };
    TempDirectory dir;
    dir.Write("NuperoForTTB.ini", KeepTitleOn);
    retitler::Program program(1, L"Own");
    const HWND window = program.window();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.function) + " failing at " + row.when);
        LoadedPlugin plugin;
        CallFailures failures(plugin.module);
        failures.Stop();
        ASSERT_EQ(plugin.Init(ToHost(dir.path() + "NuperoForTTB.dll").c_str(), 1), ExpectedTrue);
        const bool atKeep = std::strcmp(row.when, "keep") == 0;
        // Armed as OK is pressed: the dialog's own calls come before.
        EXPECT_EQ(RenameThroughDialogs(plugin, {window}, L"Kept", VK_RETURN,
                                       [&] {
                                           if (atKeep) failures.FailFirst(row.function);
                                       }),
                  std::vector<std::string>{});
        if (!atKeep) {
            failures.FailFirst(row.function);
            plugin.Execute(0, 0);  // off: every name released
        }
        EXPECT_STREQ(failures.Failed(), row.function);
        failures.Stop();
        if (atKeep) {
            EXPECT_EQ(WindowText(window), L"Kept") << "the name was not given";
        }
        program.SetOwnTitle(L"Own");
        if (atKeep && row.kept) {
            EXPECT_TRUE(TitleBecomes(window, L"Kept"));
        } else {
            if (!atKeep) PumpFor(300);  // a timer that could not be killed: the next round
            EXPECT_FALSE(ThreadTimerRuns()) << "rounds go on with no name kept";
            EXPECT_EQ(WindowText(window), L"Own");
        }
        if (!atKeep) plugin.Execute(0, 0);  // on again
        EXPECT_EQ(RenameThroughDialogs(plugin, {window}, L"Next"), std::vector<std::string>{});
        program.SetOwnTitle(L"Own");
        EXPECT_TRUE(TitleBecomes(window, L"Next"));
    }
}

// Names by rule: each call of the look over the open windows, made as the
// switch goes on, fails in turn. The window gets its rule's name or keeps its
// own title, never another rule's; nothing crashes; the host's relay with
// nothing failing names it; and no handle is left once the rules go.
TEST(CallFailureRules, EachFailingCallOfTheLookNamesNothingWrongly) {
    TempDirectory dir;
    dir.Write("NuperoForTTB.ini",
              "[wrong]\r\nProgram=other.exe\r\nName=Wrong\r\n"
              "[right]\r\nProgram=retitler.exe\r\nClass=NuperoRuled\r\nName=Ruled\r\n");
    retitler::Program program(1, L"Own", false, false, L"NuperoRuled");
    const HWND window = program.window();
    DWORD handlesBefore = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handlesBefore);
    LoadedPlugin plugin;
    CallFailures failures(plugin.module);
    failures.Stop();
    const HostString path = ToHost(dir.path() + "NuperoForTTB.dll");
    ASSERT_EQ(plugin.Init(path.c_str(), 1), ExpectedTrue);
    ASSERT_TRUE(TitleBecomes(window, L"Ruled", 500));
    const UINT created = RegisterWindowMessageA("TTBase HShell WindowCreated");
    std::set<std::string> failedCalls;
    for (int failAt = 1; failAt < 2000; ++failAt) {
        plugin.Execute(0, 0);  // off: released
        program.SetOwnTitle(L"Own");
        failures.FailAt(failAt);
        plugin.Execute(0, 0);  // on: the look
        failures.Stop();
        const char* failed = failures.Failed();
        PumpFor(20);  // the round that sends what the look kept
        const std::wstring title = WindowText(window);
        EXPECT_TRUE(title == L"Own" || title == L"Ruled") << "named wrongly after " << failed;
        if (!failed) break;
        failedCalls.insert(failed);
        plugin.WindowsHook(created, reinterpret_cast<HostWParam>(window), 0);
        EXPECT_EQ(WindowText(window), L"Ruled")
            << "after " << failed << " (call " << failAt << ") failed";
        if (HasFailure()) break;
    }
    for (const char* function :
         {"EnumWindows", "GetWindow", "GetClassNameW", "OpenProcess", "QueryFullProcessImageNameW",
          "CharUpperBuffW", "GetWindowThreadProcessId", "InternalGetWindowText"}) {
        EXPECT_EQ(failedCalls.count(function), 1u) << function << " never failed";
    }
    ASSERT_EQ(plugin.Init(path.c_str(), 1), ExpectedTrue);  // the rules read again
    plugin.Unload();
    DWORD handlesAfter = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
    EXPECT_LE(handlesAfter, handlesBefore) << "a process handle left open";
}

// Every import the plugin has is either made to fail in the scenarios or
// listed with the reason it never is: a new import must be placed.
TEST(CallFailureTable, EveryImportIsFailableOrPassesThroughForAReason) {
    LoadedPlugin plugin;
    const std::vector<std::string> failable = CallFailures::Failable();
    std::set<std::string> known(failable.begin(), failable.end());
    for (const auto& row : CallFailures::PassThrough()) {
        EXPECT_FALSE(row.second.empty()) << row.first;
        known.insert(row.first);
    }
    for (const ImportSlot& slot : ListImports(plugin.module)) {
        if (slot.dll == "msvcrt.dll") {
            EXPECT_EQ(known.count("msvcrt.dll"), 1u);
            continue;
        }
        EXPECT_EQ(known.count(slot.function), 1u) << slot.dll << "!" << slot.function;
    }
}

}  // namespace
