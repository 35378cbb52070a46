// The title dialog as a person meets it, driven from a second thread: what it
// shows, how each way of closing it ends, the titles it reads and writes, and
// dialogs opened while another is still open.
#include "DialogDriver.h"
#include "PluginTest.h"

namespace {

// The prompt's static text, with "(&T)" marking T as its access key; view.prompt must equal it
// exactly, and the glyph test counts its characters drawn as boxes.
const std::wstring Prompt =
    L"\u30BF\u30A4\u30C8\u30EB\u3092\u5909\u66F4(&T)";                 // タイトルを変更(&T)
// The Cancel button's caption, compared with view.cancelText and checked for boxes like the
// prompt.
const std::wstring CancelCaption = L"\u30AD\u30E3\u30F3\u30BB\u30EB";  // キャンセル

// Every test starts with the fixture's plugin initialised with parameter 1; because the assertion
// is in SetUp, a failed Init ends the test before any dialog is driven.
class DialogTest : public PluginTest {
protected:
    void SetUp() override { ASSERT_EQ(plugin.Init(PluginPath().c_str(), 1), ExpectedTrue); }

    // A host window in the foreground, owned by this thread.
    HWND ForegroundWindow(const std::wstring& title) {
        // Held in window_ so the window lives until the fixture ends; a second call replaces the
        // one held before.
        window_ = std::make_unique<HostWindow>(title.c_str());
        BringToForeground(window_->hwnd());
        return window_->hwnd();
    }

    // A relayed middle click on `window`, answered as a person would: `typed`
    // into the field, then Enter; `beforeEnter` runs just before the key.
    struct Answer {
        std::vector<std::string> problems;
        DWORD clicked = 0, shown = 0, enterPressed = 0, returned = 0;  // GetTickCount()
        std::wstring field;                                            // as the dialog showed it
    };
    // The driver is built first so that its thread is already waiting when the relayed click opens
    // the dialog; the hook call on this thread returns only once the dialog has ended, and Finish
    // then gives the driver's problems, empty when all went as planned.
    Answer ClickAndType(HWND window, const std::wstring& typed,
                        const std::function<void()>& beforeEnter = {}, UINT key = VK_RETURN) {
        Answer answer;
        DialogDriver driver([&](DialogDriver& d) {
            HWND dialog = d.WaitForDialog();
            // Taken on the driver's thread as soon as the dialog is found, so shown - clicked
            // covers reading the title and creating the dialog.
            answer.shown = GetTickCount();
            answer.field = d.View(dialog).text;
            d.Type(dialog, typed);
            // Runs between typing and the key, so a test can make the target busy just before its
            // title is sent.
            if (beforeEnter) beforeEnter();
            answer.enterPressed = GetTickCount();
            d.Press(dialog, key);
            d.WaitClosed(dialog);
        });
        // Taken just before the relay, the start of every interval measured here.
        answer.clicked = GetTickCount();
        plugin.WindowsHook(HMouseActionMessage(), WM_NCMBUTTONDOWN,
                           reinterpret_cast<HostLParam>(window));
        // The relay returns only after the dialog closes and the title has been sent or skipped,
        // so returned - enterPressed measures how long setting the title held the host.
        answer.returned = GetTickCount();
        answer.problems = driver.Finish();
        return answer;
    }

    // Exactly two calls, in this order: this thread attached to otherThread, then detached from
    // it. When the target is this thread's own window, the caller passes GetCurrentThreadId() as
    // otherThread.
    void ExpectAttachedAndDetached(DWORD otherThread) {
        const DWORD self = GetCurrentThreadId();
        EXPECT_EQ(record.attachCalls,
                  (std::vector<AttachCall>{{self, otherThread, TRUE}, {self, otherThread, FALSE}}));
    }

