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
// title, and what a window is shown, are kept to as much.
constexpr int NameUnits = 256;  // with the terminator
// A title read this long tells one longer than any name apart, and holds the
// title we gave with as much again that its program built around it.
constexpr int ReadUnits = 2 * NameUnits;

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

// However often its program retitles a window and the system says so, the
// keeper sends it at most 10 titles a second. Programs retitle in bursts (a
// browser's "Loading..." and then the page's title, a terminal's command and
// then its prompt, an editor's file name and then its mark), a few
// milliseconds apart, while a program fighting for its title keeps up a
// pace. So the bound is on the pace, not on two changes in a row: a bucket
// of 3 titles, refilled at one every 100 ms, and never more than 10 titles
// within a second.
constexpr int BurstSends = 3;
constexpr unsigned RefillMs = 100;
constexpr int SendsPerSecond = 10;

class SendPace {
public:
    // How long from `nowMs` until the next title may be sent: 0 for now.
    unsigned WaitMs(unsigned nowMs) const {
        if (count_ == 0) return 0;
        unsigned wait = 0;
        const unsigned ahead = BucketFullIn(nowMs);
        if (ahead > (BurstSends - 1) * RefillMs) wait = ahead - (BurstSends - 1) * RefillMs;
        if (count_ == SendsPerSecond) {
            const unsigned age = nowMs - sentAtMs_[next_];  // the oldest
            if (age < 1000 && 1000 - age > wait) wait = 1000 - age;
        }
        return wait;
    }
    void Note(unsigned nowMs) {
        fullAtMs_ = nowMs + (count_ == 0 ? 0 : BucketFullIn(nowMs)) + RefillMs;
        sentAtMs_[next_] = nowMs;
        next_ = (next_ + 1) % SendsPerSecond;
        if (count_ < SendsPerSecond) ++count_;
    }

private:
    // How long until the bucket is full again: 0 when it is. The clock
    // wraps, so a time long past may look ahead: the bucket is never more
    // than BurstSends refills from full.
    unsigned BucketFullIn(unsigned nowMs) const {
        const unsigned ahead = fullAtMs_ - nowMs;
        return ahead <= BurstSends * RefillMs ? ahead : 0;
    }

    // All zero at first, so that the kept names' table costs nothing at load.
    unsigned fullAtMs_ = 0;
    // The latest sends; the next one goes to `next_`, over the oldest.
    unsigned sentAtMs_[SendsPerSecond] = {};
    int next_ = 0;
    int count_ = 0;
};

struct KeptName {
    WindowIdentity id;
    // As typed: the user edits this, never what it shows.
    wchar_t name[NameUnits];
    // What the window's program set last: the title before the first rename,
    // then each title of its own seen since. The way back when released, and
    // what a placeholder in the name stands for.
    wchar_t ownTitle[NameUnits];
    // The title we give the window: the name, with the own title in place of
    // each placeholder.
    wchar_t shown[NameUnits];
    // The title given before `shown`, and the own title it was made from: a
    // send that timed out may still arrive, and a program may build on it.
    wchar_t shownBefore[NameUnits];
    wchar_t ownTitleBefore[NameUnits];
    // When the keeper sent it its latest titles.
    SendPace pace;
    // Given by a rule of the settings file, not by the user.
    bool byRule;
};

inline bool SameText(const wchar_t* a, const wchar_t* b) {
    for (; *a == *b; ++a, ++b) {
        if (*a == L'\0') return true;
    }
    return false;
}

inline int Length(const wchar_t* text) {
    int n = 0;
    while (text[n] != L'\0') ++n;
    return n;
}

inline bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The units of the character at `text`: a surrogate pair goes whole.
inline int CharacterUnits(const wchar_t* text) {
    return IsHighSurrogate(text[0]) && text[1] >= 0xDC00 && text[1] <= 0xDFFF ? 2 : 1;
}

