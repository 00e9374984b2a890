// The LZSS coder of the game's packed image data, on plain byte buffers. A stream is a run of
// flag groups: a flag byte whose bits (bit 0 first) say, for each of up to eight items, literal
// (0: one byte) or match (1: a little-endian word, length = low four bits + 3, distance = the
// word >> 4, copied byte by byte from that far back in the output).
#pragma once
#include <cstddef>

#include "runtime/types.h"

namespace sys {

// The largest flag group: a flag byte and eight match words. While more input than this remains,
// whole groups are decoded without looking at the input end.
constexpr std::size_t kLzssGroupMax = 17;
// The most output one group can make (eight matches of 18 bytes).
constexpr std::size_t kLzssGroupOutMax = 144;

// Decodes `length` bytes of stream at `in` into `out`, which has room for `room` bytes, and
// returns the number of output positions passed (a match of distance 0 passes its length
// without writing, leaving what the buffer held). A damaged stream never makes it read outside
// the input or touch bytes outside the room: decoding stops before a match word cut short by the
// input end, a match reaching before the start of the output, or an item that would not fit.
std::size_t lzss_decode(const u8* in, std::size_t length, u8* out, std::size_t room);

// The last stretch of a stream (at most kLzssGroupMax bytes, starting at a flag byte), decoded
// item by item with the end test after each one. `done` is the output already written before
// `out` (how far back a match may reach); returns the output positions passed.
std::size_t lzss_tail(const u8* in, const u8* end, u8* out, std::size_t room, std::size_t done);

}  // namespace sys