    std::unique_ptr<HostWindow> window_;
};

TEST_F(DialogTest, CommandOneShowsTheForegroundTitleAndOkRenamesTheWindow) {
    HWND target = ForegroundWindow(L"Old title");
    ASSERT_EQ(GetForegroundWindow(), target);
    DialogView view;
    DialogDriver driver([&](DialogDriver& d) {
        HWND dialog = d.WaitForDialog();
        view = d.View(dialog);
        d.Type(dialog, L"New title");  // replaces the selected text
        d.Press(dialog, VK_RETURN);
        d.WaitClosed(dialog);
    });
    EXPECT_EQ(plugin.Execute(1, 0), ExpectedTrue);
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});

    EXPECT_EQ(view.caption, L"Nupero for TTBase");
    EXPECT_EQ(view.prompt, Prompt);
    EXPECT_TRUE(view.promptUnderlinesT);
    EXPECT_EQ(view.text, L"Old title");
    EXPECT_EQ(view.selectionStart, 0u);
    // The whole title is selected: "Old title" is 9 units long, so the selection runs 0 to 9, and
    // typing replaces it rather than adding to it.
    EXPECT_EQ(view.selectionEnd, 9u);
    EXPECT_TRUE(view.fieldHasFocus);
    EXPECT_TRUE(view.okIsDefault);
    EXPECT_EQ(view.okText, L"OK");
    EXPECT_EQ(view.cancelText, CancelCaption);
    EXPECT_EQ(WindowText(target), L"New title");
    // The foreground window belongs to this thread, so the attach and detach both name this thread
    // as the other.
    ExpectAttachedAndDetached(GetCurrentThreadId());
}

TEST_F(DialogTest, DialogIsCentredOnTheWorkArea) {
    ForegroundWindow(L"Centre");
    RECT frame = {};
    DialogDriver driver([&](DialogDriver& d) {
        HWND dialog = d.WaitForDialog();
        frame = d.View(dialog).frame;
        d.Press(dialog, VK_ESCAPE);
        d.WaitClosed(dialog);
    });
    plugin.Execute(1, 0);
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // A tolerance of 1 allows for halving with integer division: left 100 and right 301 give 200,
    // where the true middle is 200.5.
    EXPECT_NEAR((frame.left + frame.right) / 2, (work.left + work.right) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, (work.top + work.bottom) / 2, 1);
}

// The host is not DPI-aware; the dialog runs per-monitor aware, so that a
// screen above 100 % draws it sharp rather than stretched, and the thread
// gets its own awareness back.
TEST_F(DialogTest, TheDialogRunsPerMonitorAwareAndTheThreadGetsItsAwarenessBack) {
    HWND host = ForegroundWindow(L"Host");
    const DPI_AWARENESS_CONTEXT before = GetThreadDpiAwarenessContext();
    // Read before the dialog and compared after it, so that the dialog's awareness never becomes
    // the host window's.
    const DPI_AWARENESS hostAwareness =
        GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(host));
    DPI_AWARENESS dialogAwareness = DPI_AWARENESS_INVALID;
    DialogDriver driver([&](DialogDriver& d) {
        HWND dialog = d.WaitForDialog();
        dialogAwareness = GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(dialog));
        d.Press(dialog, VK_ESCAPE);
        d.WaitClosed(dialog);
    });
    plugin.Execute(1, 0);
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    EXPECT_EQ(dialogAwareness, DPI_AWARENESS_PER_MONITOR_AWARE);
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(host)),
              hostAwareness);
    // The thread's own awareness, not only the window's, must be back once the call returns.
    EXPECT_TRUE(AreDpiAwarenessContextsEqual(GetThreadDpiAwarenessContext(), before));
}

TEST_F(DialogTest, TheJapaneseTextHasGlyphsInTheDialogsFont) {
    // On a prefix whose dialog font is not linked to a Japanese font, the
    // prompt and the Cancel button would show boxes.
    size_t boxes = 0;
    DialogDriver driver([&](DialogDriver& d) {
        HWND dialog = d.WaitForDialog();
        // The prompt is taken as the dialog's first Static child, since FindWindowExW with no
        // earlier child returns the first match; the count is the sum over the prompt and the
        // Cancel button.
        boxes = CharactersDrawnAsBoxes(FindWindowExW(dialog, nullptr, L"Static", nullptr), Prompt) +
                CharactersDrawnAsBoxes(GetDlgItem(dialog, IDCANCEL), CancelCaption);
        d.Press(dialog, VK_ESCAPE);
        d.WaitClosed(dialog);
    });
    plugin.Execute(1, 0);
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    EXPECT_EQ(boxes, 0u) << "characters of the prompt and button drawn as boxes";
}

