#include "../../main/KeptNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using keeper::KeptNames;
using keeper::WindowIdentity;

WindowIdentity Window(std::uintptr_t handle, std::uint32_t thread = 10) {
    return {handle, thread, 20};
}

// What a release gives back, the window showing `titleNow`.
std::wstring Own(KeptNames& names, const WindowIdentity& id, const wchar_t* titleNow) {
    wchar_t own[keeper::NameUnits];
    return names.Release(id, titleNow, own) ? own : L"(not kept)";
}

// The system as a round sees it: titles that programs set, windows that go,
// sends that take time.
struct FakeSystem {
    std::map<std::uintptr_t, std::wstring> titles;
    std::map<std::uintptr_t, WindowIdentity> owners;
    std::map<std::uintptr_t, unsigned> sendCostMs;           // what answering takes
    std::vector<std::pair<std::uintptr_t, unsigned>> sends;  // window, timeout
    std::function<void()> duringSend;
    unsigned elapsedMs = 0;

    void Show(const WindowIdentity& id, const std::wstring& title) {
        owners[id.window] = id;
        titles[id.window] = title;
    }
    void ReadTitle(const WindowIdentity& id, wchar_t* out, int count) const {
        const std::wstring t = titles.count(id.window) ? titles.at(id.window) : L"";
        const std::size_t n = std::min<std::size_t>(t.size(), count - 1);
        t.copy(out, n);
        out[n] = L'\0';
    }
    bool StillOwned(const WindowIdentity& id) const {
        return owners.count(id.window) && owners.at(id.window) == id;
    }
    unsigned ElapsedMs() const { return elapsedMs; }
    void Send(const WindowIdentity& id, const wchar_t* name, unsigned timeoutMs) {
        sends.emplace_back(id.window, timeoutMs);
        const unsigned cost = sendCostMs.count(id.window) ? sendCostMs.at(id.window) : 0;
        elapsedMs += std::min(cost, timeoutMs);
        if (cost <= timeoutMs) titles[id.window] = name;
        if (duringSend) duringSend();
    }
};

// Windows 1 to `count`, each showing "Own" and kept as "Name".
void KeepWindows(KeptNames& names, FakeSystem& system, int count) {
    for (int i = 1; i <= count; ++i) {
        system.Show(Window(i), L"Own");
        names.Keep(Window(i), L"Name", L"Own");
    }
}

TEST(KeptNames, AKeptWindowKeepsItsPlaceAndItsOwnTitleWhenRenamedAgain) {
    KeptNames names;
    names.Keep(Window(1), L"Mail", L"Inbox - Browser");
    names.Keep(Window(2), L"Build", L"bash");
    names.Keep(Window(1), L"Post", L"Mail");  // renamed while it shows its name
    ASSERT_EQ(names.Count(), 2);
    EXPECT_STREQ(names.At(0).name, L"Post");
    EXPECT_EQ(Own(names, Window(1), L"Post"), L"Inbox - Browser");
    EXPECT_EQ(Own(names, Window(1), L"Post"), L"(not kept)");
    EXPECT_EQ(names.Count(), 1);
}

// A program's title not yet seen by a round is its newest own title all the
// same, at a rename and at the release.
TEST(KeptNames, TheTitleShownAtARenameOrReleaseIsTheProgramsNewestUnlessItIsTheName) {
    KeptNames names;
    names.Keep(Window(1), L"Mail", L"Inbox (1)");
    names.Keep(Window(1), L"Post", L"Inbox (2)");
    EXPECT_EQ(Own(names, Window(1), L"Post"), L"Inbox (2)");
    names.Keep(Window(1), L"Mail", L"Inbox (3)");
    EXPECT_EQ(Own(names, Window(1), L"Inbox (4)"), L"Inbox (4)");
}

TEST(KeptNames, TheWindowKeptLongestIsReleasedFirstWhenTheTableIsFull) {
    KeptNames names;
    for (int i = 1; i <= keeper::MaxKept; ++i) names.Keep(Window(i), L"Name", L"Own");
    names.Keep(Window(1), L"Renamed", L"Own");  // no new place: nothing released
    EXPECT_EQ(names.Count(), keeper::MaxKept);
    names.Keep(Window(100), L"Newest", L"Own");
    EXPECT_EQ(names.Count(), keeper::MaxKept);
    EXPECT_EQ(names.Find(Window(1)), nullptr);
    EXPECT_NE(names.Find(Window(2)), nullptr);
    EXPECT_NE(names.Find(Window(100)), nullptr);
    names.Keep(Window(101), L"Newer", L"Own");
    EXPECT_EQ(names.Find(Window(2)), nullptr);
}

