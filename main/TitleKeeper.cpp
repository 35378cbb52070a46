#include "TitleKeeper.h"

#include "../support/LibraryReference.h"
#include "../support/ThreadTimer.h"
#include "../support/TitleEventHook.h"
#include "../support/WindowTitle.h"
#include "KeptNames.h"
#include "TitleEvents.h"

#include <cstdint>

namespace {

// At most 4 wake-ups a second while names are kept; a title changed by its
// program is the name again within a period and a round.
constexpr UINT RoundPeriodMs = 250;
// What one round may wait in all for programs to take their names: the host
// answers its own messages meanwhile within a blink. A program that does not
// answer in time gets its name in a later round.
constexpr unsigned RoundBudgetMs = 50;

void CALLBACK OnTitleEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                           DWORD thread, DWORD time);

// A process's hook, as the listeners' table starts it.
class ProcessHook {
public:
    bool Start(std::uint32_t process) { return hook_.Start(process, OnTitleEvent); }
    bool Stop() { return hook_.Stop(); }
    bool Running() const { return hook_.Running(); }
    std::uintptr_t Handle() const { return hook_.Handle(); }

private:
    TitleEventHook hook_;
};

keeper::KeptNames Names;
keeper::ProcessListeners<ProcessHook> Listeners;
ThreadTimer Rounds;
// A round as soon as a window held back by the 10 titles a second may have
// its name again.
ThreadTimer SoonRound;
// A round, or the keeper's answer to an event, is under way: a send may
// dispatch what the host's thread was sent, events and timers included.
bool InRound;
void (*TitleHeard)(HWND window);  // the rules look again; null without rules

HWND WindowOf(const keeper::WindowIdentity& id) { return reinterpret_cast<HWND>(id.window); }

// The system as a round sees it.
class RoundSystem {
public:
    void ReadTitle(const keeper::WindowIdentity& id, wchar_t* out, int count) const {
        ReadStoredTitle(WindowOf(id), out, count);
    }
    bool StillOwned(const keeper::WindowIdentity& id) const {
        return IdentityOf(WindowOf(id)) == id;
    }
    unsigned ElapsedMs() const { return GetTickCount() - start_; }
    unsigned NowMs() const { return GetTickCount(); }
    void Send(const keeper::WindowIdentity& id, const wchar_t* title, unsigned timeoutMs) const {
        // A window of the host's own thread takes its title inside the send,
        // in the host's code, which may unload the plugin there.
        const LibraryReference library;
        if (library.Held()) SendWindowTitleWithin(WindowOf(id), title, timeoutMs);
    }

private:
    const DWORD start_ = GetTickCount();
};

// After the table changed: each process with kept names heard, no other, and
// no rounds while no name is kept, unless a hook could not be removed: the
// next round tries again.
void FollowTable() {
    Listeners.Sync(Names, [] { return GetTickCount(); });
    if (Names.Count() == 0) SoonRound.Stop();
    if (Names.Count() == 0 && Listeners.Running() == 0) Rounds.Stop();
}

void CALLBACK RunSoonRound(HWND, UINT, UINT_PTR, DWORD);

// A window held back `heldBackMs` gets its round then.
void RoundIn(unsigned heldBackMs) {
    if (heldBackMs != 0) SoonRound.Start(heldBackMs, RunSoonRound);
}

void CALLBACK RunRound(HWND, UINT, UINT_PTR, DWORD) {
    // A dialog's loop inside a round would run the next one nested in it.
    if (!InRound) {
        InRound = true;
        RoundSystem system;
        const unsigned heldBackMs = Names.Round(system, RoundBudgetMs);
        InRound = false;
        RoundIn(heldBackMs);
    }
    // Also where a process that was too noisy is heard again.
    FollowTable();
}

void CALLBACK RunSoonRound(HWND window, UINT message, UINT_PTR id, DWORD time) {
    SoonRound.Stop();
    RunRound(window, message, id, time);
}

// What a round does for one window whose title changed, at once.
void Serve(HWND window) {
    InRound = true;
    RoundSystem system;
    const unsigned heldBackMs = Names.Serve(system, IdentityOf(window), RoundBudgetMs);
    InRound = false;
    RoundIn(heldBackMs);
}

void CALLBACK OnTitleEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                           DWORD, DWORD) {
    // Inside a round's send the round itself looks at the window. Every
    // event heard counts towards a flood, a control's name as much as a
    // title: each one costs the host's thread its delivery.
    if (InRound) return;
    if (Listeners.Heard(reinterpret_cast<std::uintptr_t>(hook), GetTickCount()) == 0) return;
    if (!keeper::IsTitleChange(event, object, child)) return;
    Serve(window);
    if (TitleHeard) TitleHeard(window);
    // No sync of the hooks per event: a window found gone here leaves its
    // process's hook to the next round, which follows the table anyway.
}

}  // namespace