enum class Dismissal { CancelButton, Escape, CloseBox };

class DialogDismissalTest : public DialogTest, public ::testing::WithParamInterface<Dismissal> {};

// Text is typed before each dismissal, so a title left unchanged proves that the typed text was
// thrown away and not merely never entered.
TEST_P(DialogDismissalTest, LeavesTheTitleAndStillDetaches) {
    HWND target = ForegroundWindow(L"Keep me");
    DialogDriver driver([&](DialogDriver& d) {
        HWND dialog = d.WaitForDialog();
        d.Type(dialog, L"Discarded");
        switch (GetParam()) {
        case Dismissal::CancelButton: d.Click(dialog, IDCANCEL); break;
        case Dismissal::Escape: d.Press(dialog, VK_ESCAPE); break;
        case Dismissal::CloseBox: d.CloseBox(dialog); break;
        }
        d.WaitClosed(dialog);
    });
    // Execute answers true for a cancelled dialog as well as a confirmed one.
    EXPECT_EQ(plugin.Execute(1, 0), ExpectedTrue) << "true whatever the outcome";
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    EXPECT_EQ(WindowText(target), L"Keep me");
    // No title call at all, not even one restoring the old title.
    EXPECT_TRUE(record.setTitleCalls.empty());
    ExpectAttachedAndDetached(GetCurrentThreadId());
}

INSTANTIATE_TEST_SUITE_P(Ways, DialogDismissalTest,
                         ::testing::Values(Dismissal::CancelButton, Dismissal::Escape,
                                           Dismissal::CloseBox));

// Runs command 1 on `title` and confirms with OK after `edit`; returns the
// title the window ends with.
struct TitleCase {
    std::wstring title;
    // The field's text when the dialog opens; it differs from title where the read cut it short.
    std::wstring shown;     // what the field holds when it opens
    // Each character is typed in turn; "\b" is a backspace, which deletes the selected text.
    std::wstring typed;     // keystrokes before OK (empty: none)
    std::wstring expected;  // the title after OK
};

class TitleRoundTripTest : public DialogTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleRoundTripTest, ConfirmedTitleIsExact) {
    const TitleCase& c = GetParam();
    HWND target = ForegroundWindow(c.title);
    std::wstring shown;
    DialogDriver driver([&](DialogDriver& d) {
        HWND dialog = d.WaitForDialog();
        shown = d.View(dialog).text;
        if (!c.typed.empty()) d.Type(dialog, c.typed);
        // OK is clicked rather than Enter pressed, so the button's own path is what is tested.
        d.Click(dialog, IDOK);
        d.WaitClosed(dialog);
    });
    plugin.Execute(1, 0);
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(WindowText(target), c.expected);
    // OK sets the title even when it is unchanged.
    ASSERT_EQ(record.setTitleCalls.size(), 1u);
    // .first is the window the title was sent to; it must be the target itself.
    EXPECT_EQ(record.setTitleCalls[0].first, target);
}

// The note is outside the Basic Multilingual Plane, so in UTF-16 it takes a surrogate pair, two
// units of the string's length.
const std::wstring Mixed = L"Caf\u00E9 \U0001F3B5 \u30C6\u30B9\u30C8";  // Café 🎵 テスト
const std::wstring Long300(300, L'a');
// What the field shows for Long300: a title is read to at most 254 units.
const std::wstring Cut254(254, L'a');
// A surrogate pair straddling the 254-unit cut loses both halves.
const std::wstring Straddling = std::wstring(253, L'b') + L"\U0001F3B5" + L"tail";

// Rows in order: mixed scripts pass through unchanged; an unchanged title is still set; a
// backspace over the selection gives an empty title; 300 units are cut to 254; the straddling pair
// is dropped whole; typing 300 units into an empty field keeps 255, one more than a read gives;
// typing over the selected "x" leaves Mixed.
INSTANTIATE_TEST_SUITE_P(
    Titles, TitleRoundTripTest,
    ::testing::Values(TitleCase{Mixed, Mixed, L"", Mixed},
                      TitleCase{L"Unchanged", L"Unchanged", L"", L"Unchanged"},
                      TitleCase{L"To be emptied", L"To be emptied", L"\b", L""},
                      TitleCase{Long300, Cut254, L"", Cut254},
                      TitleCase{Straddling, std::wstring(253, L'b'), L"", std::wstring(253, L'b')},
                      TitleCase{L"", L"", std::wstring(300, L'z'), std::wstring(255, L'z')},
                      TitleCase{L"x", L"x", Mixed, Mixed}));

