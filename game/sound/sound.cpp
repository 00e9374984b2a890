#include "game/sound/sound.h"

#include "game/crt/program_exit.h"
#include "game/system/file_wrappers.h"
#include "game/system/guest_frame.h"
#include "game/system/message_box.h"
#include "runtime/guest/routine.h"

namespace sound {

// The sound module's start-up: until the module lands only its footstep part.
void sfx_init() {
    mb::guest::FuncScope f(kSfxInitVa);
    footsteps_reset();
    crt::atexit(kSShutdownVa);
}
void s_shutdown() {}

i16 creature_search_near_party() {
    return -1;
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kSfxInitVa, sfx_init, Watcom);
MB_GUEST_ROUTINE(kSShutdownVa, s_shutdown, Watcom);

}  // namespace sound
