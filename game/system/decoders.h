// The guest entries of the two asset decoders: LZSS-packed image data and compressed sound
// samples. Both take their arguments on the guest stack, removed by the caller.
#pragma once
#include "runtime/types.h"

namespace sys {

constexpr u32 kLzssDecompressVa = 0x4A0F20;
constexpr u32 kLzssTailShortVa = 0x4A5DEB;
constexpr u32 kLzssTailVa = 0x4A5DF0;
constexpr u32 kLzssGroupHandlers = 0x4F6570;
constexpr u32 kSampleDecodeVa = 0x4A0C00;
constexpr u32 kSampleReaderTable = 0x4F6540;

// Where the sample decoder keeps its state.
constexpr u32 kSampleBitCounter = 0x64FF50;
constexpr u32 kSampleSource = 0x64FF54;
constexpr u32 kSampleSignBit = 0x64FFC4;
constexpr u32 kSampleModulus = 0x64FFC6;
constexpr u32 kSamplePrevWidth = 0x65054F;
constexpr u32 kSampleWidth = 0x650550;

// Expands the LzssStream of `length` bytes at `source` into `destination`; returns the address
// one past the last output position. The output's room is the guest memory from the destination
// to the end of the low window.
u32 lzss_decompress(u32 destination, u32 source, u32 length);

// The same with the output's room given.
u32 lzss_decompress_bounded(u32 destination, u32 room, u32 source, u32 length);

// Decodes floor(count / 8) blocks of the CompressedSample stream at `source` into `destination`.
void sample_decode(u32 source, u32 destination, u32 count);

}  // namespace sys
