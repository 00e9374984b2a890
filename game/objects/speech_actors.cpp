// The speaking creatures of a dialogue line, as far as the speech glue relies on them. Until
// the background-object module lands they hold only the least behaviour: binding marks the
// speech busy and releasing ends it; no creature is bound, no gesture shown, no frame drawn.
#include "game/objects/objects.h"
#include "runtime/guest/routine.h"

namespace objects {
namespace {
constexpr mb::guest::Global<u16> speech_busy{0x69C3CA};
constexpr mb::guest::Global<u16> speech_slot_16{0x69C524};
}  // namespace

void speech_actors_bind(i32, i32, i32, i32, i32, i32) {
    mb::guest::FuncScope f(kSpeechActorsBindVa);
    speech_busy = 1;
    speech_slot_16 = 0xFFFF;
}

void speech_actors_animate(u32) {
    mb::guest::FuncScope f(kSpeechActorsAnimateVa);
}

void speech_actors_release() {
    mb::guest::FuncScope f(kSpeechActorsReleaseVa);
    speech_slot_16 = 0xFFFF;
    speech_busy = 0;
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kSpeechActorsBindVa, speech_actors_bind, Watcom);
MB_GUEST_ROUTINE(kSpeechActorsAnimateVa, speech_actors_animate, Watcom);
MB_GUEST_ROUTINE(kSpeechActorsReleaseVa, speech_actors_release, Watcom);

}  // namespace objects
