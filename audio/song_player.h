// Songs: up to 8 parsed HMP songs, each played by a thread of its own ("mirebrook-music") that
// sends its messages at their times to the MIDI output; and the hooks on the sound library's
// MIDI song entries.
#pragma once
#include "audio/hmp_song.h"
#include "runtime/dispatch.h"

i32 mb_music_load(const u8* image, u32 length);
i32 mb_music_start(u32 handle);
void mb_music_stop(u32 handle);
void mb_music_unload(u32 handle);
i32 mb_music_playing(u32 handle);
void mb_music_stop_all();
// The events of a loaded song (tests and diagnostics); null for a free slot.
const SongEventList* mb_music_song(u32 handle);

void sos_midi_init_song(recomp_fn unhooked);
void sos_midi_start_song(recomp_fn unhooked);
void sos_midi_stop_song(recomp_fn unhooked);
void sos_midi_uninit_song(recomp_fn unhooked);
void sos_midi_song_done(recomp_fn unhooked);
void sos_midi_set_song_volume(recomp_fn unhooked);
// Binds the song hooks to the library's song entries.
void mb_music_bind_hooks();

constexpr u32 kSosMidiSongDone = 0x4B5897;
constexpr u32 kSosMidiInitSong = 0x4B5901;
constexpr u32 kSosMidiUninitSong = 0x4B60DC;
constexpr u32 kSosMidiStartSong = 0x4B6126;
constexpr u32 kSosMidiStopSong = 0x4B61B5;
constexpr u32 kSosMidiSetSongVolume = 0x4B6FF1;
