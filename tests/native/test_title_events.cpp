#include "../../main/TitleEvents.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using keeper::KeptNames;
using keeper::WindowIdentity;

WindowIdentity Window(std::uintptr_t handle, std::uint32_t process) {
    return {handle, 10, process};
}

// The system's side of the hooks: which processes are heard, and calls it
// refuses.
struct FakeHooks {
    std::map<std::uintptr_t, std::uint32_t> running;  // handle -> process
    std::uintptr_t nextHandle = 0x100;
    bool refuseStart = false;
    bool refuseStop = false;
    int starts = 0;
};
FakeHooks* hooks;

class FakeHook {
public:
    bool Start(std::uint32_t process) {
        ++hooks->starts;
        if (handle_ == 0 && !hooks->refuseStart) {
            handle_ = hooks->nextHandle++;
            hooks->running[handle_] = process;
        }
        return handle_ != 0;
    }
    bool Stop() {
        if (handle_ != 0 && !hooks->refuseStop) {
            hooks->running.erase(handle_);
            handle_ = 0;
        }
        return handle_ == 0;
    }
    bool Running() const { return handle_ != 0; }
    std::uintptr_t Handle() const { return handle_; }

private:
    std::uintptr_t handle_ = 0;
};

class Listening : public ::testing::Test {
protected:
    void SetUp() override { hooks = &system; }
    void TearDown() override { hooks = nullptr; }

    // The handle of the hook that hears `process`, or 0.
    std::uintptr_t HookOf(std::uint32_t process) const {
        for (const auto& [handle, p] : system.running) {
            if (p == process) return handle;
        }
        return 0;
    }
    // `count` events of `process`, one every `gapMs` from `nowMs` on: how
    // many were to be acted on.
    int Hear(std::uint32_t process, int count, unsigned gapMs) {
        int acted = 0;
        for (int i = 0; i < count; ++i, nowMs += gapMs) {
            const std::uintptr_t hook = HookOf(process);
            if (hook != 0) acted += listeners.Heard(hook, nowMs) == process ? 1 : 0;
        }
        return acted;
    }

    FakeHooks system;
    KeptNames names;
    keeper::ProcessListeners<FakeHook> listeners;
    unsigned nowMs = 5000;
};

TEST(TitleEvents, OnlyAWindowsOwnTitleCounts) {
    const struct {
        std::uint32_t event;
        std::int32_t object, child;
        bool counts;
    } cases[] = {
        {0x800C, 0, 0, true},    // EVENT_OBJECT_NAMECHANGE, OBJID_WINDOW, CHILDID_SELF
        {0x800C, -4, 0, false},  // OBJID_CLIENT: a control's name
        {0x800C, 0, 3, false},   // a child element of the window
        {0x800C, -3, 0, false},  // OBJID_MENU
        {0x800B, 0, 0, false},   // EVENT_OBJECT_LOCATIONCHANGE
        {0x800D, 0, 0, false},   // EVENT_OBJECT_VALUECHANGE
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keeper::IsTitleChange(c.event, c.object, c.child), c.counts)
            << std::hex << c.event << " " << c.object << " " << c.child;
    }
}

TEST_F(Listening, OneHookPerProcessWithKeptNamesAndNoneOnceItsLastNameGoes) {
    names.Keep(Window(1, 20), L"A", L"a");
    names.Keep(Window(2, 20), L"B", L"b");
    names.Keep(Window(3, 30), L"C", L"c");
    listeners.Sync(names, nowMs);
    EXPECT_EQ(system.running.size(), 2u);
    EXPECT_TRUE(listeners.Hears(20));
    EXPECT_TRUE(listeners.Hears(30));

    wchar_t own[keeper::NameUnits];
    names.Release(Window(1, 20), L"A", own);
    listeners.Sync(names, nowMs);
    EXPECT_TRUE(listeners.Hears(20)) << "its other window still has a name";
    names.Release(Window(2, 20), L"B", own);
    listeners.Sync(names, nowMs);
    EXPECT_FALSE(listeners.Hears(20));
    EXPECT_EQ(system.running.size(), 1u);

    // A 65th name pushes out the process's only one.
    for (int i = 0; i < keeper::MaxKept; ++i) names.Keep(Window(100 + i, 40), L"N", L"n");
    listeners.Sync(names, nowMs);
    EXPECT_FALSE(listeners.Hears(30));
    EXPECT_TRUE(listeners.Hears(40));

    names.ReleaseAll();
    listeners.Sync(names, nowMs);
    EXPECT_TRUE(system.running.empty());
    EXPECT_EQ(listeners.Running(), 0);

    // With nothing kept and nothing heard, a sync does not even read the clock.
    int clockReads = 0;
    listeners.Sync(names, [&] {
        ++clockReads;
        return nowMs;
    });
    EXPECT_EQ(clockReads, 0);
}