void GiveKeptName(HWND window, const wchar_t* name) {
    const keeper::WindowIdentity id = IdentityOf(window);
    // What its program set, the way back and what a placeholder stands for.
    wchar_t titleNow[keeper::ReadUnits] = {};
    if (id.thread != 0) ReadStoredTitle(window, titleNow, keeper::ReadUnits);
    // Copied, and kept before it is sent: the send may run the host's code,
    // which may release every name.
    wchar_t shown[keeper::NameUnits];
    if (id.thread != 0 && Rounds.Start(RoundPeriodMs, RunRound)) {
        keeper::CopyTitle(shown, Names.Keep(id, name, titleNow).shown);
        FollowTable();
    } else {
        keeper::ShowName(name, titleNow, shown);  // given once
    }
    SendWindowTitle(window, shown);
}

bool KeptNameOf(HWND window, wchar_t (&name)[keeper::NameUnits]) {
    if (Names.Count() == 0) return false;
    const keeper::KeptName* kept = Names.Find(IdentityOf(window));
    if (kept) keeper::CopyTitle(name, kept->name);
    FollowTable();
    return kept != nullptr;
}

namespace {

// Releases the window's name; the title its program set last goes to
// `ownTitle`. False when it had none.
bool ReleaseName(HWND window, wchar_t (&ownTitle)[keeper::NameUnits]) {
    // Its program may have retitled it since the last round.
    wchar_t titleNow[keeper::ReadUnits];
    ReadStoredTitle(window, titleNow, keeper::ReadUnits);
    const bool kept = Names.Release(IdentityOf(window), titleNow, ownTitle);
    FollowTable();
    return kept;
}

}  // namespace

bool GiveBackOwnTitle(HWND window) {
    wchar_t ownTitle[keeper::NameUnits];
    const bool kept = ReleaseName(window, ownTitle);
    if (kept) SendWindowTitle(window, ownTitle);
    return kept;
}

void ReleaseKeptNames() {
    Names.ReleaseAll();
    FollowTable();
}

KeptBy KeptNameFor(HWND window, wchar_t (&name)[keeper::NameUnits],
                   wchar_t (&ownTitle)[keeper::NameUnits]) {
    if (Names.Count() == 0) return KeptBy::Nobody;
    const keeper::KeptName* kept = Names.Find(IdentityOf(window));
    if (!kept) return KeptBy::Nobody;
    keeper::CopyTitle(name, kept->name);
    keeper::CopyTitle(ownTitle, kept->ownTitle);
    return kept->byRule ? KeptBy::Rule : KeptBy::User;
}

bool GiveRuleName(HWND window, const wchar_t* name, bool now) {
    const keeper::WindowIdentity id = IdentityOf(window);
    if (id.thread == 0 || !Rounds.Start(RoundPeriodMs, RunRound)) return false;
    wchar_t titleNow[keeper::ReadUnits];
    ReadStoredTitle(window, titleNow, keeper::ReadUnits);
    const bool kept = Names.KeepByRule(id, name, titleNow) != nullptr;
    FollowTable();
    if (!kept) return false;
    if (now && !InRound) {
        Serve(window);  // at most a round's wait on its program
    } else {
        RoundIn(1);
    }
    return true;
}

void ReleaseRuleName(HWND window) {
    wchar_t ownTitle[keeper::NameUnits];
    if (!ReleaseName(window, ownTitle)) return;
    const LibraryReference library;
    if (library.Held()) SendWindowTitleWithin(window, ownTitle, RoundBudgetMs);
}

void ForgetKeptName(HWND window) {
    if (Names.Count() == 0) return;
    wchar_t ownTitle[keeper::NameUnits];
    Names.Release(IdentityOf(window), L"", ownTitle);
    FollowTable();
}

void ServeKeptName(HWND window) {
    if (Names.Count() != 0 && !InRound) Serve(window);
}

void OnKeptTitleHeard(void (*heard)(HWND window)) { TitleHeard = heard; }

void RoundNow() {
    if (Names.Count() != 0) RunRound(nullptr, 0, 0, 0);
}

keeper::WindowIdentity IdentityOf(HWND window) {
    const WindowOwner owner = OwnerOf(window);
    return {reinterpret_cast<std::uintptr_t>(window), owner.thread, owner.process};
}