// The clicked window and the foreground differ: the dialog must take its title from the window the
// relay names, not from whatever is in front.
TEST_F(DialogTest, ClickOnAWindowNotInTheForegroundRetitlesTheClickedWindow) {
    HostWindow clicked(L"Clicked");
    WindowOnOtherThread foreground(L"Foreground elsewhere", true);
    ASSERT_EQ(GetForegroundWindow(), foreground.hwnd());
    DialogView view;
    DialogDriver driver([&](DialogDriver& d) {
        HWND dialog = d.WaitForDialog();
        view = d.View(dialog);
        d.Type(dialog, L"Renamed");
        d.Press(dialog, VK_RETURN);
        d.WaitClosed(dialog);
    });
    plugin.WindowsHook(HMouseActionMessage(), WM_NCMBUTTONDOWN,
                       reinterpret_cast<HostLParam>(clicked.hwnd()));
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    EXPECT_EQ(view.text, L"Clicked");
    EXPECT_EQ(WindowText(clicked.hwnd()), L"Renamed");
    EXPECT_EQ(WindowText(foreground.hwnd()), L"Foreground elsewhere");
    // The input is attached to the foreground window's thread, not to the clicked window's, which
    // is this thread.
    ExpectAttachedAndDetached(foreground.threadId());
}

// In the first file's scenario, MouseClickType=1 turned on the double click: a single middle click
// must then open nothing.
TEST_F(DialogTest, DoubleClickSettingOpensOnTheDoubleClickOnly) {
    InitWithSettings("[OPTION]\nMouseClickType=1\n");
    HostWindow clicked(L"Double");
    DialogDriver driver([&](DialogDriver& d) {
        HWND dialog = d.WaitForDialog();
        d.Type(dialog, L"Doubled");
        d.Press(dialog, VK_RETURN);
        d.WaitClosed(dialog);
    });
    const DWORD hwnd = reinterpret_cast<HostLParam>(clicked.hwnd());
    plugin.WindowsHook(HMouseActionMessage(), WM_NCMBUTTONDOWN, hwnd);  // ignored
    // Checked before the double click, so the single click requested no dialog at all.
    EXPECT_EQ(record.dialogsRequested, 0);
    plugin.WindowsHook(HMouseActionMessage(), WM_NCMBUTTONDBLCLK, hwnd);
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    EXPECT_EQ(WindowText(clicked.hwnd()), L"Doubled");
}

// A relay parameter that names no window still opens the dialog, with an empty field, and OK
// passes the same value on to the title call.
TEST_F(DialogTest, ParameterThatIsNoWindowStillOpensAnEmptyDialog) {
    std::wstring shown = L"unset";
    DialogDriver driver([&](DialogDriver& d) {
        HWND dialog = d.WaitForDialog();
        shown = d.View(dialog).text;
        d.Type(dialog, L"Nowhere");
        d.Press(dialog, VK_RETURN);
        d.WaitClosed(dialog);
    });
    plugin.WindowsHook(HMouseActionMessage(), WM_NCMBUTTONDOWN, 0x0BADF00D);
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    EXPECT_EQ(shown, L"");
    ASSERT_EQ(record.setTitleCalls.size(), 1u) << "OK still tries to set the title";
    EXPECT_EQ(record.setTitleCalls[0].first, reinterpret_cast<HWND>(0x0BADF00D));
}

// Only the dialog's own OK renames: a dialog ended by another hand, even
// with IDOK as its result, is a cancel.
enum class OtherHand { EndDialogWithOk, DestroyWindow };

class DialogEndedElsewhereTest : public DialogTest,
                                 public ::testing::WithParamInterface<OtherHand> {};