TEST_F(Listening, AFloodingProcessIsNotHeardForAWhileAndIsHeardAgainWhenCalm) {
    names.Keep(Window(1, 20), L"A", L"a");
    names.Keep(Window(2, 30), L"B", L"b");
    listeners.Sync(names, nowMs);
    // A busy program's pace, for a minute: always heard.
    EXPECT_EQ(Hear(20, 600, 100), 600);
    EXPECT_TRUE(listeners.Hears(20));

    // A flood: the bound, then its hook goes; the other process is still heard.
    nowMs += 1000;
    const unsigned floodStart = nowMs;
    EXPECT_EQ(Hear(20, 1000, 1), keeper::FloodEvents);
    EXPECT_FALSE(listeners.Hears(20));
    EXPECT_EQ(HookOf(20), 0u);
    EXPECT_TRUE(listeners.Hears(30));

    // Rounds' syncs before the quiet time bring no hook back.
    const unsigned quietFrom = floodStart + keeper::FloodEvents;
    for (unsigned t = quietFrom; t < quietFrom + keeper::QuietMs; t += 250) {
        listeners.Sync(names, t);
    }
    EXPECT_FALSE(listeners.Hears(20));
    nowMs = quietFrom + keeper::QuietMs;
    listeners.Sync(names, nowMs);
    ASSERT_TRUE(listeners.Hears(20));
    EXPECT_EQ(Hear(20, 10, 100), 10) << "heard at once again";

    // Still flooding when heard again: quiet again, never more than the bound.
    nowMs += 1000;
    EXPECT_EQ(Hear(20, 1000, 0), keeper::FloodEvents);
    EXPECT_FALSE(listeners.Hears(20));
}

TEST_F(Listening, AHookTheSystemRefusesIsTriedAgainOnlyAfterTheQuietTime) {
    system.refuseStart = true;
    names.Keep(Window(1, 20), L"A", L"a");
    listeners.Sync(names, nowMs);
    EXPECT_FALSE(listeners.Hears(20));
    const int starts = system.starts;
    listeners.Sync(names, nowMs + 250);
    EXPECT_EQ(system.starts, starts) << "asked again every round";
    system.refuseStart = false;
    listeners.Sync(names, nowMs + keeper::QuietMs);
    EXPECT_TRUE(listeners.Hears(20));
}

TEST_F(Listening, AHookThatCannotBeRemovedIsIgnoredAndRemovedLater) {
    names.Keep(Window(1, 20), L"A", L"a");
    listeners.Sync(names, nowMs);
    const std::uintptr_t hook = HookOf(20);
    system.refuseStop = true;
    names.ReleaseAll();
    listeners.Sync(names, nowMs);
    EXPECT_EQ(listeners.Running(), 1);
    EXPECT_EQ(listeners.Heard(hook, nowMs), 0u) << "a process without names acted on";
    EXPECT_FALSE(listeners.Hears(20));

    // Kept again meanwhile: the stuck hook serves again.
    names.Keep(Window(1, 20), L"A", L"a");
    listeners.Sync(names, nowMs);
    EXPECT_EQ(listeners.Heard(hook, nowMs), 20u);
    names.ReleaseAll();
    system.refuseStop = false;
    listeners.Sync(names, nowMs);
    EXPECT_EQ(listeners.Running(), 0);
    EXPECT_TRUE(system.running.empty());
}

TEST_F(Listening, AnEventThroughNoHookOfOursIsIgnored) {
    names.Keep(Window(1, 20), L"A", L"a");
    listeners.Sync(names, nowMs);
    EXPECT_EQ(listeners.Heard(0, nowMs), 0u);
    EXPECT_EQ(listeners.Heard(0xDEAD, nowMs), 0u);
}

// The system as the keeper's answer to an event sees it.
struct FakeSystem {
    std::map<std::uintptr_t, std::wstring> titles;
    std::vector<std::wstring> sends;
    unsigned nowMs = 0;
    int reads = 0;

    void ReadTitle(const WindowIdentity& id, wchar_t* out, int count) {
        ++reads;
        const std::wstring t = titles[id.window].substr(0, count - 1);
        t.copy(out, t.size());
        out[t.size()] = L'\0';
    }
    bool StillOwned(const WindowIdentity&) const { return true; }
    unsigned ElapsedMs() const { return 0; }
    unsigned NowMs() const { return nowMs; }
    void Send(const WindowIdentity& id, const wchar_t* title, unsigned) {
        sends.push_back(title);
        titles[id.window] = title;
    }
};

