// The host's exit and its reload of plugins, run from inside the title
// dialog's loop as its tray menu's choices are: a message posted to the
// host's window, which the dialog's loop dispatches. The exit posts WM_QUIT;
// the reload, and the exit too, calls TTBEvent_Unload and then FreeLibrary.
#include "CallFailures.h"
#include "DialogDriver.h"
#include "PluginHost.h"
#include "Recorders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

enum class OpenedBy { CommandOne, RelayedClick };
enum class HostDoes { Quit, Reload, QuitAndUnload };

struct LeaveCase {
    OpenedBy openedBy;
    HostDoes hostDoes;
};

bool Unloads(HostDoes does) { return does != HostDoes::Quit; }
bool Quits(HostDoes does) { return does != HostDoes::Reload; }

constexpr int HostExitCode = 7;

std::string LibraryPath() { return ProgramDirectory() + "NuperoForTTB.dll"; }
bool LibraryMapped() { return GetModuleHandleA(LibraryPath().c_str()) != nullptr; }

// What the host does on its tray menu's choice; the library is then the
// host's no longer.
void HostLeaves(HostDoes does, LoadedPlugin& plugin) {
    if (Unloads(does)) {
        plugin.Unload();
        FreeLibrary(plugin.module);
        plugin.module = nullptr;
    }
    if (Quits(does)) PostQuitMessage(HostExitCode);
}

