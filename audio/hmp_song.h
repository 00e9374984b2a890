// HMP song images parsed into one sorted list of timed MIDI channel messages.
#pragma once
#include "runtime/types.h"

struct HmpEvent {
    u32 tick;
    u32 message;  // status | first data << 8 | second data << 16
};

struct SongEventList {
    HmpEvent* events;
    i32 count;
    i32 ticks_per_second;
};

// 1 when the image is an HMP song (the list may hold no events), else 0.
int mb_music_parse_hmp(const u8* image, u32 length, SongEventList* out);
int compare_events(const HmpEvent& a, const HmpEvent& b);
void mb_music_free(SongEventList* song);
double mb_music_seconds(const SongEventList* song);
