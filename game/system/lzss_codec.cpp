#include "game/system/lzss_codec.h"

#include <cstring>

namespace sys {
namespace {

// Copies one match byte by byte in effect; sources that lie far enough back move in blocks.
inline void copy_match(u8* out, std::size_t distance, std::size_t length) {
    const u8* from = out - distance;
    if (distance >= length) {
        std::memcpy(out, from, length);
    } else if (distance >= 8) {
        std::size_t i = 0;
        for (; i + 8 <= length; i += 8) std::memcpy(out + i, from + i, 8);
        for (; i < length; ++i) out[i] = from[i];
    } else if (distance == 1) {
        std::memset(out, *from, length);
    } else {
        for (std::size_t i = 0; i < length; ++i) out[i] = from[i];
    }
}

// One whole group with both its input and its output known to fit: no end tests.
inline void decode_group(u32 flags, const u8*& in, u8*& out, const u8* out_start, bool& bad) {
    u32 left = 8;
    while (left) {
        if (!(flags & 1)) {
            // a run of literals moves as one block
            u32 run = static_cast<u32>(__builtin_ctz(flags | (1u << left)));
            std::memcpy(out, in, run);
            in += run, out += run;
            flags >>= run, left -= run;
            continue;
        }
        const u32 word = static_cast<u32>(in[0]) | static_cast<u32>(in[1]) << 8;
        const std::size_t length = (word & 15) + 3, distance = word >> 4;
        if (distance > static_cast<std::size_t>(out - out_start)) {
            bad = true;
            return;
        }
        in += 2;
        if (distance) copy_match(out, distance, length);
        out += length;
        flags >>= 1, --left;
    }
}

}  // namespace

std::size_t lzss_tail(const u8* in, const u8* end, u8* out, std::size_t room, std::size_t done) {
    std::size_t pos = 0;
    while (in < end) {
        u32 flags = *in++ | 0x100u;  // the marker bit tells when the eight bits are used up
        // a flag byte with no item after it ends the stream
        while (in < end && flags != 1) {
            if (flags & 1) {
                if (end - in < 2) return pos;
                const u32 word = static_cast<u32>(in[0]) | static_cast<u32>(in[1]) << 8;
                const std::size_t length = (word & 15) + 3, distance = word >> 4;
                if (distance > done + pos || length > room - pos) return pos;
                in += 2;
                if (distance) copy_match(out + pos, distance, length);
                pos += length;
            } else {
                if (pos == room) return pos;
                out[pos++] = *in++;
            }
            flags >>= 1;
        }
    }
    return pos;
}

std::size_t lzss_decode(const u8* in, std::size_t length, u8* out, std::size_t room) {
    const u8* const end = in + length;
    u8* const start = out;
    u8* const out_end = out + room;
    // the fast path: while more than a whole group of input remains and a whole group's
    // output still fits
    while (static_cast<std::size_t>(end - in) > kLzssGroupMax &&
           static_cast<std::size_t>(out_end - out) >= kLzssGroupOutMax) {
        const u8* group_in = in;
        u8* group_out = out;
        bool bad = false;
        const u32 flags = *in++;
        decode_group(flags, in, out, start, bad);
        if (bad) {
            // decode the damaged group item by item to stop exactly before the bad match
            return static_cast<std::size_t>(group_out - start) +
                   lzss_tail(group_in, group_in + kLzssGroupMax + 1, group_out,
                             static_cast<std::size_t>(out_end - group_out),
                             static_cast<std::size_t>(group_out - start));
        }
    }
    const std::size_t done = static_cast<std::size_t>(out - start);
    return done + lzss_tail(in, end, out, room - done, done);
}

}  // namespace sys