// The quit the host's own loop receives next, or -1 for none.
int QuitReceived() {
    MSG quit;
    if (!PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return -1;
    return static_cast<int>(quit.wParam);
}

// The host loads its plugins again: the library works as after a fresh
// load, and once the host frees it, it is gone.
void ReloadWorks(const TempDirectory& dir, HWND target) {
    const std::string settingsFor = dir.path() + "NuperoForTTB.dll";
    dir.Write("NuperoForTTB.ini", "[OPTION]\r\nStartMode=0\r\n");
    {
        LoadedPlugin again;
        PluginInfo* info = again.InitPluginInfo(ToHost(LibraryPath()).c_str());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(HostString(At<const HostChar*>(info, Record.name)), ToHost("Nupero for TTBase"));
        EXPECT_EQ(At<DWORD>(info, Record.versionMS), 0x10002u);
        EXPECT_EQ(At<DWORD>(info, Record.versionLS), 0x10009u);
        EXPECT_EQ(At<int32_t>(info, Record.commandCount), 2);
        again.FreePluginInfo(info);

        // The settings are read afresh: the switch starts off, as they say.
        EXPECT_EQ(again.Init(ToHost(settingsFor).c_str(), 2), ExpectedTrue);
        EXPECT_EQ(MenuPropertyCalls, (std::vector<MenuPropertyCall>{{2, 0, 8, 0}}));
        EXPECT_EQ(again.Execute(1, 0), 0u);
        EXPECT_EQ(again.Execute(0, 0), ExpectedTrue);
        EXPECT_EQ(MenuPropertyCalls.back(), (MenuPropertyCall{2, 0, 8, 8}));

        DialogDriver driver([](DialogDriver& d) {
            HWND dialog = d.WaitForDialog();
            d.Type(dialog, L"Renamed after the reload");
            d.Press(dialog, VK_RETURN);
            d.WaitClosed(dialog);
        });
        BringToForeground(target);
        EXPECT_EQ(again.Execute(1, 0), ExpectedTrue);
        EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
        EXPECT_EQ(WindowText(target), L"Renamed after the reload");
        again.Unload();
        FreeLibrary(again.module);
        again.module = nullptr;
    }
    EXPECT_FALSE(LibraryMapped()) << "the library outlived the host's last reference";
}

class HostLeavesTest : public ::testing::TestWithParam<LeaveCase> {
protected:
    TempDirectory dir;
};

TEST_P(HostLeavesTest, TheDialogEndsCancelledAndTheHostGoesOn) {
    const LeaveCase c = GetParam();
    HostWindow host(L"Host");
    HostWindow target(L"Title before");
    BringToForeground(target.hwnd());

    auto plugin = std::make_unique<LoadedPlugin>();
    auto record = std::make_unique<PlatformRecorder>(plugin->module);
    ASSERT_EQ(plugin->Init(ToHost(dir.path() + "NuperoForTTB.dll").c_str(), 1), ExpectedTrue);

    DWORD hostCalledAt = 0, closedAt = 0;
    bool closed = false;
    DialogDriver driver([&](DialogDriver& d) {
        HWND dialog = d.WaitForDialog();
        d.Type(dialog, L"must not stick");
        host.Post([&] {
            hostCalledAt = GetTickCount();
            HostLeaves(c.hostDoes, *plugin);
        });
        closed = d.ClosesWithin(dialog, 1000);
        closedAt = GetTickCount();
    });
    HostBool result = ExpectedTrue;
    if (c.openedBy == OpenedBy::CommandOne) {
        result = plugin->Execute(1, 0);
    } else {
        plugin->WindowsHook(HMouseActionMessage(), WM_NCMBUTTONDOWN,
                            reinterpret_cast<HostLParam>(target.hwnd()));
    }
    // The call that opened the dialog has come back to the host.
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    EXPECT_TRUE(closed) << "the dialog was still open 1 s after the host's call";
    std::printf(
        "DialogBoxParamW returned %d; title \"Title before\" -> \"%ls\"; "
        "dialog gone %lu ms after the host's call\n",
        static_cast<int>(record->dialogResult), WindowText(target.hwnd()).c_str(),
        closedAt - hostCalledAt);
    EXPECT_EQ(result, ExpectedTrue);
    EXPECT_EQ(WindowText(target.hwnd()), L"Title before");
    EXPECT_TRUE(record->setTitleCalls.empty());
    EXPECT_EQ(record->attachCalls.size(), 2u) << "attached and detached";
    EXPECT_FALSE(DialogOfThisThreadOpen());
    EXPECT_TRUE(IsWindowEnabled(host.hwnd()));
    EXPECT_EQ(QuitReceived(), Quits(c.hostDoes) ? HostExitCode : -1);

    if (!Unloads(c.hostDoes)) return;
    // Still mapped: no frame of the plugin was left to return into nothing.
    EXPECT_TRUE(LibraryMapped());
    record.reset();
    plugin.reset();
    ReloadWorks(dir, target.hwnd());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostLeavesTest,
    ::testing::Values(LeaveCase{OpenedBy::CommandOne, HostDoes::Quit},
                      LeaveCase{OpenedBy::RelayedClick, HostDoes::Quit},
                      LeaveCase{OpenedBy::CommandOne, HostDoes::Reload},
                      LeaveCase{OpenedBy::RelayedClick, HostDoes::Reload},
                      LeaveCase{OpenedBy::CommandOne, HostDoes::QuitAndUnload},
                      LeaveCase{OpenedBy::RelayedClick, HostDoes::QuitAndUnload}),
    [](const auto& info) {
        const char* by = info.param.openedBy == OpenedBy::CommandOne ? "CommandOne" : "Click";
        const char* does = info.param.hostDoes == HostDoes::Quit     ? "Quits"
                           : info.param.hostDoes == HostDoes::Reload ? "Reloads"
                                                                     : "Exits";
        return std::string(by) + "_HostThen" + does;
    });

TEST(HostLeavesNestedTest, AnUnloadEndsEveryOpenDialogAtOnce) {
    TempDirectory dir;
    HostWindow host(L"Host");
    HostWindow first(L"First");
    HostWindow second(L"Second");
    const UINT hmouse = HMouseActionMessage();
    auto plugin = std::make_unique<LoadedPlugin>();
    ASSERT_EQ(plugin->Init(ToHost(dir.path() + "NuperoForTTB.dll").c_str(), 1), ExpectedTrue);

    bool bothClosed = false;
    DialogDriver driver([&](DialogDriver& d) {
        HWND outer = d.WaitForDialog(1);
        host.Post([&] {
            plugin->WindowsHook(hmouse, WM_NCMBUTTONDOWN,
                                reinterpret_cast<HostLParam>(second.hwnd()));
        });
        HWND inner = d.WaitForDialog(2);
        d.Type(inner, L"inner typed");
        host.Post([&] { HostLeaves(HostDoes::Reload, *plugin); });
        bothClosed = d.ClosesWithin(inner, 1000) && d.ClosesWithin(outer, 1000);
    });
    plugin->WindowsHook(hmouse, WM_NCMBUTTONDOWN, reinterpret_cast<HostLParam>(first.hwnd()));
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    EXPECT_TRUE(bothClosed);
    EXPECT_EQ(WindowText(first.hwnd()), L"First");
    EXPECT_EQ(WindowText(second.hwnd()), L"Second");
    EXPECT_FALSE(DialogOfThisThreadOpen());
    EXPECT_TRUE(IsWindowEnabled(host.hwnd()));
    EXPECT_TRUE(LibraryMapped());
    plugin.reset();
    ReloadWorks(dir, first.hwnd());
}

// Should a dialog manager not post the quit that ended its loop again, the
// plugin does, with the host's exit code.
TEST(HostLeavesQuitTest, AQuitTheDialogManagerKeptIsPostedAgain) {
    TempDirectory dir;
    HostWindow host(L"Host");
    HostWindow target(L"Kept");
    LoadedPlugin plugin;
    PlatformRecorder record(plugin.module);
    record.swallowQuit = true;
    ASSERT_EQ(plugin.Init(ToHost(dir.path() + "NuperoForTTB.dll").c_str(), 1), ExpectedTrue);
    DialogDriver driver([&](DialogDriver& d) {
        HWND dialog = d.WaitForDialog();
        host.Post([] { PostQuitMessage(HostExitCode); });
        d.WaitClosed(dialog);
    });
    plugin.WindowsHook(HMouseActionMessage(), WM_NCMBUTTONDOWN,
                       reinterpret_cast<HostLParam>(target.hwnd()));
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    EXPECT_EQ(QuitReceived(), HostExitCode);
    EXPECT_EQ(WindowText(target.hwnd()), L"Kept");
}

// Without a reference to itself the plugin could be freed under its own
// dialog: it then opens none and touches nothing, and tries again next time.
TEST(HostLeavesReferenceTest, WithoutAReferenceToItselfThePluginOpensNoDialog) {
    TempDirectory dir;
    HostWindow target(L"Untouched");
    BringToForeground(target.hwnd());
    LoadedPlugin plugin;
    CallFailures failures(plugin.module);
    PlatformRecorder record(plugin.module);
    record.fakeDialog = true;
    ASSERT_EQ(plugin.Init(ToHost(dir.path() + "NuperoForTTB.dll").c_str(), 1), ExpectedTrue);

    failures.FailFirst("GetModuleHandleExW");
    EXPECT_EQ(plugin.Execute(1, 0), ExpectedTrue);
    EXPECT_STREQ(failures.Failed(), "GetModuleHandleExW");
    failures.FailFirst("GetModuleHandleExW");
    plugin.WindowsHook(HMouseActionMessage(), WM_NCMBUTTONDOWN,
                       reinterpret_cast<HostLParam>(target.hwnd()));
    EXPECT_STREQ(failures.Failed(), "GetModuleHandleExW");
    failures.Stop();
    EXPECT_EQ(record.dialogsRequested, 0);
    EXPECT_TRUE(record.attachCalls.empty()) << "no input joined for a dialog that never came";
    EXPECT_EQ(WindowText(target.hwnd()), L"Untouched");

    EXPECT_EQ(plugin.Execute(1, 0), ExpectedTrue);
    EXPECT_EQ(record.dialogsRequested, 1);
}

}  // namespace
