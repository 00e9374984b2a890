// Decoding of the game's run-length sprite streams into 16-bit texels: 0 transparent,
// 0x100 | c an opaque texel of colour c.
#pragma once

#include <cstdint>

int64_t mb_sprite_decode(const uint8_t* data, uint64_t size, int32_t width, int32_t height,
                         uint16_t* out);
int64_t mb_sprite_decode_prefix(const uint8_t* data, uint64_t size, int32_t width, int32_t height,
                                uint64_t limit, uint16_t* out);
