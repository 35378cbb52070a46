// Init, Unload, Execute and WindowsHook as the host calls them: truth values,
// what reaches TTBPlugin_SetMenuProperty, the service lookups, commands and
// the hook's tests.
#include "DialogDriver.h"
#include "PluginTest.h"

namespace {

const std::vector<std::string> ServiceNames = {
    "TTBPlugin_GetAllPluginInfo", "TTBPlugin_FreePluginInfoArray",
    "TTBPlugin_GetPluginInfo",    "TTBPlugin_SetPluginInfo",
    "TTBPlugin_FreePluginInfo",   "TTBPlugin_SetMenuProperty",
    "TTBPlugin_SetTaskTrayIcon",  "TTBPlugin_WriteLog",
    "TTBPlugin_ExecuteCommand",
};

// Each name is looked up exactly as written with GetProcAddress, so an export carrying any
// decoration on its name would come back null and fail here.
TEST_F(PluginTest, ExportsItsEntryPointsUnderPlainNames) {
    for (const char* name :
         {"TTBEvent_Init", "TTBEvent_Unload", "TTBEvent_Execute", "TTBEvent_WindowsHook",
          "TTBEvent_InitPluginInfo", "TTBEvent_FreePluginInfo"}) {
        EXPECT_NE(GetProcAddress(plugin.module, name), nullptr) << name;
    }
}

// With no settings file the switch starts on: the menu call carries 8 as its last value, and the
// trigger is a middle-button press on a non-client area. Init must also neither create the file
// nor call any service besides the menu one.
TEST_F(PluginTest, InitWithoutSettingsStartsOnAndSendsTheCheckMark) {
    EXPECT_EQ(plugin.Init(PluginPath().c_str(), WideIdentifier), ExpectedTrue);
    EXPECT_EQ(MenuPropertyCalls, (std::vector<MenuPropertyCall>{{WideIdentifier, 0, 8, 8}}));
    EXPECT_EQ(ProbeTrigger(), WM_NCMBUTTONDOWN);
    EXPECT_EQ(GetFileAttributesA(SettingsPath().c_str()), INVALID_FILE_ATTRIBUTES)
        << "the settings file must not be created";
    EXPECT_EQ(OtherServiceCalls, std::vector<const char*>{}) << "services the plugin must not call";
}

// The lookups are compared as a whole vector, so both the order and the count of nine matter.
// Every lookup must name the executable's own module, which is what GetModuleHandleA(nullptr)
// returns.
TEST_F(PluginTest, InitLooksUpTheNineServicesInTheHostModuleInOrder) {
    plugin.Init(PluginPath().c_str(), 1);
    EXPECT_EQ(record.procLookups, ServiceNames);
    for (HMODULE m : record.procLookupModules) EXPECT_EQ(m, GetModuleHandleA(nullptr));

    // Every Init looks them all up again.
    record.procLookups.clear();
    plugin.Init(PluginPath().c_str(), 2);
    EXPECT_EQ(record.procLookups, ServiceNames);
}

// The current directory is restored before any expectation runs, so a failing check does not leave
// later tests in the temporary folder. StartMode=0 in ".ini" shows up as 0 in the last value of
// the menu call.
TEST_F(PluginTest, InitWithNullNameReadsDotIniInTheCurrentDirectory) {
    // An empty file name gives the settings name ".ini", relative.
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    dir.Write(".ini", "[OPTION]\nStartMode=0\n");
    SetCurrentDirectoryA(dir.path().c_str());
    const HostBool result = plugin.Init(nullptr, 5);
    SetCurrentDirectoryA(previous);

    EXPECT_EQ(result, ExpectedTrue);
    EXPECT_EQ(record.procLookups.size(), 9u);
    EXPECT_EQ(MenuPropertyCalls, (std::vector<MenuPropertyCall>{{5, 0, 8, 0}}));
}

// Both ".ini" and the real settings file ask for off with a double click. The result of on (8)
// with a single press, and no CreateFile among the counted imports, therefore show that neither
// file was opened once the first heap allocation failed.
TEST_F(PluginTest, InitWithoutMemoryForTheNameReadsNoFileAndTakesTheDefaults) {
    // Unlike an empty name, a name that could not be copied is unknown: even
    // ".ini" in the current directory is not looked for.
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    dir.Write(".ini", "[OPTION]\nStartMode=0\nMouseClickType=1\n");
    WriteSettings("[OPTION]\nStartMode=0\nMouseClickType=1\n");
    SetCurrentDirectoryA(dir.path().c_str());
    HostBool result;
    std::vector<std::string> called;
    {
        ImportCallCounter counter(plugin.module);
        HeapAllocFailure failure(plugin.module, 1);  // the copy of the name
        result = plugin.Init(PluginPath().c_str(), 6);
        called = counter.Called();
    }
    SetCurrentDirectoryA(previous);

    EXPECT_EQ(result, ExpectedTrue);
    EXPECT_EQ(MenuPropertyCalls, (std::vector<MenuPropertyCall>{{6, 0, 8, 8}}));
    EXPECT_EQ(ProbeTrigger(), WM_NCMBUTTONDOWN);
    for (const std::string& call : called)
        EXPECT_EQ(call.find("CreateFile"), std::string::npos) << call;
}

// The plugin starts on without settings. The first toggle turns it off and sends 0, command 1 then
// returns 0, and the second toggle sends 8 again. No settings file appears at any point.
TEST_F(PluginTest, ToggleFlipsTheSwitchAndSendsEachNewState) {
    plugin.Init(PluginPath().c_str(), 77);
    MenuPropertyCalls.clear();

    EXPECT_EQ(plugin.Execute(0, 0), ExpectedTrue);
    EXPECT_EQ(plugin.Execute(1, 0), 0u) << "command 1 is refused while off";
    EXPECT_EQ(plugin.Execute(0, 0xDEADBEEF), ExpectedTrue) << "the second value is ignored";
    EXPECT_EQ(MenuPropertyCalls, (std::vector<MenuPropertyCall>{{77, 0, 8, 0}, {77, 0, 8, 8}}));
    EXPECT_EQ(GetFileAttributesA(SettingsPath().c_str()), INVALID_FILE_ATTRIBUTES);
}

// The second Init uses the new identifier 2 and resets the switch to off from StartMode=0. It also
// picks up MouseClickType=1, seen as a double-click trigger, so the earlier on state and the
// earlier file contents do not persist.
TEST_F(PluginTest, SecondInitReplacesHandleAndReturnsTheSwitchToStartMode) {
    InitWithSettings("[OPTION]\nStartMode=0\n", 1);
    plugin.Execute(0, 0);  // on
    EXPECT_EQ(LastMenuFlags(), 8);

    WriteSettings("[OPTION]\nStartMode=0\nMouseClickType=1\n");
    EXPECT_EQ(plugin.Init(PluginPath().c_str(), 2), ExpectedTrue);
    EXPECT_EQ(MenuPropertyCalls.back(), (MenuPropertyCall{2, 0, 8, 0}));
    plugin.Execute(0, 0);
    EXPECT_EQ(MenuPropertyCalls.back(), (MenuPropertyCall{2, 0, 8, 8}));
    EXPECT_EQ(ProbeTrigger(), WM_NCMBUTTONDBLCLK) << "the file is read afresh";
}

// Only commands 0 and 1 act. Even the extreme int values return true with no imported call, no
// menu update, and the switch left on.
TEST_F(PluginTest, OtherCommandsReturnTrueAndDoNothing) {
    plugin.Init(PluginPath().c_str(), 1);
    MenuPropertyCalls.clear();
    ImportCallCounter calls(plugin.module);
    for (int command : {2, 7, -1, 0x7FFFFFFF, static_cast<int>(0x80000000)}) {
        EXPECT_EQ(plugin.Execute(command, 0), ExpectedTrue) << command;
    }
    EXPECT_TRUE(calls.Called().empty());
    EXPECT_TRUE(MenuPropertyCalls.empty());
    EXPECT_EQ(ProbeTrigger(), WM_NCMBUTTONDOWN) << "still on";
}

TEST_F(PluginTest, CommandOneWhileOffCallsNothingAtAll) {
    InitWithSettings("[OPTION]\nStartMode=0\n");
    ImportCallCounter calls(plugin.module);
    EXPECT_EQ(plugin.Execute(1, 0), 0u);
    EXPECT_EQ(calls.Called(), std::vector<std::string>{});
}

// The wParam must equal the configured click exactly. Extra high bits, including those above 32
// bits on 64-bit builds, make it a miss, as does a different registered message.
TEST_F(PluginTest, HookIgnoresEverythingButTheTriggerAndCallsNothing) {
    const UINT hmouse = HMouseActionMessage();
    // Before any Init the switch is off.
    {
        ImportCallCounter calls(plugin.module);
        plugin.WindowsHook(hmouse, WM_NCMBUTTONDOWN, 0);
        EXPECT_EQ(calls.Called(), std::vector<std::string>{});
    }
    plugin.Init(PluginPath().c_str(), 1);
    ImportCallCounter calls(plugin.module);
    const struct {
        UINT message;
        HostWParam wParam;
    } misses[] = {
        {hmouse + 1, WM_NCMBUTTONDOWN},  // another message
        {RegisterWindowMessageA("TTBase ICON NOTIFY"), WM_NCMBUTTONDOWN},
        {hmouse, WM_NCMBUTTONDBLCLK},          // not the configured click
        {hmouse, WM_NCMBUTTONDOWN | 0x10000},  // every bit of the parameter counts
#ifdef _WIN64
        {hmouse, WM_NCMBUTTONDOWN | 0x100000000},  // the upper half too
#endif
        {hmouse, WM_MBUTTONDOWN},
    };
    for (const auto& m : misses) plugin.WindowsHook(m.message, m.wParam, 0);
    EXPECT_EQ(calls.Called(), std::vector<std::string>{});
    EXPECT_EQ(record.dialogsRequested, 0);
}

// Setting bits above the low 16 of the message still opens the dialog, so only the low half is
// compared.
TEST_F(PluginTest, HookMatchesTheMessageOnItsLow16BitsOnly) {
    plugin.Init(PluginPath().c_str(), 1);
    record.fakeDialog = true;
    plugin.WindowsHook(HMouseActionMessage() | 0xABCD0000u, WM_NCMBUTTONDOWN, 0);
    EXPECT_EQ(record.dialogsRequested, 1);
}

// Without settings Init leaves the switch on, so this single toggle turns it off before the hook
// runs.
TEST_F(PluginTest, HookDoesNothingWhileSwitchedOff) {
    plugin.Init(PluginPath().c_str(), 1);
    plugin.Execute(0, 0);
    record.fakeDialog = true;
    plugin.WindowsHook(HMouseActionMessage(), WM_NCMBUTTONDOWN, 0);
    EXPECT_EQ(record.dialogsRequested, 0);
}

// After Unload a toggle still reports to the host with the identifier 9 from Init, and the second
// toggle turns the switch back on.
TEST_F(PluginTest, CommandsStillWorkAfterUnload) {
    plugin.Init(PluginPath().c_str(), 9);
    plugin.Unload();
    EXPECT_EQ(plugin.Execute(0, 0), ExpectedTrue);
    EXPECT_EQ(MenuPropertyCalls.back(), (MenuPropertyCall{9, 0, 8, 0}));
    plugin.Execute(0, 0);
    EXPECT_EQ(ProbeTrigger(), WM_NCMBUTTONDOWN);
}

TEST_F(PluginTest, ToggleBeforeInitChangesTheSwitchWithoutCallingTheHost) {
    // No Init yet: no service entry to call, but the switch turns on.
    EXPECT_EQ(plugin.Execute(0, 0), ExpectedTrue);
    EXPECT_TRUE(MenuPropertyCalls.empty());
    record.fakeDialog = true;
    EXPECT_EQ(plugin.Execute(1, 0), ExpectedTrue);
    EXPECT_EQ(record.dialogsRequested, 1);
}

// The LPARAM carries the address of a DWORD counter. Returning TRUE keeps the enumeration going
// over every window of the thread.
BOOL CALLBACK CountWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<DWORD*>(count);
    return TRUE;
}

// Any window created during loading would belong to this thread and be counted.
TEST_F(PluginTest, LoadingShowsNothing) {
    // The fixture has just loaded the DLL on this thread.
    DWORD count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&count));
    EXPECT_EQ(count, 0u);
}

}  // namespace
