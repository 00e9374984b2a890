/*
 * Builds the capture's header in little-endian byte order and converts its samples.
 */
#include "audio/wav_capture.h"

#include <cstring>

namespace {
void put32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}
void put16(u8* p, u16 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
}  // namespace

void wav_write_header(std::FILE* file, u32 data_bytes) {
    u8 h[44];
    std::memcpy(h, "RIFF", 4);
    // The RIFF size omits its own first 8 bytes: 44 - 8 = 36.
    put32(h + 4, data_bytes + 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, 2);
    put32(h + 24, 48000);
    put32(h + 28, 192000);
    put16(h + 32, 4);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
    std::fseek(file, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file);
    // Returns to the end so that later writes append.
    std::fseek(file, 0, SEEK_END);
}

i16 wav_sample(float s) {
    // A NaN fails both comparisons and becomes -32768.
    const float v = s * 32767.0f;
    if (v > 32767.0f) return 32767;
    return static_cast<i16>(v > -32768.0f ? v : -32768.0f);
}
