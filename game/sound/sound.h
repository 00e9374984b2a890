// Speech, digital sound and music as far as the start-up and the exit rely on them. Until the
// sound modules land these hold only the least behaviour.
#pragma once
#include "runtime/guest/memory_view.h"

namespace sound {

// Routines of the sound modules without a guest address of their own, until those modules
// assign them.
constexpr u32 kDigitalAudioShutdownVa = 0x7E930000;
constexpr u32 kSShutdownVa = 0x4703EF;

void sfx_init();
void s_shutdown();
i32 digital_audio_startup(u32 data_folder, u32 config_name, u32 voices_path);
void digital_audio_shutdown();
void sfx_bound_reset();
void background_sound_schedule();
void speech_set_levels(i16 left, i16 right);
// Kind of the first creature a search from the party's cell meets, -1 when none.
i16 creature_search_near_party();

}  // namespace sound