// EndDialog and DestroyWindow are run through host.Post because the dialog belongs to this thread,
// which is inside the dialog's modal loop and runs the posted work there; the driver's thread only
// waits.
TEST_P(DialogEndedElsewhereTest, LeavesTheTitle) {
    HWND target = ForegroundWindow(L"Keep me");
    HostWindow host(L"Host");
    DialogDriver driver([&](DialogDriver& d) {
        HWND dialog = d.WaitForDialog();
        d.Type(dialog, L"Not confirmed");
        host.Post([&] {
            if (GetParam() == OtherHand::EndDialogWithOk) {
                EndDialog(dialog, IDOK);
            } else {
                DestroyWindow(dialog);
            }
        });
        d.WaitClosed(dialog);
    });
    EXPECT_EQ(plugin.Execute(1, 0), ExpectedTrue);
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    EXPECT_EQ(WindowText(target), L"Keep me");
    EXPECT_TRUE(record.setTitleCalls.empty());
    // An abnormal end must still give the host its window back enabled.
    EXPECT_TRUE(IsWindowEnabled(host.hwnd()));
    ExpectAttachedAndDetached(GetCurrentThreadId());
}

INSTANTIATE_TEST_SUITE_P(Ways, DialogEndedElsewhereTest,
                         ::testing::Values(OtherHand::EndDialogWithOk, OtherHand::DestroyWindow));

TEST_F(DialogTest, DialogThatCannotBeCreatedStillDetaches) {
    HWND target = ForegroundWindow(L"Untouched");
    // With fakeDialog set, the recorder answers the dialog request itself with fakeDialogResult,
    // so no window opens and no driver is needed.
    record.fakeDialog = true;
    record.fakeDialogResult = -1;  // what DialogBoxParam returns when creation fails
    EXPECT_EQ(plugin.Execute(1, 0), ExpectedTrue);
    // One request counts that the plugin did ask for the dialog before the failure came back.
    EXPECT_EQ(record.dialogsRequested, 1);
    EXPECT_EQ(WindowText(target), L"Untouched");
    EXPECT_TRUE(record.setTitleCalls.empty());
    ExpectAttachedAndDetached(GetCurrentThreadId());
}

TEST_F(DialogTest, CallsWhileADialogIsOpenRunNestedInsideIt) {
    HostWindow first(L"First");
    HostWindow second(L"Second");
    const UINT hmouse = HMouseActionMessage();
    DialogDriver driver([&](DialogDriver& d) {
        HWND outer = d.WaitForDialog(1);
        // The host relays another click while the first dialog is open.
        first.Post([&] {
            // Posted to this thread's window, so the second relay runs inside the outer dialog's
            // modal loop, as a host's relay would.
            plugin.WindowsHook(hmouse, WM_NCMBUTTONDOWN,
                               reinterpret_cast<HostLParam>(second.hwnd()));
        });
        HWND inner = d.WaitForDialog(2);
        if (inner == outer) d.Problem("no second dialog");
        d.Type(inner, L"Second renamed");
        d.Press(inner, VK_RETURN);
        d.WaitClosed(inner);
        // Switching off does not stop the open dialog from completing.
        first.Send([&] { plugin.Execute(0, 0); });
        d.Type(outer, L"First renamed");
        d.Click(outer, IDOK);
        d.WaitClosed(outer);
    });
    plugin.WindowsHook(hmouse, WM_NCMBUTTONDOWN, reinterpret_cast<HostLParam>(first.hwnd()));
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    EXPECT_EQ(WindowText(first.hwnd()), L"First renamed");
    EXPECT_EQ(WindowText(second.hwnd()), L"Second renamed");
    // Flags 0 are the menu's mark when off: the switch-off inside the dialog stays in force after
    // both dialogs end.
    EXPECT_EQ(LastMenuFlags(), 0);
    // Two attaches then two detaches: the inner dialog's pair is nested inside the outer's, not
    // interleaved with it.
    ASSERT_EQ(record.attachCalls.size(), 4u);
    EXPECT_TRUE(record.attachCalls[0].attach && record.attachCalls[1].attach);
    EXPECT_FALSE(record.attachCalls[2].attach || record.attachCalls[3].attach);
}