TEST(KeptNamesServe, AHeardWindowGetsItsNameAtOnceAtMostTenTimesASecond) {
    KeptNames names;
    FakeSystem system;
    const WindowIdentity kept = Window(1, 20), other = Window(2, 20);
    names.Keep(kept, L"[W] %title%", L"a");
    system.titles[kept.window] = L"[W] a";

    // Our own title heard back: nothing sent.
    names.Serve(system, kept, 50);
    EXPECT_TRUE(system.sends.empty());
    // Another window of the process: not even read.
    system.titles[other.window] = L"x";
    names.Serve(system, other, 50);
    EXPECT_EQ(system.reads, 1);

    // A burst of three changes within 100 ms: each answered at once.
    for (const wchar_t* own : {L"b", L"c", L"d"}) {
        system.titles[kept.window] = own;
        EXPECT_EQ(names.Serve(system, kept, 50), 0u) << own;
        EXPECT_EQ(system.sends.back(), std::wstring(L"[W] ") + own);
        system.nowMs += 30;
    }
    // The fourth, 90 ms after the first, waits for the bucket's next title,
    // by rounds too.
    system.titles[kept.window] = L"e";
    EXPECT_EQ(names.Serve(system, kept, 50), 10u);
    EXPECT_EQ(system.sends.size(), 3u);
    system.nowMs += 5;
    EXPECT_EQ(names.Round(system, 50), 5u);
    EXPECT_EQ(system.sends.size(), 3u);
    system.nowMs += 5;
    EXPECT_EQ(names.Round(system, 50), 0u);
    EXPECT_EQ(system.sends.back(), L"[W] e");

    // A program retitling every millisecond for a second, each time heard.
    system.nowMs += 2000;
    system.sends.clear();
    for (int i = 0; i < 1000; ++i) {
        system.nowMs += 1;
        system.titles[kept.window] = L"n" + std::to_wstring(i);
        names.Serve(system, kept, 50);
    }
    EXPECT_LE(system.sends.size(), 10u);
    EXPECT_GE(system.sends.size(), 9u);
}

// The pace over a fake clock: bursts go at once, a fight is bounded.
TEST(SendPace, ABurstOfThreeGoesAtOnceAndTheFourthWaitsItsTurn) {
    keeper::SendPace pace;
    unsigned now = 0xFFFFFF00u;  // the clock wraps during the case
    EXPECT_EQ(pace.WaitMs(now), 0u);
    for (int i = 0; i < keeper::BurstSends; ++i) {
        EXPECT_EQ(pace.WaitMs(now), 0u) << i;
        pace.Note(now);
        now += 20;
    }
    // Three sent at 0, 20 and 40 ms: the next at 100 ms, then one every 100.
    EXPECT_EQ(pace.WaitMs(now), 40u);
    now += 40;
    EXPECT_EQ(pace.WaitMs(now), 0u);
    pace.Note(now);
    EXPECT_EQ(pace.WaitMs(now), 100u);
    // A calm second refills the bucket: a burst goes at once again.
    now += 1000;
    for (int i = 0; i < keeper::BurstSends; ++i) {
        EXPECT_EQ(pace.WaitMs(now), 0u) << i;
        pace.Note(now);
    }
    EXPECT_EQ(pace.WaitMs(now), 100u);
}

TEST(SendPace, AFightGetsAtMostThreeAtOnceAndTenASecondOverAMinute) {
    // A change every `gap` ms, sent whenever the pace allows, for a minute.
    for (const unsigned gapMs : {1u, 7u, 33u, 99u}) {
        keeper::SendPace pace;
        std::vector<unsigned> sends;
        for (unsigned now = 1000; now < 61000; now += gapMs) {
            if (pace.WaitMs(now) == 0) {
                pace.Note(now);
                sends.push_back(now);
            }
        }
        for (std::size_t i = 0; i < sends.size(); ++i) {
            std::size_t inBurst = 0, inSecond = 0;
            for (std::size_t j = i; j < sends.size() && sends[j] - sends[i] < 100; ++j) ++inBurst;
            for (std::size_t j = i; j < sends.size() && sends[j] - sends[i] < 1000; ++j) ++inSecond;
            ASSERT_LE(inBurst, 3u) << "gap " << gapMs << " at " << sends[i];
            ASSERT_LE(inSecond, 10u) << "gap " << gapMs << " at " << sends[i];
        }
        // Still answered at its pace: most of the 10 a second.
        EXPECT_GE(sends.size(), 60u * (gapMs < 100 ? 9 : 5)) << "gap " << gapMs;
    }
}

}  // namespace
