#include "TitleKeeper.h"

#include "../support/LibraryReference.h"
#include "../support/ThreadTimer.h"
#include "../support/WindowTitle.h"
#include "KeptNames.h"

#include <cstdint>

namespace {

// At most 4 wake-ups a second while names are kept; a title changed by its
// program is the name again within a period and a round.
constexpr UINT RoundPeriodMs = 250;
// What one round may wait in all for programs to take their names: the host
// answers its own messages meanwhile within a blink. A program that does not
// answer in time gets its name in a later round.
constexpr unsigned RoundBudgetMs = 50;

keeper::KeptNames Names;
ThreadTimer Rounds;
bool InRound;

keeper::WindowIdentity IdentityOf(HWND window) {
    const WindowOwner owner = OwnerOf(window);
    return {reinterpret_cast<std::uintptr_t>(window), owner.thread, owner.process};
}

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
    void Send(const keeper::WindowIdentity& id, const wchar_t* title, unsigned timeoutMs) const {
        // A window of the host's own thread takes its title inside the send,
        // in the host's code, which may unload the plugin there.
        const LibraryReference library;
        if (library.Held()) SendWindowTitleWithin(WindowOf(id), title, timeoutMs);
    }

private:
    const DWORD start_ = GetTickCount();
};

void StopWhenNoneKept() {
    if (Names.Count() == 0) Rounds.Stop();
}

void CALLBACK RunRound(HWND, UINT, UINT_PTR, DWORD) {
    // A dialog's loop inside a round would run the next one nested in it.
    if (!InRound) {
        InRound = true;
        RoundSystem system;
        Names.Round(system, RoundBudgetMs);
        InRound = false;
    }
    StopWhenNoneKept();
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
    } else {
        keeper::ShowName(name, titleNow, shown);  // given once
    }
    SendWindowTitle(window, shown);
}

bool KeptNameOf(HWND window, wchar_t (&name)[keeper::NameUnits]) {
    if (Names.Count() == 0) return false;
    const keeper::KeptName* kept = Names.Find(IdentityOf(window));
    if (kept) keeper::CopyTitle(name, kept->name);
    StopWhenNoneKept();
    return kept != nullptr;
}

bool GiveBackOwnTitle(HWND window) {
    // Its program may have retitled it since the last round.
    wchar_t titleNow[keeper::ReadUnits];
    ReadStoredTitle(window, titleNow, keeper::ReadUnits);
    wchar_t ownTitle[keeper::NameUnits];
    const bool kept = Names.Release(IdentityOf(window), titleNow, ownTitle);
    StopWhenNoneKept();
    if (kept) SendWindowTitle(window, ownTitle);
    return kept;
}

void ReleaseKeptNames() {
    Names.ReleaseAll();
    Rounds.Stop();
}