// A program that stops responding must never hold the host's thread.

TEST_F(DialogTest, TitlesAreSetWithABoundedWaitThatSkipsAHungProgram) {
    HostWindow target(L"Bounded");
    EXPECT_EQ(ClickAndType(target.hwnd(), L"Set").problems, std::vector<std::string>{});
    EXPECT_EQ(WindowText(target.hwnd()), L"Set") << "a window of this thread is set at once";
    ASSERT_EQ(record.boundedSends.size(), 1u);
    // The title is sent with SendMessageTimeout, skipping a hung window, and a wait of 1 to 2
    // seconds.
    EXPECT_TRUE(record.boundedSends[0].flags & SMTO_ABORTIFHUNG);
    EXPECT_GE(record.boundedSends[0].timeoutMs, 1000u);
    EXPECT_LE(record.boundedSends[0].timeoutMs, 2000u);
}

TEST_F(DialogTest, AProgramThatStoppedRespondingNeverHoldsTheHost) {
    WindowOnOtherThread frozen(L"Frozen");
    // The thread stops reading its messages for 7 s, longer than the 5 s Windows takes to call a
    // window hung, and WaitUntilHung waits until it does.
    frozen.StopReading(7000);
    ASSERT_TRUE(WaitUntilHung(frozen.hwnd()));

    const Answer answer = ClickAndType(frozen.hwnd(), L"Never set");
    EXPECT_EQ(answer.problems, std::vector<std::string>{});
    // Both waits are bounded at 3 s, well under the 7 s freeze, so a reading or sending that
    // waited on the program would fail here.
    EXPECT_LE(answer.shown - answer.clicked, 3000u)
        << "reading the title waited for the frozen program";
    EXPECT_LE(answer.returned - answer.enterPressed, 3000u)
        << "setting the title waited for the frozen program";

    // Waited for so that a title sent late would have arrived before the check.
    frozen.WaitAnswering();
    EXPECT_EQ(WindowText(frozen.hwnd()), L"Frozen")
        << "a program that does not respond keeps its title";

    // Afterwards the plugin renames another window as usual.
    HostWindow other(L"Other");
    EXPECT_EQ(ClickAndType(other.hwnd(), L"Renamed after").problems, std::vector<std::string>{});
    EXPECT_EQ(WindowText(other.hwnd()), L"Renamed after");
}

TEST_F(DialogTest, AProgramBusyForAMomentStillGetsItsTitle) {
    WindowOnOtherThread busy(L"Busy");
    const Answer answer =
        ClickAndType(busy.hwnd(), L"Worth the wait", [&] { busy.StopReading(1000); });
    EXPECT_EQ(answer.problems, std::vector<std::string>{});
    EXPECT_EQ(WindowText(busy.hwnd()), L"Worth the wait");
    // At least 500 ms shows that the program really was still busy when the title was sent.
    EXPECT_GE(answer.returned - answer.enterPressed, 500u)
        << "the program was busy when its title was sent";
}

TEST_F(DialogTest, NoInputAttachmentToAForegroundProgramThatStoppedResponding) {
    HostWindow clicked(L"Clicked while frozen");
    WindowOnOtherThread foreground(L"Frozen foreground", true);
    ASSERT_EQ(GetForegroundWindow(), foreground.hwnd());
    foreground.StopReading(7000);
    ASSERT_TRUE(WaitUntilHung(foreground.hwnd()));

    EXPECT_EQ(ClickAndType(clicked.hwnd(), L"Renamed anyway").problems, std::vector<std::string>{});
    // Hung to Windows, the foreground thread gets no attach call at all, neither attach nor
    // detach.
    EXPECT_TRUE(record.attachCalls.empty());
    EXPECT_EQ(WindowText(clicked.hwnd()), L"Renamed anyway");
}

// A program that froze a moment ago is not yet hung to Windows (that takes
// 5 s); joining its input would hold the dialog until it answers. Frozen for
// 2.5 s, clicked 1 s in.
enum class FrozenIn { AnotherProgram, AnotherThreadOfTheHost };

class JustFrozenForegroundTest : public DialogTest,
                                 public ::testing::WithParamInterface<FrozenIn> {};

