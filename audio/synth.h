// The SoundFont synthesizer (FluidSynth), rendered by the host mixer as a generator channel.
#pragma once
#include <string>

#include "runtime/types.h"

i32 mb_synth_start(const char* soundfont);
void mb_synth_stop();
i32 mb_synth_active();
void mb_synth_message(const u8* bytes, i32 length);
void mb_synth_render(float* frames, i32 count);
void mb_synth_counters(u64* frames, i32* most_voices);
const char* mb_synth_error();
const char* mb_synth_description();

// The SoundFont to use: MIREBROOK_SOUNDFONT, else the music.soundfont setting (passed in by
// the session host), else soundfonts/GeneralUser-GS.sf2 beside the executable.
std::string FindSoundFont(const std::string& setting);
// Session start-up of the synthesizer; log(level, text) writes a session-log line at level
// "info", "warn" or "error".
void StartMusic(bool headless, const std::string& setting,
                void (*log)(const char* level, const char* text));