// Builds a title of at most NameUnits - 1 units; what does not fit is cut,
// never inside a surrogate pair.
class TitleBuilder {
public:
    explicit TitleBuilder(wchar_t (&out)[NameUnits]) : out_(out) { out_[0] = L'\0'; }
    void Append(const wchar_t* text, int count) {
        if (full_) return;
        int n = count < NameUnits - 1 - length_ ? count : NameUnits - 1 - length_;
        if (n < count && n > 0 && IsHighSurrogate(text[n - 1])) --n;
        for (int i = 0; i < n; ++i) out_[length_ + i] = text[i];
        length_ += n;
        full_ = full_ || n < count;
        out_[length_] = L'\0';
    }
    // Once something was cut, nothing more is added: a later unit would stand
    // where the cut one belongs.
    bool Full() const { return full_; }
    int Length() const { return length_; }

private:
    wchar_t (&out_)[NameUnits];
    int length_ = 0;
    bool full_ = false;
};

// Whether `text` begins with `part`, which is not empty.
inline bool StartsWith(const wchar_t* text, const wchar_t* part) {
    for (; *part != L'\0'; ++text, ++part) {
        if (*text != *part) return false;
    }
    return true;
}

// Copies at most NameUnits - 1 units, never half a surrogate pair.
inline void CopyTitle(wchar_t (&to)[NameUnits], const wchar_t* from) {
    TitleBuilder(to).Append(from, Length(from));
}

// Copies `text` into `built`, with the `count` units at `with` in place of
// each stretch of it that `matchAt` gives the length of (0: none starts here).
template <typename MatchAt>
void Substitute(TitleBuilder& built, const wchar_t* text, MatchAt matchAt, const wchar_t* with,
                int count) {
    for (const wchar_t* p = text; *p != L'\0' && !built.Full();) {
        const int matched = matchAt(p);
        if (matched > 0) {
            built.Append(with, count);
            p += matched;
        } else {
            const int units = CharacterUnits(p);
            built.Append(p, units);
            p += units;
        }
    }
}

// "%title%", in any letter case, in a name stands for the window's program's
// own title: the name follows what the program says.
constexpr wchar_t Placeholder[] = L"%title%";
constexpr int PlaceholderUnits = 7;

inline bool PlaceholderAt(const wchar_t* text) {
    for (int i = 0; i < PlaceholderUnits; ++i) {
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != Placeholder[i]) return false;  // the terminator included
    }
    return true;
}

inline int CountPlaceholders(const wchar_t* name) {
    int count = 0;
    for (const wchar_t* p = name; *p != L'\0';) {
        if (PlaceholderAt(p)) {
            ++count;
            p += PlaceholderUnits;
        } else {
            ++p;
        }
    }
    return count;
}

// Blanks around a name whose placeholders stand for nothing: ASCII white
// space and control codes, and the full-width space typed in Japanese.
inline bool IsBlank(wchar_t c) { return c <= L' ' || c == 0x3000; }

// The title a name shows with `ownTitle` in place of each placeholder. The
// user's text is never cut: the program's part is cut to what fits in
// NameUnits - 1, never inside a surrogate pair. A name without a placeholder
// is shown as it stands; one whose placeholders stand for nothing (an empty
// or blank own title) is trimmed of blanks at both ends.
inline void ShowName(const wchar_t* name, const wchar_t* ownTitle, wchar_t (&shown)[NameUnits]) {
    const int placeholders = CountPlaceholders(name);
    if (placeholders == 0) {
        CopyTitle(shown, name);
        return;
    }
    int ownLength = Length(ownTitle);
    bool blank = true;
    for (int i = 0; i < ownLength && blank; ++i) blank = IsBlank(ownTitle[i]);
    if (blank) ownLength = 0;
    // A name is never longer than NameUnits - 1 units, so each placeholder
    // has room for at least its own length.
    const int userUnits = Length(name) - placeholders * PlaceholderUnits;
    const int room = userUnits < NameUnits - 1 ? (NameUnits - 1 - userUnits) / placeholders : 0;
    if (ownLength > room) {
        ownLength = room > 0 && IsHighSurrogate(ownTitle[room - 1]) ? room - 1 : room;
    }

    TitleBuilder built(shown);
    Substitute(
        built, name, [](const wchar_t* p) { return PlaceholderAt(p) ? PlaceholderUnits : 0; },
        ownTitle, ownLength);
    if (!blank) return;
    int begin = 0, end = built.Length();
    while (begin < end && IsBlank(shown[begin])) ++begin;
    while (end > begin && IsBlank(shown[end - 1])) --end;
    for (int i = begin; i < end; ++i) shown[i - begin] = shown[i];
    shown[end - begin] = L'\0';
}

