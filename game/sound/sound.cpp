#include "game/sound/sound.h"

#include "game/crt/program_exit.h"
#include "game/crt/streams.h"
#include "runtime/guest/routine.h"

namespace sound {

void sfx_init() {
    crt::atexit(kSShutdownVa);
}
void s_shutdown() {}

i32 digital_audio_startup(u32, u32, u32) {
    crt::atexit(kDigitalAudioShutdownVa);
    return 0;
}

void digital_audio_shutdown() {}
void sfx_bound_reset() {}
void background_sound_schedule() {}
void speech_set_levels(i16, i16) {}
i16 creature_search_near_party() {
    return -1;
}

u32 file_open_retry(u32 name, u32 mode) {
    return crt::fopen(crt::gstr(name), crt::gstr(mode));
}
u32 file_read_retry(u32 buffer, u32 size, u32 count, u32 stream) {
    return crt::fread(buffer, size, count, stream);
}
u32 file_write_retry(u32 buffer, u32 size, u32 count, u32 stream) {
    return crt::fwrite(buffer, size, count, stream);
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(0x48C759, sfx_init, Watcom);
MB_GUEST_ROUTINE(kSShutdownVa, s_shutdown, Watcom);
MB_GUEST_ROUTINE(kDigitalAudioShutdownVa, digital_audio_shutdown, Watcom);
MB_GUEST_ROUTINE(0x43090C, speech_set_levels, Watcom);
MB_GUEST_ROUTINE(0x430A9D, file_open_retry, Watcom);
MB_GUEST_ROUTINE(0x430AF8, file_read_retry, Watcom);
MB_GUEST_ROUTINE(0x430BAF, file_write_retry, Watcom);

}  // namespace sound
