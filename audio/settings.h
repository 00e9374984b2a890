// Host audio settings (mute and four percentages giving each sound group its gain), the game's
// sound options turned into host values, the options-changed flag, the per-tick music volume
// synchronisation, and the session host's start and shut-down of the whole audio host.
#pragma once
#include "runtime/dispatch.h"
#include "runtime/types.h"

struct mb_audio_settings_t {
    i32 muted;
    i32 master, music, effects, voices;  // 0..100
};

int mb_audio_start(int headless, const char* path);
void mb_audio_shutdown();

mb_audio_settings_t* mb_audio_default_settings(mb_audio_settings_t* record);
void mb_audio_configure(const mb_audio_settings_t* record);
// Gain 0..127 of group 0 music, 1 effects, any other voices.
i32 mb_audio_gain(i32 group);

i32 mb_option_clamp(i32 value);
i32 mb_music_midi_volume(i32 option);
i32 mb_effect_percent(i32 option);
i32 mb_speech_volume_word(i32 option);
struct MousePercent {
    i32 percent, remainder;
};
MousePercent mb_mouse_percent(i32 option);
i32 mb_music_target(i32 game_volume, i32 game_option, i32 option);
i32 mb_music_ramp(i32 current, i32 target, i32 step);

// Hook around the game's three option changers: runs the changer, then raises the flag.
void mb_option_adjusted(recomp_fn changer);
// Installs mb_option_adjusted on the game's option changers that are present.
void mb_option_hooks_install();
i32 mb_options_take_changed();

// Guest option words.
constexpr u32 kMusicOptionWord = 0x69C6C6;
constexpr u32 kSfxOptionWord = 0x69C6C2;
constexpr u32 kMouseOptionWord = 0x69C6A6;

// Music synchronisation: the song hooks' volume bookkeeping and the level sent to the MIDI
// output's gain.
void mb_music_song_registered(i32 handle);
void mb_music_song_volume_set(i32 handle, i32 volume);
void mb_music_song_started(i32 handle);
void sync_music_volume(int immediate);
void mb_sos_audio_tick();