// Frozen for 2500 ms, then 1000 ms of sleep: the window is not yet hung, so only the plugin's own
// bounds keep the dialog from waiting on it.
TEST_P(JustFrozenForegroundTest, DoesNotHoldTheDialogOrTheHost) {
    HostWindow clicked(L"Clicked");
    std::unique_ptr<WindowInOtherProgram> program;
    std::unique_ptr<WindowOnOtherThread> thread;
    HWND foreground;
    DWORD foregroundThread;
    std::function<void(DWORD)> stopReading;
    if (GetParam() == FrozenIn::AnotherProgram) {
        program = std::make_unique<WindowInOtherProgram>(L"Frozen program");
        foreground = program->hwnd();
        foregroundThread = program->threadId();
        stopReading = [&](DWORD ms) { program->StopReading(ms); };
    } else {
        thread = std::make_unique<WindowOnOtherThread>(L"Frozen thread", true);
        foreground = thread->hwnd();
        foregroundThread = thread->threadId();
        stopReading = [&](DWORD ms) { thread->StopReading(ms); };
    }
    ASSERT_EQ(GetForegroundWindow(), foreground);
    stopReading(2500);
    Sleep(1000);
    ASSERT_FALSE(IsHungAppWindow(foreground)) << "not yet hung to Windows";

    // Nothing is typed and Escape cancels: only the timings and the attach calls matter here.
    const Answer answer = ClickAndType(clicked.hwnd(), L"", {}, VK_ESCAPE);
    std::printf("dialog shown %lu ms after the click\n", answer.shown - answer.clicked);
    EXPECT_EQ(answer.problems, std::vector<std::string>{});
    // 1000 ms while 1500 ms of freeze remain: a dialog that waited for the program could not pass.
    EXPECT_LE(answer.shown - answer.clicked, 1000u) << "the dialog waited for the frozen program";
    EXPECT_LE(answer.returned - answer.enterPressed, 2000u) << "the host waited after the cancel";
    // Attaches to other threads are allowed; only the frozen thread must never be joined.
    for (const AttachCall& call : record.attachCalls) EXPECT_NE(call.otherThread, foregroundThread);
    EXPECT_EQ(WindowText(clicked.hwnd()), L"Clicked");
}

INSTANTIATE_TEST_SUITE_P(Where, JustFrozenForegroundTest,
                         ::testing::Values(FrozenIn::AnotherProgram,
                                           FrozenIn::AnotherThreadOfTheHost),
                         [](const auto& info) {
                             // Names the parameters in the test output.
                             return info.param == FrozenIn::AnotherProgram
                                        ? "AnotherProgram"
                                        : "AnotherThreadOfTheHost";
                         });

TEST_F(DialogTest, AFrozenWindowOfTheHostsProcessShowsItsExactTitleAtOnce) {
    const std::wstring title = L"Frozen \u30C6\u30B9\u30C8 caf\u00E9 \U0001F600";
    WindowOnOtherThread frozen(title.c_str());
    ForegroundWindow(L"The host in front");
    // The host window is in front and the frozen thread stops reading for 1500 ms; a title asked
    // of that thread by a message could not arrive within the 1000 ms checked below.
    frozen.StopReading(1500);

    const Answer answer = ClickAndType(frozen.hwnd(), L"", {}, VK_ESCAPE);
    EXPECT_EQ(answer.problems, std::vector<std::string>{});
    // The exact title, including the pair outside the Basic Multilingual Plane, with nothing cut
    // or lost.
    EXPECT_EQ(answer.field, title);
    EXPECT_LE(answer.shown - answer.clicked, 1000u) << "the title was asked of the frozen thread";
}

// The dialog is modal to the host: its other windows are disabled while it is
// open and given back, exactly, on every way out.

enum class Ending { Ok, CancelButton, Escape, CloseBox, CannotBeCreated };

class ModalDialogTest : public DialogTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(ModalDialogTest, DisablesTheHostsWindowsAndGivesExactlyThoseBack) {
    HostWindow host(L"Host");
    HostWindow disabledBefore(L"Disabled before");
    EnableWindow(disabledBefore.hwnd(), FALSE);
    // -1 means "never looked", so a run in which the look never happens fails the check against 0
    // below.
    int hostEnabledDuring = -1;
    auto lookAtTheHost = [&] { hostEnabledDuring = IsWindowEnabled(host.hwnd()) ? 1 : 0; };