TEST(KeptNames, AHandleValueOwnedByAnotherThreadIsAnotherWindow) {
    KeptNames names;
    names.Keep(Window(7, 10), L"Name", L"Old program's");
    EXPECT_EQ(names.Find(Window(7, 11)), nullptr);
    EXPECT_EQ(names.Count(), 0) << "the window that had the handle is gone";
    names.Keep(Window(7, 10), L"Name", L"Old program's");
    names.Keep(Window(7, 12), L"Other", L"New program's");
    EXPECT_EQ(names.Count(), 1);
    EXPECT_EQ(Own(names, Window(7, 12), L"Other"), L"New program's");
}

TEST(KeptNames, TitlesAreCutToANameAndNeverInsideASurrogatePair) {
    const std::wstring longTitle(300, L'a');
    const std::wstring pairAtCut = std::wstring(254, L'a') + L"\xD83D\xDE00";
    const struct {
        std::wstring title, kept;
    } cases[] = {
        {L"", L""},
        {longTitle, std::wstring(255, L'a')},
        {pairAtCut, std::wstring(254, L'a')},
        {std::wstring(253, L'a') + L"\xD83D\xDE00", std::wstring(253, L'a') + L"\xD83D\xDE00"},
    };
    for (const auto& c : cases) {
        wchar_t to[keeper::NameUnits];
        keeper::CopyTitle(to, c.title.c_str());
        EXPECT_EQ(std::wstring(to), c.kept) << c.title.size();
    }
}

TEST(KeptNamesRound, OnlyWindowsThatLostTheirNameAreSentItAndTheirTitleIsNotedAsTheirOwn) {
    KeptNames names;
    FakeSystem system;
    system.Show(Window(1), L"Quiet");
    system.Show(Window(2), L"Retitled by its program");
    names.Keep(Window(1), L"Quiet", L"Before 1");
    names.Keep(Window(2), L"Mine", L"Before 2");
    names.Round(system, 50);
    ASSERT_EQ(system.sends.size(), 1u);
    EXPECT_EQ(system.sends[0], std::make_pair(std::uintptr_t{2}, 50u));
    EXPECT_EQ(system.titles[2], L"Mine");
    // Its name back: the next round sends nothing, not even for its own change.
    names.Round(system, 50);
    EXPECT_EQ(system.sends.size(), 1u);
    EXPECT_EQ(Own(names, Window(2), L"Mine"), L"Retitled by its program");
    EXPECT_EQ(Own(names, Window(1), L"Quiet"), L"Before 1");
}

TEST(KeptNamesRound, AWindowGoneOrOwnedAnewIsForgottenAndTheRestStillServed) {
    KeptNames names;
    FakeSystem system;
    KeepWindows(names, system, 4);
    system.owners.erase(2);            // destroyed
    system.owners[3] = Window(3, 99);  // the handle value now another thread's
    names.Round(system, 50);
    EXPECT_EQ(names.Count(), 2);
    EXPECT_EQ(system.titles[1], L"Name");
    EXPECT_EQ(system.titles[3], L"Own") << "another window's title was changed";
    EXPECT_EQ(system.titles[4], L"Name");
}

TEST(KeptNamesRound, ARoundWaitsNoLongerThanItsBudgetAndTheNextStartsWhereItStopped) {
    KeptNames names;
    FakeSystem system;
    KeepWindows(names, system, 4);
    system.sendCostMs[1] = 1000;  // does not answer
    names.Round(system, 50);
    ASSERT_EQ(system.sends.size(), 1u) << "no budget left after the first";
    EXPECT_EQ(system.sends[0].second, 50u);
    system.elapsedMs = 20;
    names.Round(system, 50);
    ASSERT_EQ(system.sends.size(), 5u);
    // Window 2 first, with what was left; then 3, 4 and 1 again.
    EXPECT_EQ(system.sends[1], std::make_pair(std::uintptr_t{2}, 30u));
    EXPECT_EQ(system.sends[4].first, 1u);
    EXPECT_EQ(system.titles[2], L"Name");
    EXPECT_EQ(system.titles[4], L"Name");
}

TEST(KeptNamesRound, ARoundEndsWhenASendChangedTheTable) {
    KeptNames names;
    FakeSystem system;
    KeepWindows(names, system, 3);
    system.duringSend = [&] { names.ReleaseAll(); };
    names.Round(system, 50);
    EXPECT_EQ(system.sends.size(), 1u);
    EXPECT_EQ(names.Count(), 0);
}

}  // namespace
