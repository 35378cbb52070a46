// Settings files no person would write, and the entry points called in every
// order a host could use: the plugin keeps its defaults and the host runs on.
#include "DialogDriver.h"
#include "PluginTest.h"

#include <random>

namespace {

// Each byte is the low 8 bits of one draw; a size of 0 gives an empty string.
std::string RandomBytes(std::mt19937& random, size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

TEST_F(PluginTest, RandomSettingsFilesNeverBreakInit) {
    // A fixed seed gives the same 200 files on every run, so the file number in a failure can be
    // reproduced. Sizes range from 0 to 4095 bytes.
    std::mt19937 random(20261211);
    for (int i = 0; i < 200; ++i) {
        std::string text = RandomBytes(random, random() % 4096);
        if (i % 2) text = "[OPTION]\n" + text;  // so the keys may be found too
        // The handle changes with each file, so the check below shows that this Init, and not an
        // earlier one, reached the menu call.
        ASSERT_EQ(InitWithSettings(text, i), ExpectedTrue) << "file " << i;
        ASSERT_EQ(MenuPropertyCalls.back().pluginHandle, static_cast<DWORD>(i));
        const UINT trigger = ProbeTrigger();
        if (LastMenuFlags() == 8) {
            // ProbeTrigger ORs together the messages that fired: both firing gives 0xA7 | 0xA9 =
            // 0xAF, which matches neither, so exactly one must fire.
            EXPECT_TRUE(trigger == WM_NCMBUTTONDOWN || trigger == WM_NCMBUTTONDBLCLK);
        }
    }
}

struct OddFile {
    const char* what;
    std::string text;
    long flags;
    UINT trigger;
};

TEST_F(PluginTest, OddSettingsFilesGiveWhatTheRulesSay) {
    std::string big = "[OPTION]\r\n";
    while (big.size() < (1u << 20)) big += "Padding=" + std::string(120, 'p') + "\r\n";
    const OddFile cases[] = {
        {"1 MiB with the keys at the end", big + "StartMode=0\r\nMouseClickType=1\r\n", 0,
         WM_NCMBUTTONDBLCLK},
        {"NUL bytes before the section", std::string("\0\0\0[OPTION]\nStartMode=0\n", 25), 8,
         WM_NCMBUTTONDOWN},
        {"NUL inside a value", std::string("[OPTION]\nMouseClickType=1\0\nStartMode=0\n", 40), 8,
         WM_NCMBUTTONDBLCLK},
        {"a 100 000-byte line", "[OPTION]\nStartMode=" + std::string(100000, '0') + "\n", 0,
         WM_NCMBUTTONDOWN},
        {"a 100 000-byte key", "[OPTION]\n" + std::string(100000, 'k') + "=0\nStartMode=0\n", 0,
         WM_NCMBUTTONDOWN},
        {"a 100 000-byte section name", "[" + std::string(100000, 'S') + "]\nStartMode=0\n", 8,
         WM_NCMBUTTONDOWN},
        {"UTF-16 text", std::string("\xFF\xFE[\0O\0P\0T\0I\0O\0N\0]\0\n\0", 20), 8,
         WM_NCMBUTTONDOWN},
    };
    for (const OddFile& c : cases) {
        ASSERT_EQ(InitWithSettings(c.text), ExpectedTrue) << c.what;
        EXPECT_EQ(LastMenuFlags(), c.flags) << c.what;
        if (c.flags == 0) plugin.Execute(0, 0);
        EXPECT_EQ(ProbeTrigger(), c.trigger) << c.what;
    }
}

TEST_F(PluginTest, PathLongerThanMaxPathGivesTheDefaults) {
    // A 300-character directory name pushes the path past MAX_PATH; the file is never created.
    const std::string longName = dir.path() + std::string(300, 'n') + "\\NuperoForTTB.dll";
    EXPECT_EQ(plugin.Init(ToHost(longName).c_str(), 1), ExpectedTrue);
    EXPECT_EQ(LastMenuFlags(), 8);
    EXPECT_EQ(ProbeTrigger(), WM_NCMBUTTONDOWN);
    // Information is still given for such a path.
    PluginInfo* info = plugin.InitPluginInfo(ToHost(longName).c_str());
    ASSERT_NE(info, nullptr);
    plugin.FreePluginInfo(info);
}

TEST_F(PluginTest, EntryPointsInAnyOrderLeaveTheHostRunning) {
    // Before Init, after Unload, Init twice, Unload twice, information in between.
    const UINT hmouse = HMouseActionMessage();
    // Any dialog asked for here is only counted, never shown.
    record.fakeDialog = true;
    plugin.WindowsHook(hmouse, WM_NCMBUTTONDOWN, 0);
    EXPECT_EQ(plugin.Execute(1, 0), 0u);
    plugin.Unload();
    plugin.FreePluginInfo(plugin.InitPluginInfo(ToHost("x.dll").c_str()));
    EXPECT_EQ(plugin.Init(nullptr, 1), ExpectedTrue);
    EXPECT_EQ(plugin.Init(PluginPath().c_str(), 2), ExpectedTrue);
    plugin.Unload();
    plugin.Unload();
    EXPECT_EQ(plugin.Execute(1, 0), ExpectedTrue);
    plugin.WindowsHook(hmouse, WM_NCMBUTTONDOWN, 0);
    EXPECT_EQ(record.dialogsRequested, 2);
    EXPECT_EQ(plugin.Init(PluginPath().c_str(), 3), ExpectedTrue);
    // The last menu call carries the third Init's handle with the default flags.
    EXPECT_EQ(MenuPropertyCalls.back(), (MenuPropertyCall{3, 0, 8, 8}));
}

TEST_F(PluginTest, EveryEntryPointNestedInAnOpenDialog) {
    ASSERT_EQ(plugin.Init(PluginPath().c_str(), 1), ExpectedTrue);
    HostWindow host(L"Nested host");
    PluginInfo* nestedInfo = nullptr;
    // The driver thread waits for the dialog that Execute(1, 0) opens, then uses Send to run every
    // entry point on the test thread inside the dialog's modal loop, blocking until they are done.
    DialogDriver driver([&](DialogDriver& d) {
        HWND dialog = d.WaitForDialog();
        host.Send([&] {
            plugin.Init(PluginPath().c_str(), 5);
            nestedInfo = plugin.InitPluginInfo(ToHost("nested.dll").c_str());
            plugin.Execute(0, 0);
            plugin.Execute(0, 0);
            // As a bridge host does: twice. The first closes the dialog.
            plugin.Unload();
            plugin.Unload();
        });
        d.WaitClosed(dialog);
    });
    EXPECT_EQ(plugin.Execute(1, 0), ExpectedTrue);
    // The driver is expected to report no problems.
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    ASSERT_NE(nestedInfo, nullptr);
    plugin.FreePluginInfo(nestedInfo);
    // The nested Init, with handle 5, made the last menu call.
    EXPECT_EQ(MenuPropertyCalls.back(), (MenuPropertyCall{5, 0, 8, 8}));
}

}  // namespace
