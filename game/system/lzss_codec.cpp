#include "game/system/lzss_codec.h"

#include <array>
#include <cstring>
#include <utility>

namespace sys {
namespace {

// Copies n (1 to 18) bytes between regions that do not overlap, in at most three moves that stay
// inside the n bytes.
inline void copy_small(u8* dst, const u8* src, std::size_t n) {
    if (n >= 8) {
        if (n > 16) {
            std::memcpy(dst, src, 16);
        } else {
            std::memcpy(dst, src, 8);
        }
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else {
        dst[0] = src[0];
        dst[n - 1] = src[n - 1];
        dst[n / 2] = src[n / 2];
    }
}

// One match: the effect of copying byte by byte from distance places back. Distance 0 names the
// byte about to be written, so the bytes stay as they are.
inline void copy_match(u8* out, std::size_t distance, std::size_t length) {
    const u8* from = out - distance;
    if (distance >= length) {
        copy_small(out, from, length);
    } else if (distance >= 8) {
        // each block reads bytes that are final already
        std::size_t i = 0;
        for (; i + 8 <= length; i += 8) std::memcpy(out + i, from + i, 8);
        if (i < length) std::memcpy(out + length - 8, from + length - 8, 8);
    } else if (distance == 1) {
        std::memset(out, *from, length);
    } else if (distance) {
        for (std::size_t i = 0; i < length; ++i) out[i] = from[i];
    }
}

// The literal run that starts at bit k of flag byte f: the number of 0 bits up to a 1 or bit 8.
constexpr u32 literal_run(u32 f, u32 k) {
    u32 n = 0;
    while (k + n < 8 && !((f >> (k + n)) & 1)) ++n;
    return n;
}

// The group handler of flag byte F from item K on, unrolled at compile time: a literal run moves
// as one block, a match is one match step. Input and output are known to hold the group; a
// match reaching before the start of the output makes it give up (false).
template <u32 F, u32 K>
inline bool group_items(const u8*& in, u8*& out, const u8* start) {
    if constexpr (K == 8) {
        return true;
    } else if constexpr (((F >> K) & 1) == 0) {
        constexpr u32 run = literal_run(F, K);
        std::memcpy(out, in, run);
        in += run, out += run;
        return group_items<F, K + run>(in, out, start);
    } else {
        const u32 word = static_cast<u32>(in[0]) | static_cast<u32>(in[1]) << 8;
        const std::size_t length = (word & 15) + 3, distance = word >> 4;
        if (distance > static_cast<std::size_t>(out - start)) return false;
        in += 2;
        copy_match(out, distance, length);
        out += length;
        return group_items<F, K + 1>(in, out, start);
    }
}

using GroupHandler = bool (*)(const u8*&, u8*&, const u8*);

template <u32 F>
bool group_handler(const u8*& in, u8*& out, const u8* start) {
    return group_items<F, 0>(in, out, start);
}

template <std::size_t... F>
constexpr std::array<GroupHandler, 256> make_handlers(std::index_sequence<F...>) {
    return {&group_handler<F>...};
}

// One handler per flag byte, chosen by the flag byte.
constexpr std::array<GroupHandler, 256> kGroupHandlers =
    make_handlers(std::make_index_sequence<256>{});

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
                copy_match(out + pos, distance, length);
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
        const u32 flags = *in++;
        if (!kGroupHandlers[flags](in, out, start)) {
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
