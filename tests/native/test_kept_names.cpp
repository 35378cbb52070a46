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
    // The clock moves a round's period at each look, unless a test holds it.
    unsigned nowMs = 0;
    unsigned msPerLook = 250;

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
    unsigned NowMs() { return nowMs += msPerLook; }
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

TEST(KeptNames, TheUsersNamesWinOverTheRulesForAPlace) {
    KeptNames names;
    // The oldest is the user's, then the rules' and the user's in turn.
    for (int i = 1; i <= keeper::MaxKept; ++i) {
        if (i % 2 == 0) {
            ASSERT_NE(names.KeepByRule(Window(i), L"Rule", L"Own"), nullptr);
        } else {
            names.Keep(Window(i), L"Hand", L"Own");
        }
    }
    // Full: a rule's name takes no place, not even the oldest rule's.
    EXPECT_EQ(names.KeepByRule(Window(100), L"Rule", L"Own"), nullptr);
    EXPECT_EQ(names.Find(Window(100)), nullptr);
    EXPECT_NE(names.Find(Window(2)), nullptr);
    // A rule's name for a window it keeps already is no new place.
    EXPECT_NE(names.KeepByRule(Window(2), L"Other rule", L"Own"), nullptr);
    // The user's name pushes out the oldest of the rules', not the oldest.
    names.Keep(Window(101), L"Hand", L"Own");
    EXPECT_NE(names.Find(Window(1)), nullptr);
    EXPECT_EQ(names.Find(Window(2)), nullptr);
    EXPECT_TRUE(names.Find(Window(101)) && !names.Find(Window(101))->byRule);
    // The user renames a window a rule named: it is the user's from then on.
    names.Keep(Window(4), L"Mine", L"Own");
    EXPECT_FALSE(names.Find(Window(4))->byRule);
    EXPECT_EQ(std::wstring(names.Find(Window(4))->name), L"Mine");
    // With no rule's name left, the oldest of the user's goes, as always.
    for (int i = 200; names.Find(Window(64)) && i < 300; ++i) names.Keep(Window(i), L"H", L"O");
    for (int i = 0; i < names.Count(); ++i) EXPECT_FALSE(names.At(i).byRule);
    names.Keep(Window(400), L"Hand", L"Own");
    EXPECT_EQ(names.Find(Window(1)), nullptr);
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

// Names that follow their program's title: "%title%" stands for it.

std::wstring Shown(const wchar_t* name, const std::wstring& own) {
    wchar_t shown[keeper::NameUnits];
    keeper::ShowName(name, own.c_str(), shown);
    return shown;
}

TEST(NameShown, EachPlaceholderInAnyCaseStandsForTheOwnTitle) {
    const struct {
        const wchar_t* name;
        const wchar_t* own;
        const wchar_t* shown;
    } cases[] = {
        {L"[\u4ED5\u4E8B] %title%", L"Inbox - Mail", L"[\u4ED5\u4E8B] Inbox - Mail"},
        {L"%title% (prod)", L"~/src", L"~/src (prod)"},
        {L"<< %TITLE% >>", L"a", L"<< a >>"},
        {L"%Title% \u00B7 %title%", L"x", L"x \u00B7 x"},
        {L"Work", L"anything", L"Work"},
        {L"%title", L"x", L"%title"},  // no placeholder: as it stands
        {L"%%title%%", L"x", L"%x%"},
        {L"%title%", L"\xD83D\xDE00 emoji", L"\xD83D\xDE00 emoji"},
        // Nothing to show of the program's: trimmed, also of the full-width space.
        {L"[\u4ED5\u4E8B] %title%", L"", L"[\u4ED5\u4E8B]"},
        {L"\u3000 %title% | mine ", L" \t", L"| mine"},
        {L"%title%", L"", L""},
        // A name without a placeholder is never trimmed.
        {L" Work ", L"", L" Work "},
    };
    for (const auto& c : cases) EXPECT_EQ(Shown(c.name, c.own), c.shown) << c.name;
}

TEST(NameShown, OnlyTheProgramsPartIsCutAndNeverInsideASurrogatePair) {
    const std::wstring user(240, L'u');
    const std::wstring name = user + L"%title%";
    // 15 units of room: a pair straddling the cut is dropped whole.
    std::wstring own = std::wstring(14, L'o') + L"\xD83D\xDE00" + L"tail";
    EXPECT_EQ(Shown(name.c_str(), own), user + std::wstring(14, L'o'));
    own = std::wstring(13, L'o') + L"\xD83D\xDE00" + L"tail";
    EXPECT_EQ(Shown(name.c_str(), own), user + std::wstring(13, L'o') + L"\xD83D\xDE00");
    // Two placeholders share the room; the user's text stays whole.
    const std::wstring two = L"A%title%B%title%C" + std::wstring(200, L'u');
    const std::wstring shown = Shown(two.c_str(), std::wstring(300, L'x'));
    EXPECT_EQ(shown.size(), 255u);
    EXPECT_EQ(shown, L"A" + std::wstring(26, L'x') + L"B" + std::wstring(26, L'x') + L"C" +
                         std::wstring(200, L'u'));
    // The longest name the field takes still leaves each placeholder its room.
    const std::wstring longest = std::wstring(248, L'u') + L"%title%";
    EXPECT_EQ(Shown(longest.c_str(), L"program"), std::wstring(248, L'u') + L"program");
}

std::wstring OwnFrom(const std::wstring& seen, const std::wstring& shown, const std::wstring& own) {
    wchar_t out[keeper::NameUnits];
    keeper::OwnTitleFrom(seen.c_str(), shown.c_str(), own.c_str(), out);
    return out;
}

TEST(OwnTitleFrom, WhatAProgramBuiltOnOurTitleGoesBackToTheOwnTitleItWasMadeFrom) {
    // Our title "[W] doc - Editor", made from "doc - Editor".
    const std::wstring ours = L"[W] doc - Editor";
    const std::wstring own = L"doc - Editor";
    const struct {
        std::wstring seen, own;
    } cases[] = {
        {ours + L" *", own + L" *"},                     // appended
        {L"* " + ours, L"* " + own},                     // prepended
        {L"(" + ours + L")", L"(" + own + L")"},         // around
        {L"other.txt - Editor", L"other.txt - Editor"},  // replaced entirely
        {L"[W] notes", L"[W] notes"},                    // holds the user's text only
        {ours + L" | " + ours, own + L" | " + own},      // twice
        {L"[W] doc - Edit", L"[W] doc - Edit"},          // ours, cut: not ours
    };
    for (const auto& c : cases) EXPECT_EQ(OwnFrom(c.seen, ours, own), c.own) << c.seen;
    // An empty title of ours is in every title and in none.
    EXPECT_EQ(OwnFrom(L"abc", L"", L"x"), L"abc");
    // Cut to a name's length, never inside a surrogate pair.
    const std::wstring longOwn = std::wstring(254, L'a') + L"\xD83D\xDE00";
    EXPECT_EQ(OwnFrom(L"<" + ours + L">", ours, longOwn), L"<" + std::wstring(254, L'a'));
}

// Windows shown a name that holds the placeholder, as a round sees them.
class FollowingNames : public ::testing::Test {
protected:
    KeptNames names;
    FakeSystem system;
    const WindowIdentity w = Window(1);

    void Keep(const wchar_t* name) {
        system.titles[w.window] = names.Keep(w, name, system.titles[w.window].c_str()).shown;
    }
    // The program sets `title` (or builds its title on the one it shows), and
    // a round comes.
    std::wstring AfterRound(const std::wstring& title) {
        system.titles[w.window] = title;
        system.elapsedMs = 0;
        names.Round(system, 50);
        return system.titles[w.window];
    }
    std::wstring Now() { return system.titles[w.window]; }
};

TEST_F(FollowingNames, TheNameFollowsTheProgramAndItsTextNeverPilesUp) {
    system.Show(w, L"Inbox - Mail");
    Keep(L"[W] %title%");
    EXPECT_EQ(Now(), L"[W] Inbox - Mail");
    EXPECT_EQ(AfterRound(L"Inbox (2) - Mail"), L"[W] Inbox (2) - Mail");
    // An editor appending its mark, a program prepending one, text around.
    // What it sets is what the name shows with its new title: nothing is sent.
    const size_t sendsBefore = system.sends.size();
    for (int i = 0; i < 5; ++i) AfterRound(Now() + L" *");
    EXPECT_EQ(Now(), L"[W] Inbox (2) - Mail * * * * *");
    EXPECT_EQ(system.sends.size(), sendsBefore);
    EXPECT_EQ(AfterRound(L"> " + Now()), L"[W] > Inbox (2) - Mail * * * * *");
    EXPECT_EQ(AfterRound(L"(" + Now() + L")"), L"[W] (> Inbox (2) - Mail * * * * *)");
    EXPECT_EQ(AfterRound(L""), L"[W]");
    EXPECT_EQ(AfterRound(L"Back"), L"[W] Back");
    // Its own change is no reason to act again.
    const size_t sends = system.sends.size();
    AfterRound(Now());
    EXPECT_EQ(system.sends.size(), sends);
    EXPECT_EQ(Own(names, w, L"[W] Back *"), L"Back *");
}

TEST_F(FollowingNames, OkWithTheNameUnchangedKeepsEverythingAndANewNameTakesTheOwnTitle) {
    system.Show(w, L"page - Browser");
    Keep(L"%title% (work)");
    AfterRound(L"other page - Browser");
    EXPECT_STREQ(names.Find(w)->name, L"%title% (work)") << "the field's text";
    Keep(L"%title% (work)");
    EXPECT_EQ(Now(), L"other page - Browser (work)");
    Keep(L"Home: %title%");
    EXPECT_EQ(Now(), L"Home: other page - Browser");
    Keep(L"Plain");
    EXPECT_EQ(Now(), L"Plain");
    Keep(L"Again %title%");
    EXPECT_EQ(Now(), L"Again other page - Browser");
    EXPECT_EQ(Own(names, w, Now().c_str()), L"other page - Browser");
}

// A send that timed out may reach the program later, and a program may
// build on the title it had: neither is taken for its own.
TEST_F(FollowingNames, ATitleGivenLateOrBuiltOnTheOneBeforeIsNeverTakenForTheProgramsOwn) {
    system.Show(w, L"a");
    Keep(L"[W] %title%");
    system.sendCostMs[w.window] = 1000;  // hung: our title does not arrive
    EXPECT_EQ(AfterRound(L"b"), L"b");
    system.sendCostMs.erase(w.window);
    // It arrives now; the program built on the one before meanwhile, or not.
    EXPECT_EQ(AfterRound(L"[W] b"), L"[W] b");
    EXPECT_EQ(AfterRound(L"[W] a *"), L"[W] a *") << "built on the one before ours";
    EXPECT_EQ(AfterRound(L"[W] b *"), L"[W] b *");
    EXPECT_EQ(Own(names, w, L"[W] b *"), L"b *");

    // A plain name given late is ours too: never the way back.
    system.Show(w, L"Own");
    Keep(L"Mail");
    Keep(L"Post");
    EXPECT_EQ(Own(names, w, L"Mail"), L"Own");
}

}  // namespace
