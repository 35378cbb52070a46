// Settings files on disk driving the switch and the trigger, read through the
// real DLL. The text rules themselves are covered natively, case by case.
#include "PluginTest.h"

namespace {

using namespace std::string_literals;

// One settings file and what it should yield: whether the switch starts on, and the message
// ProbeTrigger reports once the switch is on.
struct SettingsCase {
    std::string text;
    bool startsOn;
    UINT trigger;
};

class SettingsFileTest : public PluginTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsFileTest, SetsSwitchAndTrigger) {
    const SettingsCase& c = GetParam();
    // The number given here comes back as the first field of the single menu call recorded; the
    // last field is 8 when the switch starts on and 0 when off.
    ASSERT_EQ(InitWithSettings(c.text, 3), ExpectedTrue);
    ASSERT_EQ(MenuPropertyCalls.size(), 1u);
    EXPECT_EQ(MenuPropertyCalls[0], (MenuPropertyCall{3, 0, 8, c.startsOn ? 8u : 0u}));
    if (!c.startsOn) plugin.Execute(0, 0);  // the trigger shows only while on
    EXPECT_EQ(ProbeTrigger(), c.trigger);
}

// Only a value-only line under an exact-name section is read: a trailing "; comment" after a value
// or a section header leaves the defaults, as do keys above their section. A repeated key keeps
// its first readable value, since StartMode=0 then 1 stays on. Hex, `$` and `x` prefixes and a
// minus sign before 0 are accepted, and CR, LF or CRLF all end lines.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileTest,
    ::testing::Values(
        SettingsCase{""s, true, WM_NCMBUTTONDOWN},
        SettingsCase{"[OPTION]\r\nMouseClickType=1\r\nStartMode=0\r\n"s, false, WM_NCMBUTTONDBLCLK},
        SettingsCase{"[option]\nmouseclicktype = 0x1\nstartmode\t=\t$0\n"s, false,
                     WM_NCMBUTTONDBLCLK},
        SettingsCase{"[ OPTION ]\rMouseClickType=x1\rStartMode=-0"s, false, WM_NCMBUTTONDBLCLK},
        SettingsCase{"[OPTION]\nMouseClickType=1 ; double\nStartMode=off\n"s, true,
                     WM_NCMBUTTONDOWN},
        SettingsCase{"[OPTION] ; options\nMouseClickType=1\nStartMode=0\n"s, true,
                     WM_NCMBUTTONDOWN},
        SettingsCase{"MouseClickType=1\nStartMode=0\n[OPTION]\n"s, true, WM_NCMBUTTONDOWN},
        SettingsCase{"[OPTION]\n;StartMode=0\nMouseClickType=2\n"s, true, WM_NCMBUTTONDOWN},
        SettingsCase{"[OPTION]\nStartMode=0\nStartMode=1\nMouseClickType=1\nMouseClickType=-1\n"s,
                     true, WM_NCMBUTTONDOWN},
        // Only the last section of a name is searched.
        SettingsCase{"[OPTION]\nMouseClickType=1\n[Other]\n[OPTION]\nStartMode=0\n"s, false,
                     WM_NCMBUTTONDOWN},
        // A NUL ends the text.
        SettingsCase{"[OPTION]\nStartMode=0\n\0MouseClickType=1\n"s, false, WM_NCMBUTTONDOWN}));

TEST_F(PluginTest, SettingsFileLockedByAnotherProgramGivesTheDefaults) {
    WriteSettings("[OPTION]\nMouseClickType=1\nStartMode=0\n");
    // Share mode 0 makes the plugin's own open of the file fail while this handle is held.
    HANDLE lock = CreateFileA(SettingsPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    // Init must run before the lock is released, or the file would be read normally.
    const HostBool result = plugin.Init(PluginPath().c_str(), 4);
    CloseHandle(lock);

    EXPECT_EQ(result, ExpectedTrue);
    // A single menu call with flags 8 and the default trigger show that the failed open falls back
    // to the defaults rather than failing Init.
    EXPECT_EQ(MenuPropertyCalls, (std::vector<MenuPropertyCall>{{4, 0, 8, 8}}));
    EXPECT_EQ(ProbeTrigger(), WM_NCMBUTTONDOWN);
}

TEST_F(PluginTest, SettingsFileOpenForWritingWithSharingIsStillRead) {
    WriteSettings("[OPTION]\nStartMode=0\n");
    // FILE_SHARE_READ lets a reader open the file alongside this writer, so StartMode=0 is still
    // read and the flags are 0.
    HANDLE writer = CreateFileA(SettingsPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    plugin.Init(PluginPath().c_str(), 4);
    CloseHandle(writer);
    EXPECT_EQ(LastMenuFlags(), 0);
}

TEST_F(PluginTest, DirectoryInPlaceOfTheSettingsFileGivesTheDefaults) {
    // A directory at the settings path cannot be read as a file, so Init still succeeds with the
    // defaults.
    ASSERT_TRUE(CreateDirectoryA(SettingsPath().c_str(), nullptr));
    EXPECT_EQ(plugin.Init(PluginPath().c_str(), 1), ExpectedTrue);
    EXPECT_EQ(LastMenuFlags(), 8);
    EXPECT_EQ(ProbeTrigger(), WM_NCMBUTTONDOWN);
}

TEST_F(PluginTest, SettingsNameKeepsDotsOfDirectoriesAndReplacesOnlyTheLastExtension) {
    TempDirectory dotted;
    CreateDirectoryA((dotted.path() + "My.Tools").c_str(), nullptr);
    dotted.Write("My.Tools\\NuperoForTTB.ini", "[OPTION]\nStartMode=0\n");
    // The dot in the directory "My.Tools" is not taken for an extension.
    plugin.Init(ToHost(dotted.path() + "My.Tools\\NuperoForTTB").c_str(), 1);
    EXPECT_EQ(LastMenuFlags(), 0) << "a name without extension gets .ini appended";

    dir.Write("NuperoForTTB.old.ini", "[OPTION]\nStartMode=0\n");
    WriteSettings("[OPTION]\nStartMode=1\n");
    // Here "NuperoForTTB.old.ini" is read, not "NuperoForTTB.ini", which says StartMode=1.
    plugin.Init(ToHost(dir.path() + "NuperoForTTB.old.dll").c_str(), 1);
    EXPECT_EQ(LastMenuFlags(), 0);
}

TEST_F(PluginTest, DoubleByteCharacterEndingInBackslashCodeIsNoSeparator) {
#ifndef _WIN64
    // A 32-bit host passes the path in the ANSI code page, so the byte pair only forms one
    // character under code page 932.
    if (GetACP() != 932) GTEST_SKIP() << "needs the Japanese code page (the cp932 run of ctest)";
#endif
    // 表 is 0x95 0x5C: its second byte is the code of "\". A 64-bit host
    // passes it as the one UTF-16 character U+8868.
    WriteSettings("");
    dir.Write("a.ini", "[OPTION]\nStartMode=0\n");
    // Flags 0 show that "a.ini" was read, so the pair was taken as part of the extension.
    plugin.Init(ToHost(dir.path() + "a.\x95\x5C").c_str(), 1);
    EXPECT_EQ(LastMenuFlags(), 0);
}

}  // namespace