// The program's own title, from the title `seen` on a window that was shown
// `shown`, made from `ownBefore`. A program that builds its title on the one
// it shows (an editor appending " *", a mark put before it, text around it)
// built on ours: each `shown` in what it set goes back to the own title it
// was made from, so that the user's text never piles up.
inline void OwnTitleFrom(const wchar_t* seen, const wchar_t* shown, const wchar_t* ownBefore,
                         wchar_t (&own)[NameUnits]) {
    const int shownLength = Length(shown);
    TitleBuilder built(own);
    Substitute(
        built, seen,
        [&](const wchar_t* p) {
            // An empty one never matches.
            return shownLength > 0 && StartsWith(p, shown) ? shownLength : 0;
        },
        ownBefore, Length(ownBefore));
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
    // own title, and a kept one's newest own title unless it shows one of ours
    // (its program may have retitled it since the last round). A window kept
    // already keeps its place. The entry says what the window is to show.
    //
    // A name given by the user may push out the oldest name given by a rule
    // before any of the user's; one given by a rule never pushes out any.
    const KeptName& Keep(const WindowIdentity& id, const wchar_t* name, const wchar_t* titleNow) {
        return *KeepAs(id, name, titleNow, false);
    }
    // The same for a rule's name; null, with nothing changed, when every
    // place is taken.
    const KeptName* KeepByRule(const WindowIdentity& id, const wchar_t* name,
                               const wchar_t* titleNow) {
        return KeepAs(id, name, titleNow, true);
    }

    // Forgets the window's name; the title its program set last goes to
    // `ownTitle`: from `titleNow`, unless that is one of ours. False when it
    // had none.
    bool Release(const WindowIdentity& id, const wchar_t* titleNow,
                 wchar_t (&ownTitle)[NameUnits]) {
        const int i = IndexOf(id);
        if (i < 0) return false;
        ++changes_;
        OwnTitleSeen(entries_[i], titleNow, ownTitle);
        RemoveAt(i);
        return true;
    }

    void ReleaseAll() {
        if (count_ == 0) return;
        ++changes_;
        count_ = 0;
        next_ = 0;
    }

    // One round: each window whose title is not the one we gave gets it back,
    // and the title its program set is noted as its own (a name with a
    // placeholder then shows the new one). A window gone is forgotten. Reads
    // cost nothing to wait for; sends share `budgetMs`, and a round that runs
    // out of it stops, the next one starting where it stopped, so that slow
    // programs cannot starve the others.
    //
    // System:
    //   void ReadTitle(const WindowIdentity&, wchar_t* out, int count)
    //       the title as the system keeps it; asks no program
    //   bool StillOwned(const WindowIdentity&)  same thread and process
    //   unsigned ElapsedMs()                    since the round began
    //   unsigned NowMs()                        a clock that wraps
    //   void Send(const WindowIdentity&, const wchar_t* title, unsigned timeoutMs)
    //       a send that may run the host's own code, which may change the
    //       table: the round then ends
    //
    // A window that its pace holds back (SendPace) is left until then: the
    // result is how long until the first such one may be sent, 0 when none
    // was left.
    template <typename System>
    unsigned Round(System& system, unsigned budgetMs) {
        const unsigned changesBefore = changes_;
        heldBackMs_ = 0;
        int visited = 0;
        int i = next_;
        while (visited < count_) {
            if (i >= count_) i = 0;
            switch (Visit(system, i, budgetMs, changesBefore)) {
            case Visited: ++visited, ++i; break;
            case Forgotten: break;
            case OutOfTime: next_ = i; return heldBackMs_;
            case TableChanged: return heldBackMs_;
            }
        }
        next_ = 0;
        return heldBackMs_;
    }

    // The system said that the window's title changed: what a round does for
    // it, at once. Nothing for a window without a kept name. The result as
    // for a round.
    template <typename System>
    unsigned Serve(System& system, const WindowIdentity& id, unsigned budgetMs) {
        heldBackMs_ = 0;
        const int i = IndexOf(id);
        if (i >= 0) Visit(system, i, budgetMs, changes_);
        return heldBackMs_;
    }

private:
    KeptName* KeepAs(const WindowIdentity& id, const wchar_t* name, const wchar_t* titleNow,
                     bool byRule) {
        int i = IndexOf(id);
        if (i < 0) {
            if (count_ == MaxKept) {
                int oldestByRule = 0;
                while (oldestByRule < count_ && !entries_[oldestByRule].byRule) ++oldestByRule;
                if (byRule) return nullptr;
                RemoveAt(oldestByRule < count_ ? oldestByRule : 0);
            }
            ++changes_;
            i = count_++;
            KeptName& kept = entries_[i];
            kept.id = id;
            kept.pace = SendPace();
            kept.byRule = byRule;
            CopyTitle(kept.name, name);
            CopyTitle(kept.ownTitle, titleNow);
            ShowName(kept.name, kept.ownTitle, kept.shown);
            CopyTitle(kept.shownBefore, kept.shown);
            CopyTitle(kept.ownTitleBefore, kept.ownTitle);
            return &kept;
        }
        ++changes_;
        KeptName& kept = entries_[i];
        kept.byRule = byRule;
        wchar_t own[NameUnits];
        OwnTitleSeen(kept, titleNow, own);
        CopyTitle(kept.name, name);
        Show(kept, own);
        return &kept;
    }

    static bool Contains(const wchar_t* text, const wchar_t* part) {
        if (*part == L'\0') return false;
        for (; *text != L'\0'; ++text) {
            if (StartsWith(text, part)) return true;
        }
        return false;
    }

    // The program's own title, from the title `seen` on the window. A title
    // of ours is none: the own title stays. Where the name follows the own
    // title, a program may have built on the last title we gave, or on the
    // one before it (a send that timed out may arrive late).
    static void OwnTitleSeen(const KeptName& kept, const wchar_t* seen, wchar_t (&own)[NameUnits]) {
        if (SameText(seen, kept.shown) || SameText(seen, kept.shownBefore)) {
            CopyTitle(own, kept.ownTitle);
        } else if (CountPlaceholders(kept.name) == 0) {
            CopyTitle(own, seen);
        } else if (Contains(seen, kept.shown)) {
            OwnTitleFrom(seen, kept.shown, kept.ownTitle, own);
        } else {
            OwnTitleFrom(seen, kept.shownBefore, kept.ownTitleBefore, own);
        }
    }

    enum VisitResult { Visited, Forgotten, OutOfTime, TableChanged };

    // Entry `i`: its name back if its title is not the one we gave, unless
    // its pace holds it back.
    template <typename System>
    VisitResult Visit(System& system, int i, unsigned budgetMs, unsigned changesBefore) {
        KeptName& kept = entries_[i];
        wchar_t seen[ReadUnits];
        system.ReadTitle(kept.id, seen, ReadUnits);
        seen[ReadUnits - 1] = L'\0';
        if (SameText(seen, kept.shown)) return Visited;
        if (!system.StillOwned(kept.id)) {
            RemoveAt(i);
            return Forgotten;
        }
        const unsigned elapsed = system.ElapsedMs();
        if (elapsed >= budgetMs) return OutOfTime;
        const unsigned now = system.NowMs();
        if (const unsigned wait = kept.pace.WaitMs(now)) {
            if (heldBackMs_ == 0 || wait < heldBackMs_) heldBackMs_ = wait;
            return Visited;
        }
        wchar_t own[NameUnits];
        OwnTitleSeen(kept, seen, own);
        Show(kept, own);
        // A program may set just what the name shows with its title.
        if (SameText(seen, kept.shown)) return Visited;
        kept.pace.Note(now);
        system.Send(kept.id, kept.shown, budgetMs - elapsed);
        return changes_ != changesBefore ? TableChanged : Visited;
    }

    // Takes `own` as the window's own title and shows the name with it; the
    // title given until now is remembered with the own title it was made from.
    static void Show(KeptName& kept, const wchar_t (&own)[NameUnits]) {
        wchar_t shown[NameUnits];
        ShowName(kept.name, own, shown);
        if (!SameText(shown, kept.shown)) {
            CopyTitle(kept.shownBefore, kept.shown);
            CopyTitle(kept.ownTitleBefore, kept.ownTitle);
            CopyTitle(kept.shown, shown);
        }
        CopyTitle(kept.ownTitle, own);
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
    unsigned heldBackMs_ = 0;
};

}  // namespace keeper
