/*
 * Answers the CD-ROM extension's calls and models a playing disc. dos32_mscdex handles the
 * installation and drive queries and passes driver requests to device_request, which reads the
 * guest's request block and starts, stops, resumes or queries play. No timer runs: position()
 * works out the current sector from cd_from, cd_t0 and the guest clock whenever it is asked, and
 * retires a play that has reached cd_end. The track table filled by dos32_cd_tracks turns sectors
 * into tracks.
 */
#include "runtime/cd_audio.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/dos_regs.h"
#include "runtime/guest_time.h"

void (*dos32_cd_play)(int, u32, u32) = nullptr;

namespace {
using namespace dos;

constexpr int kMaxTracks = 99;
constexpr u32 kSectorsPerSecond = 75;
constexpr u32 kLeadIn = 150;  // Red Book addresses count from two seconds before sector 0
constexpr u32 kDriverHeader = 0x600;

int cd_n = 1;
// Indexed from 1, with the end of the disc in entry cd_n + 1; 99 tracks therefore need index 100,
// hence the two extra entries.
i32 cd_start[kMaxTracks + 2];
bool cd_playing = false;
bool cd_paused = false;
u32 cd_from = 0;
u32 cd_end = 0;
double cd_t0 = 0;

// Packs minute, second and frame into one value: sector 4500 becomes 4650 with the lead-in, which
// is 1:02:00 or 010200h.
u32 red_book(u32 sector) {
    const u32 s = sector + kLeadIn;
    return (s / 4500) << 16 | ((s / 75) % 60) << 8 | (s % 75);
}

// Sectors beyond the end of the disc count as part of the last track.
int track_of(u32 sector) {
    for (int t = 1; t < cd_n; ++t)
        if (static_cast<i64>(sector) < cd_start[t + 1]) return t;
    return cd_n;
}

// The play position now; a play that reached its end becomes idle.
u32 position() {
    // While idle or paused, cd_from holds the resting position.
    if (!cd_playing) return cd_from;
    const double elapsed = dos32_clock_read() - cd_t0;
    // Two seconds after a start at sector 1000 this gives 1150; a clock reading before the start
    // counts as no time passed.
    const u64 pos = cd_from + static_cast<u64>(elapsed > 0 ? elapsed * kSectorsPerSecond : 0);
    if (pos >= cd_end) {
        cd_playing = false;
        cd_from = cd_end;
        return cd_end;
    }
    return static_cast<u32>(pos);
}

void write_driver_header() {
    wr32(kDriverHeader + 0x00, 0xFFFFFFFF);
    wr16(kDriverHeader + 0x04, 0xC800);
    wr32(kDriverHeader + 0x06, 0);
    // The device name is eight bytes padded with a space; the loop leaves out the terminating
    // zero.
    const char name[] = "MSCD001 ";
    for (u32 i = 0; i < 8; ++i) wr8(kDriverHeader + 0x0A + i, static_cast<u8>(name[i]));
    wr8(kDriverHeader + 0x14, 4);
    wr8(kDriverHeader + 0x15, 1);
}

u8 control_of(int track) {
    return track == 1 ? 0x41 : 0x01;
}

void ioctl_input(u32 cb) {
    const u32 code = rd8(cb);
    switch (code) {
        case 0x04: {
            const u8 channels[8] = {0x00, 0xFF, 0x01, 0xFF, 0x02, 0x00, 0x03, 0x00};
            for (u32 i = 0; i < 8; ++i) wr8(cb + 1 + i, channels[i]);
            return;
        }
        case 0x06:
            wr32(cb + 1, 0x00000210);
            return;
        case 0x09:
            wr8(cb + 1, 1);
            return;
        case 0x0A:
            wr8(cb + 1, 1);
            wr8(cb + 2, static_cast<u8>(cd_n));
            // The entry after the last track is the lead-out address.
            wr32(cb + 3, red_book(static_cast<u32>(cd_start[cd_n + 1])));
            return;
        case 0x0B: {
            int t = rd8(cb + 1);
            // A track number outside the table is answered with track 1, which keeps the index in
            // range.
            if (t == 0 || t > cd_n) t = 1;
            wr32(cb + 2, red_book(static_cast<u32>(cd_start[t])));
            wr8(cb + 6, control_of(t));
            return;
        }
        case 0x0C: {
            const u32 p = position();
            const int t = track_of(p);
            // Track time has no lead-in, disc time does: sector 1080 in a track starting at 1000
            // is 0:01:05 in the track and 0:16:30 on the disc.
            const u32 rel = p - static_cast<u32>(cd_start[t]);
            const u32 abs = red_book(p);
            wr8(cb + 1, control_of(t));
            wr8(cb + 2, static_cast<u8>(t));
            wr8(cb + 3, 1);
            wr8(cb + 4, static_cast<u8>(rel / 4500));
            wr8(cb + 5, static_cast<u8>((rel / 75) % 60));
            wr8(cb + 6, static_cast<u8>(rel % 75));
            wr8(cb + 7, 0);
            wr8(cb + 8, static_cast<u8>(abs >> 16));
            wr8(cb + 9, static_cast<u8>(abs >> 8));
            wr8(cb + 10, static_cast<u8>(abs));
            return;
        }
        case 0x0F:
            // Called for its side effect: a play that has run out is retired before cd_from is
            // reported.
            position();
            wr16(cb + 1, cd_paused ? 1 : 0);
            wr32(cb + 3, cd_from);
            wr32(cb + 7, cd_end);
            return;
        default:
            once("MSCDEX IOCTL input", code, 0);
            return;
    }
}

void play(u32 req) {
    u32 start = rd32(req + 0x0E);
    // A nonzero addressing mode means minute, second and frame; this undoes red_book, so 010200h
    // becomes sector 4500 again.
    if (rd8(req + 0x0D) != 0) {
        const u32 minute = (start >> 16) & 0xFF, second = (start >> 8) & 0xFF, frame = start & 0xFF;
        start = minute * 4500 + second * 75 + frame - kLeadIn;
    }
    const u32 count = rd32(req + 0x12);
    // Must come before the new range is stored, because cd_stop works out the old play's position
    // from cd_from and cd_end. It also sets cd_paused, which cd_start_play clears again.
    if (cd_playing) cd_stop();
    cd_from = start;
    cd_end = start + count;
    if (count != 0) cd_start_play();
    std::fprintf(stderr, "[cd] play %u +%u (track %d)\n", start, count, track_of(start));
}

void device_request(dos32_regs& r) {
    const u32 req = es_addr(r, r.ebx);
    const u32 command = rd8(req + 2);
    // Only these two commands hold a control block pointer at offset 0Eh; a play request keeps its
    // start address there.
    const bool ioctl = command == 0x03 || command == 0x0C;
    u32 cb = 0;
    if (ioctl) {
        const u32 far = rd32(req + 0x0E);
        // Real-mode far pointer: 1234:0010 becomes 12350h.
        cb = (far >> 16) * 16 + (far & 0xFFFF);
    }
    if (std::getenv("DOS32_CDLOG"))
        std::fprintf(stderr, "[cd] req %#x code %#x\n", command, ioctl ? rd8(cb) : 0u);
    switch (command) {
        case 0x03:
            ioctl_input(cb);
            break;
        case 0x0C:
            if (rd8(cb) != 3) once("MSCDEX IOCTL output", rd8(cb), 0);
            break;
        case 0x84:
            play(req);
            break;
        case 0x85:
            cd_stop();
            break;  // playing becomes paused, paused idle
        case 0x88:
            // Resumes at the sector cd_stop saved, with cd_end unchanged.
            if (cd_paused) cd_start_play();
            break;
        default:
            once("MSCDEX device request", command, 0);
            break;
    }
    // Settles a finished play first, so that the status word carries the busy bit 0200h only while
    // sound is still due.
    position();
    wr16(req + 3, static_cast<u16>(0x0100 | (cd_playing ? 0x0200 : 0)));
}
}  // namespace

