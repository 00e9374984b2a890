// The game's LZSS decoder: a flag byte, read from bit 0 up, before up to eight tokens; a clear bit
// is a literal byte, a set bit a little-endian word w copying (w & 15) + 3 bytes from w >> 4 bytes
// back, byte by byte.
#pragma once
#include "runtime/guest/memory_view.h"

namespace gfx {

// Decodes source_length bytes at source into dest; returns the address after the last byte
// written. Whole groups run without an end test while one surely fits; the tail tests the end
// after every token.
u32 lzss_decompress(u32 dest, u32 source, u32 source_length);

}  // namespace gfx