    std::unique_ptr<DialogDriver> driver;
    if (GetParam() == Ending::CannotBeCreated) {
        record.fakeDialog = true;
        record.fakeDialogResult = -1;
        // With no window to wait for, the look happens when the recorder is asked for the dialog,
        // the moment the host is disabled.
        record.onDialog = lookAtTheHost;
    } else {
        driver = std::make_unique<DialogDriver>([&](DialogDriver& d) {
            HWND dialog = d.WaitForDialog();
            lookAtTheHost();
            if (IsWindowEnabled(disabledBefore.hwnd()))
                d.Problem("enabled a window disabled before");
            switch (GetParam()) {
            case Ending::Ok: d.Click(dialog, IDOK); break;
            case Ending::CancelButton: d.Click(dialog, IDCANCEL); break;
            case Ending::Escape: d.Press(dialog, VK_ESCAPE); break;
            // Only CloseBox reaches the default: CannotBeCreated builds no driver.
            default: d.CloseBox(dialog); break;
            }
            d.WaitClosed(dialog);
        });
    }
    EXPECT_EQ(plugin.Execute(1, 0), ExpectedTrue);
    if (driver) {
        EXPECT_EQ(driver->Finish(), std::vector<std::string>{});
    }
    EXPECT_EQ(hostEnabledDuring, 0) << "the host stayed usable under the dialog";
    EXPECT_TRUE(IsWindowEnabled(host.hwnd()));
    // A window disabled before the dialog stays disabled: only what the dialog disabled is given
    // back.
    EXPECT_FALSE(IsWindowEnabled(disabledBefore.hwnd()));
}

INSTANTIATE_TEST_SUITE_P(Endings, ModalDialogTest,
                         ::testing::Values(Ending::Ok, Ending::CancelButton, Ending::Escape,
                                           Ending::CloseBox, Ending::CannotBeCreated));

TEST_F(DialogTest, ANestedDialogDisablesTheOneBelowAndGivesItBack) {
    HostWindow host(L"Host");
    HostWindow first(L"First");
    HostWindow second(L"Second");
    const UINT hmouse = HMouseActionMessage();
    bool outerEnabledUnderInner = true, hostEnabledUnderInner = true, outerEnabledAfter = false;
    DialogDriver driver([&](DialogDriver& d) {
        HWND outer = d.WaitForDialog(1);
        // Posted to this thread's window, so the second relay runs inside the outer dialog's modal
        // loop and opens the inner dialog on top of it.
        host.Post([&] {
            plugin.WindowsHook(hmouse, WM_NCMBUTTONDOWN,
                               reinterpret_cast<HostLParam>(second.hwnd()));
        });
        HWND inner = d.WaitForDialog(2);
        // Compared with FALSE so that the BOOL becomes a plain true or false.
        outerEnabledUnderInner = IsWindowEnabled(outer) != FALSE;
        hostEnabledUnderInner = IsWindowEnabled(host.hwnd()) != FALSE;
        d.Click(inner, IDOK);
        d.WaitClosed(inner);
        // Read after the inner dialog is gone: the outer one must be usable again before it is
        // answered.
        outerEnabledAfter = IsWindowEnabled(outer) != FALSE;
        d.Type(outer, L"First renamed");
        d.Press(outer, VK_RETURN);
        d.WaitClosed(outer);
    });
    plugin.WindowsHook(hmouse, WM_NCMBUTTONDOWN, reinterpret_cast<HostLParam>(first.hwnd()));
    EXPECT_EQ(driver.Finish(), std::vector<std::string>{});
    EXPECT_FALSE(outerEnabledUnderInner);
    EXPECT_FALSE(hostEnabledUnderInner);
    EXPECT_TRUE(outerEnabledAfter);
    EXPECT_EQ(WindowText(first.hwnd()), L"First renamed") << "the dialog below works again";
    EXPECT_TRUE(IsWindowEnabled(host.hwnd()));
}

}  // namespace
