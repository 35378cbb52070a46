// Hearing from the system that a kept window's title changed, so that its
// name is back at once rather than at the next round. Plain logic, so that
// it tests without Windows over a fake clock and fake hooks.
//
// Event hooks have a price that others paid: a hook over every process
// flooded its owner with events until the machine hung, and every program
// watched by one ran a few percent slower. So a hook hears one event, of one
// process that has kept names, only while it has them; a process that raises
// more than the keeper can use is not heard for a while (the rounds serve it
// meanwhile), and no window is given its name more than 10 times a second.
#pragma once

#include "KeptNames.h"

#include <cstdint>

namespace keeper {

// EVENT_OBJECT_NAMECHANGE, OBJID_WINDOW and CHILDID_SELF: the event that
// Windows' default window procedure raises for every title set through
// WM_SETTEXT.
constexpr std::uint32_t NameChangeEvent = 0x800C;
constexpr std::int32_t WindowObject = 0;
constexpr std::int32_t SelfChild = 0;

// The window's own title, not a control's name or a part of the window.
inline bool IsTitleChange(std::uint32_t event, std::int32_t object, std::int32_t child) {
    return event == NameChangeEvent && object == WindowObject && child == SelfChild;
}

// More events than this from one process within a second is a flood: a
// program fighting for its title, or one renaming its controls in a loop.
// A program that retitles at each command, page or keystroke stays far below.
constexpr int FloodEvents = 30;
constexpr unsigned FloodWindowMs = 1000;
// How long a flooding process, or one whose hook the system refused, is not
// heard: it is tried again after that, and heard at once again if it is calm.
constexpr unsigned QuietMs = 10000;

// One hook per process that has kept names, through `Hook`:
//   bool Start(std::uint32_t process)   true when it hears that process now
//   bool Stop()                         true when no hook is left
//   bool Running() const
//   std::uintptr_t Handle() const       what the system names it in an event
// A hook that cannot be removed stays in its slot and is tried again at the
// next Sync; its events are ignored meanwhile.
template <typename Hook>
class ProcessListeners {
public:
    // Hooks held, running or stuck.
    int Running() const {
        int n = 0;
        for (const Slot& s : slots_) n += s.hook.Running() ? 1 : 0;
        return n;
    }
    bool Hears(std::uint32_t process) const {
        const Slot* s = Of(process);
        return s && s->wanted && s->hook.Running();
    }

    // Makes the hooks match the processes of the kept names: each such
    // process heard (unless it is quiet for a while), no other. The clock
    // `nowMs()` is read only when a hook is to be started: with nothing kept
    // and nothing heard, a sync makes no call at all.
    template <typename Clock>
    void Sync(const KeptNames& names, const Clock& clock) {
        bool timed = false;
        unsigned now = 0;
        auto nowMs = [&] {
            if (!timed) now = clock();
            timed = true;
            return now;
        };
        for (Slot& s : slots_) {
            if (!s.used) continue;
            s.wanted = false;
            for (int i = 0; i < names.Count() && !s.wanted; ++i) {
                s.wanted = names.At(i).id.process == s.process;
            }
            if (!s.wanted && s.hook.Stop()) Clear(s);
        }
        for (int i = 0; i < names.Count(); ++i) {
            const std::uint32_t process = names.At(i).id.process;
            Slot* s = Of(process);
            if (!s) {
                s = Free();
                if (!s) continue;  // every slot stuck: the rounds serve it
                s->used = s->wanted = true;
                s->process = process;
                Listen(*s, nowMs());
            } else if (s->wanted && !s->hook.Running() && nowMs() - s->quietSinceMs >= QuietMs) {
                Listen(*s, nowMs());
            }
        }
    }
    void Sync(const KeptNames& names, unsigned nowMs) {
        Sync(names, [nowMs] { return nowMs; });
    }

    // An event heard through the hook `handle` at `nowMs`: the process it
    // came from, or 0 when it is not to be acted on (no hook of ours, one
    // no longer wanted, or a process that just proved a flood, which is then
    // not heard for QuietMs).
    std::uint32_t Heard(std::uintptr_t handle, unsigned nowMs) {
        for (Slot& s : slots_) {
            if (!s.used || !s.hook.Running() || s.hook.Handle() != handle) continue;
            if (!s.wanted) {
                if (s.hook.Stop()) Clear(s);
                return 0;
            }
            if (nowMs - s.floodWindowStartMs >= FloodWindowMs) {
                s.floodWindowStartMs = nowMs;
                s.eventsInWindow = 0;
            }
            if (++s.eventsInWindow > FloodEvents) {
                s.hook.Stop();  // one that cannot be stopped is tried again at Sync
                s.quietSinceMs = nowMs;
                return 0;
            }
            return s.process;
        }
        return 0;
    }

private:
    struct Slot {
        bool used = false;
        bool wanted = false;
        std::uint32_t process = 0;
        Hook hook;
        unsigned quietSinceMs = 0;
        unsigned floodWindowStartMs = 0;
        int eventsInWindow = 0;
    };

    // Its hook is gone already.
    static void Clear(Slot& s) {
        s.used = s.wanted = false;
        s.process = 0;
    }
    static void Listen(Slot& s, unsigned nowMs) {
        s.floodWindowStartMs = nowMs;
        s.eventsInWindow = 0;
        if (!s.hook.Start(s.process)) s.quietSinceMs = nowMs;
    }
    Slot* Of(std::uint32_t process) {
        for (Slot& s : slots_) {
            if (s.used && s.process == process) return &s;
        }
        return nullptr;
    }
    const Slot* Of(std::uint32_t process) const {
        return const_cast<ProcessListeners*>(this)->Of(process);
    }
    Slot* Free() {
        for (Slot& s : slots_) {
            if (!s.used) return &s;
        }
        return nullptr;
    }

    // Each kept name may be of a process of its own; as many again for
    // hooks that could not be removed yet.
    Slot slots_[2 * MaxKept];
};

}  // namespace keeper
