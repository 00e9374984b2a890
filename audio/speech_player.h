// The speech player: spoken lines recognised in the game's VOICES file by byte length and
// first bytes, and played whole as unsigned 8-bit stereo on one track. The track is a voice of
// a small memory mixer of the host's own kind (no device), pulled into the host mixer as a
// generator; the player answers the track's position, seeks, pauses and ends lines, counts
// what happened, and lets the game thread sleep until the next block of speech was mixed.
#pragma once
#include <string>

#include "runtime/types.h"

struct SpeechStats {
    u64 started, completed, interrupted, skipped, suppressed, fallbacks, restarts, frames_expected,
        frames_played;
};

// Session start-up: starts the engine and indexes the game folder's VOICES file; log(level,
// text) writes a session-log line.
void StartSpeech(const std::string& game_folder, void (*log)(const char* level, const char* text));
i32 mb_speech_start();
void mb_speech_stop_engine();
i32 mb_speech_active();
const char* mb_speech_error();
const char* mb_speech_version();
i32 mb_speech_open_voices(const char* path);
i32 mb_speech_entry_count();
u32 mb_speech_entry_bytes(i32 index);
u32 mb_speech_entry_pages(i32 index);
const char* mb_speech_entry_name(i32 index);
u32 mb_speech_read_entry(i32 index, u32 offset, u8* buffer, u32 maximum);
i32 mb_speech_identify_stream(u32 size, const u8* bytes, u32 available, const u8* first,
                              const u8* second);
i32 mb_speech_play_entry(i32 index, i32 rate, const u8* first, const u8* second, float gain);
i32 mb_speech_play_pcm(const u8* bytes, u32 count, i32 rate, i32 channels, const char* name,
                       float gain);
i32 mb_speech_current();
i32 mb_speech_playing();
i64 mb_speech_position();
i64 mb_speech_frames();
i32 mb_speech_seek(i64 frame);
void mb_speech_end(i32 kind);  // 0 completed, 1 interrupted, 2 skipped
void mb_speech_cancel(i32 flag);
void mb_speech_poll();
void mb_speech_set_gain(float gain);
void mb_speech_pause(i32 flag);
SpeechStats* mb_speech_get_stats(SpeechStats* out);
void mb_speech_note_duplicate();
void mb_speech_note_suppressed();
void mb_speech_note_fallback(const char* reason);
void mb_speech_note_released(i32 completed);
i32 mb_speech_mix_count();
i32 mb_speech_wait_mix(i32 seen, u32 milliseconds);
void mb_speech_wake();
i32 mb_speech_render(float* frames, i32 count);
