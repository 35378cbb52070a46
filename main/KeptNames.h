// The names the keeper gives back when a window's program retitles the
// window, and what one round decides for each. Plain logic over a table,
// so that it tests without Windows; the round asks the system through a
// `System` of the caller's.
#pragma once

#include <cstdint>

namespace keeper {

// A user renames a handful of windows; a bound keeps every round short.
constexpr int MaxKept = 64;
// A name is what the dialog's field holds, at most 255 units; a program's own
// title is kept to as much.
constexpr int NameUnits = 256;  // with the terminator
// A title read one unit longer than any name can tell a longer one apart.
constexpr int ReadUnits = NameUnits + 1;

// Which window: its handle, and the thread and process that own it, so that
// a later window given the same handle value is never taken for it.
struct WindowIdentity {
    std::uintptr_t window = 0;
    std::uint32_t thread = 0;
    std::uint32_t process = 0;
    bool operator==(const WindowIdentity& o) const {
        return window == o.window && thread == o.thread && process == o.process;
    }
};

struct KeptName {
    WindowIdentity id;
    wchar_t name[NameUnits];
    // What the window's program set last: the title before the first rename,
    // then each title of its own seen since. The way back when released.
    wchar_t ownTitle[NameUnits];
};

inline bool SameText(const wchar_t* a, const wchar_t* b) {
    for (; *a == *b; ++a, ++b) {
        if (*a == L'\0') return true;
    }
    return false;
}

// Copies at most NameUnits - 1 units, never half a surrogate pair.
inline void CopyTitle(wchar_t (&to)[NameUnits], const wchar_t* from) {
    int n = 0;
    for (; n < NameUnits - 1 && from[n] != L'\0'; ++n) to[n] = from[n];
    const bool cutAfterHighHalf =
        n == NameUnits - 1 && from[n] != L'\0' && to[n - 1] >= 0xD800 && to[n - 1] <= 0xDBFF;
    to[cutAfterHighHalf ? n - 1 : n] = L'\0';
}

// The kept names, in the order they were first kept: the first is the one
// kept longest, released first when a new one finds the table full.
class KeptNames {
public:
    int Count() const { return count_; }
    const KeptName& At(int i) const { return entries_[i]; }

    // The window's entry, or null. An entry for the same handle value owned
    // by another thread or process is a window gone: it is forgotten.
    const KeptName* Find(const WindowIdentity& id) {
        const int i = IndexOf(id);
        return i < 0 ? nullptr : &entries_[i];
    }

    // Keeps `name` for the window, whose title is `titleNow`: a new window's
    // own title, and a kept one's newest own title unless it shows its name
    // (its program may have retitled it since the last round). A window kept
    // already keeps its place.
    void Keep(const WindowIdentity& id, const wchar_t* name, const wchar_t* titleNow) {
        ++changes_;
        int i = IndexOf(id);
        if (i < 0) {
            if (count_ == MaxKept) RemoveAt(0);
            i = count_++;
            entries_[i].id = id;
            CopyTitle(entries_[i].ownTitle, titleNow);
        } else {
            NoteOwnTitle(entries_[i], titleNow);
        }
        CopyTitle(entries_[i].name, name);
    }

    // Forgets the window's name; the title its program set last goes to
    // `ownTitle`: `titleNow`, unless that is the name. False when it had none.
    bool Release(const WindowIdentity& id, const wchar_t* titleNow,
                 wchar_t (&ownTitle)[NameUnits]) {
        const int i = IndexOf(id);
        if (i < 0) return false;
        ++changes_;
        NoteOwnTitle(entries_[i], titleNow);
        CopyTitle(ownTitle, entries_[i].ownTitle);
        RemoveAt(i);
        return true;
    }

    void ReleaseAll() {
        if (count_ == 0) return;
        ++changes_;
        count_ = 0;
        next_ = 0;
    }

    // One round: each window whose title is not its name gets the name back,
    // and the title its program set is noted as its own. A window gone is
    // forgotten. Reads cost nothing to wait for; sends share `budgetMs`, and
    // a round that runs out of it stops, the next one starting where it
    // stopped, so that slow programs cannot starve the others.
    //
    // System:
    //   void ReadTitle(const WindowIdentity&, wchar_t* out, int count)
    //       the title as the system keeps it; asks no program
    //   bool StillOwned(const WindowIdentity&)  same thread and process
    //   unsigned ElapsedMs()                    since the round began
    //   void Send(const WindowIdentity&, const wchar_t* name, unsigned timeoutMs)
    //       a send that may run the host's own code, which may change the
    //       table: the round then ends
    template <typename System>
    void Round(System& system, unsigned budgetMs) {
        const unsigned changesBefore = changes_;
        int visited = 0;
        int i = next_;
        while (visited < count_) {
            if (i >= count_) i = 0;
            KeptName& kept = entries_[i];
            wchar_t seen[ReadUnits];
            system.ReadTitle(kept.id, seen, ReadUnits);
            seen[ReadUnits - 1] = L'\0';
            if (SameText(seen, kept.name)) {
                ++visited, ++i;
                continue;
            }
            if (!system.StillOwned(kept.id)) {
                RemoveAt(i);
                continue;
            }
            CopyTitle(kept.ownTitle, seen);
            const unsigned elapsed = system.ElapsedMs();
            if (elapsed >= budgetMs) {
                next_ = i;
                return;
            }
            system.Send(kept.id, kept.name, budgetMs - elapsed);
            if (changes_ != changesBefore) return;
            ++visited, ++i;
        }
        next_ = 0;
    }

private:
    static void NoteOwnTitle(KeptName& kept, const wchar_t* titleNow) {
        if (!SameText(titleNow, kept.name)) CopyTitle(kept.ownTitle, titleNow);
    }

    int IndexOf(const WindowIdentity& id) {
        for (int i = 0; i < count_; ++i) {
            if (entries_[i].id.window != id.window) continue;
            if (entries_[i].id == id) return i;
            ++changes_;
            RemoveAt(i);
            return -1;
        }
        return -1;
    }

    void RemoveAt(int i) {
        for (int j = i + 1; j < count_; ++j) entries_[j - 1] = entries_[j];
        --count_;
        if (next_ > i) --next_;
    }

    // Zero from the start: the table costs nothing at load.
    KeptName entries_[MaxKept] = {};
    int count_ = 0;
    int next_ = 0;          // where the next round starts
    unsigned changes_ = 0;  // counts every change made outside a round
};

}  // namespace keeper
