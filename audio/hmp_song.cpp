/*
 * Flattens an HMP song into one list of events in tick order. mb_music_parse_hmp checks the
 * header, lets walk_track append each track's events with absolute ticks to a shared Builder, and
 * then merges the tracks by sorting. On success the list belongs to the caller, who releases it
 * with mb_music_free.
 */
#include "audio/hmp_song.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr u32 kOldHeader = 0x308;
constexpr u32 kNewHeader = 0x388;

u32 le32(const u8* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24;
}

struct Builder {
    HmpEvent* events = nullptr;
    i32 count = 0;
    i32 room = 0;
    bool add(u32 tick, u32 message) {
        if (count == room) {
            const i32 grown = room ? room * 2 : 4096;
            auto* p = static_cast<HmpEvent*>(std::realloc(events, sizeof(HmpEvent) * grown));
            // A failed realloc leaves the old block valid and still in events, so the parser can
            // free it.
            if (!p) return false;
            events = p;
            room = grown;
        }
        events[count++] = {tick, message};
        return true;
    }
};

// Walks one track's event stream; false only when memory ran out.
bool walk_track(const u8* p, u32 end, Builder& out) {
    u32 i = 0, tick = 0;
    int running = -1;
    while (i < end) {
        u32 delta = 0, shift = 0;
        // Seven bits per byte, lowest group first, and the byte with the top bit set is the last:
        // 0x05 0x81 gives 5 + 128 = 133.
        while (true) {
            if (i >= end) return true;  // the delta runs to the chunk's end
            const u8 b = p[i++];
            delta |= static_cast<u32>(b & 0x7F) << shift;
            shift += 7;
            if (b & 0x80) break;
            if (shift >= 35) shift = 28;  // keep the shift defined for absurd deltas
        }
        tick += delta;
        if (i >= end) return true;
        u8 status;
        if (p[i] & 0x80) {
            status = p[i++];
            running = status;
        } else if (running >= 0) {
            status = static_cast<u8>(running);
        } else {
            return true;
        }
        if (status == 0xFF) {
            if (i + 1 >= end) return true;
            const u8 type = p[i];
            const u32 len = p[i + 1];
            i += 2 + len;
            if (type == 0x2F) return true;
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            if (i >= end) return true;
            i += 1 + p[i];
            continue;
        }
        const u32 data = (status >= 0xC0 && status <= 0xDF) ? 1 : 2;
        if (i + data > end) return true;
        const u32 d1 = p[i];
        const u32 d2 = data == 2 ? p[i + 1] : 0;
        i += data;
        // Status goes in the low byte with the data above it: 0x90 0x3C 0x64 becomes 0x643C90.
        if (!out.add(tick, status | d1 << 8 | d2 << 16)) return false;
    }
    return true;
}

}  // namespace

// Events on the same tick compare equal, so the stable sort keeps their order within a track and
// puts earlier tracks first.
int compare_events(const HmpEvent& a, const HmpEvent& b) {
    return a.tick < b.tick ? -1 : (a.tick > b.tick ? 1 : 0);
}

int mb_music_parse_hmp(const u8* image, u32 length, SongEventList* out) {
    *out = SongEventList{};
    if (!image || length < kOldHeader || std::memcmp(image, "HMIMIDIP", 8) != 0) return 0;
    const u32 header = std::memcmp(image + 8, "013195", 6) == 0 ? kNewHeader : kOldHeader;
    const u32 tracks = le32(image + 0x30);
    const u32 tps = le32(image + 0x38);
    out->ticks_per_second = tps >= 1 && tps <= 1000 ? static_cast<i32>(tps) : 120;
    Builder b;
    b.events = static_cast<HmpEvent*>(std::malloc(sizeof(HmpEvent) * 4096));
    if (!b.events) return 0;
    b.room = 4096;
    u64 at = header;
    for (u32 t = 0; t < tracks; ++t) {
        if (at + 12 > length) break;
        const u32 chunk = le32(image + at + 4);
        // The chunk size includes its own 12-byte header, so a smaller one would make the
        // subtraction below wrap. A damaged chunk ends the reading, but the tracks before it are
        // kept.
        if (chunk < 12 || at + chunk > length) break;
        if (!walk_track(image + at + 12, chunk - 12, b)) {
            std::free(b.events);
            return 0;
        }
        at += chunk;
    }
    std::stable_sort(b.events, b.events + b.count,
                     [](const HmpEvent& x, const HmpEvent& y) { return compare_events(x, y) < 0; });
    out->events = b.events;
    out->count = b.count;
    return 1;
}

void mb_music_free(SongEventList* song) {
    std::free(song->events);
    *song = SongEventList{};
}

double mb_music_seconds(const SongEventList* song) {
    if (song->count == 0 || song->ticks_per_second <= 0) return 0.0;
    // Relies on the sorted order, where the last event has the highest tick: 2400 at 120 per
    // second gives 20 seconds.
    return static_cast<double>(song->events[song->count - 1].tick) / song->ticks_per_second;
}
