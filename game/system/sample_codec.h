// The compressed sound-sample bit stream on plain byte buffers. Blocks of eight samples, each
// sample the residual of a fixed linear predictor; a block keeps the residual width of the one
// before it or names a new one (1 to 10 bits, or 11: residuals all zero). Bits run most
// significant first across bytes and blocks.
#pragma once
#include <cstddef>

#include "runtime/types.h"

namespace sys {

// The decoder's state as the guest program keeps it at the end of a call.
struct SampleDecoderState {
    u32 bytes_fetched = 0;  // bytes of the stream read (only as far as the bits needed)
    u32 bit_counter = 1;    // bits left in the last fetched byte, plus one
    u8 width_index = 1;     // width code in force minus 1 (10: the zero-residual code)
    u16 sign_bit = 1;
    u16 modulus = 2;
    u32 blocks = 0;  // blocks decoded whole
};

// Residual width code of the zero-residual blocks.
constexpr u32 kSampleZeroCode = 11;

// Decodes floor(count / 8) blocks of the stream of `in_size` bytes at `in` into `out` (which
// must hold 8 * floor(count / 8) bytes) and returns the state at the end. A damaged stream stops
// the decoding: a width code of 0 or 12 to 15, or a block whose bits run past the input's end,
// leaves that block and the ones after it unwritten (a block cut by the input end keeps the
// samples written before the cut).
SampleDecoderState sample_decode_buffer(const u8* in, std::size_t in_size, u8* out, u32 count);

}  // namespace sys
