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

void speech_set_overlap(i16 units) {
    mb::guest::FuncScope f(kSpeechSetOverlapVa);
    const i32 bytes = units * 441;
    if (bytes > 65536) {
        const sys::GuestText format(
            "warning in hmi_sos.c: specified speech overlap too large.  The maximum is %d");
        sys::fatal_error(format.str(), {148});
    }
    speech_overlap = static_cast<u32>(bytes);
}

i32 digital_audio_startup(u32, u32, u32) {
    if (digital_audio_started) return 1;
    speech_set_levels(0x7FFF, 0x7FFF);
    speech_set_overlap(0);
    speech_line_flag = 0;
    crt::atexit(kDigitalAudioShutdownVa);
    digital_audio_started = 1;
    return 0;
}

void digital_audio_shutdown() {
    mb::guest::FuncScope f(kDigitalAudioShutdownVa);
    if (!digital_audio_started) return;
    if (voices_handle) {
        sys::file_close(voices_handle);
        voices_handle = 0;
    }
    digital_audio_started = 0;
}
void speech_set_levels(i16 left, i16 right) {
    mb::guest::FuncScope f(kSpeechSetLevelsVa);
    speech_level_left = left;
    speech_level_right = right;
}
i16 creature_search_near_party() {
    return -1;
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kSfxInitVa, sfx_init, Watcom);
MB_GUEST_ROUTINE(kSShutdownVa, s_shutdown, Watcom);
MB_GUEST_ROUTINE(kDigitalAudioShutdownVa, digital_audio_shutdown, Watcom);
MB_GUEST_ROUTINE(kSpeechSetLevelsVa, speech_set_levels, Watcom);
MB_GUEST_ROUTINE(kSpeechSetOverlapVa, speech_set_overlap, Watcom);

}  // namespace sound