// Lengths of 1000 and 500 give starts 0 and 1000 and a disc end of 1500. Without lengths, a track
// is one sector long.
void dos32_cd_tracks(int count, const int* lengths) {
    if (count > kMaxTracks) count = kMaxTracks;
    cd_n = count < 2 ? 1 : count;
    cd_start[1] = 0;
    for (int t = 1; t <= cd_n; ++t) {
        const int length = t <= count && lengths ? lengths[t - 1] : 1;
        cd_start[t + 1] = cd_start[t] + length;
    }
}

void cd_start_play() {
    const int t = track_of(cd_from);
    cd_playing = true;
    cd_paused = false;
    cd_t0 = dos32_clock_read();
    // The hook gets a track-relative offset, but the length runs to cd_end and may cross into
    // later tracks.
    if (dos32_cd_play) dos32_cd_play(t, cd_from - static_cast<u32>(cd_start[t]), cd_end - cd_from);
}

void cd_stop() {
    const bool was_playing = cd_playing;
    if (cd_playing) {
        // Read before cd_playing is cleared, since position() returns the old start once play is
        // off.
        const u32 p = position();
        cd_from = p < cd_end ? p : cd_end;
        cd_playing = false;
    }
    cd_paused = was_playing;
    if (dos32_cd_play) dos32_cd_play(0, 0, 0);
}

void dos32_mscdex(dos32_regs& r) {
    const u32 al = lo8(r.eax);
    switch (al) {
        case 0x00:
            set16(r.ebx, 1);
            set16(r.ecx, 3);
            return;
        case 0x01: {
            // The header is written before its address is handed out: 0060:0000 is linear 600h,
            // the value of kDriverHeader.
            write_driver_header();
            const u32 at = es_addr(r, r.ebx);
            wr8(at, 0);
            wr32(at + 1, 0x00600000);
            return;
        }
        case 0x0B:
            set16(r.ebx, 0xADAD);
            // Only drive number 3, which is D:, gets a nonzero answer.
            set16(r.eax, lo16(r.ecx) == 3 ? 0x5AD8 : 0);
            return;
        case 0x0C:
            set16(r.ebx, 0x0215);
            return;
        case 0x0D:
            wr8(es_addr(r, r.ebx), 3);
            return;
        case 0x10:
            return device_request(r);
        default:
            once("int 2Fh (MSCDEX)", lo16(r.eax), 0);
            return;
    }
}
