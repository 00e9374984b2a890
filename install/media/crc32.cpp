/*
 * Computes the CRC-32 of one memory range in a single call, eight bytes a round and then byte by
 * byte for the last zero to seven.
 */
#include <array>
#include <cstdint>

#include "install/media/inflate.h"

namespace mb {

namespace {

// Eight tables for slicing-by-8; table 0 is the classic reflected CRC-32 table (0xEDB88320).
// All of them are constants computed by the compiler.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeTables() {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    // Entry t[s][i] is the effect of byte i followed by s zero bytes, built by pushing one more
    // zero byte through table 0.
    for (uint32_t i = 0; i < 256; ++i)
        for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}

constexpr auto kCrcTables = MakeTables();

}  // namespace

uint32_t Crc32(const void* bytes, uint64_t length) {
    // Returns before the pointer is used; the full calculation would also give 0.
    if (length == 0) return 0;
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t c = 0xFFFFFFFFu;
    while (length >= 8) {
        uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                           uint32_t(p[3]) << 24);
        uint32_t hi =
            uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        // The first byte has seven more after it in the round, hence table 7, and the last has
        // none, hence table 0.
        c = kCrcTables[7][lo & 0xFF] ^ kCrcTables[6][(lo >> 8) & 0xFF] ^
            kCrcTables[5][(lo >> 16) & 0xFF] ^ kCrcTables[4][lo >> 24] ^ kCrcTables[3][hi & 0xFF] ^
            kCrcTables[2][(hi >> 8) & 0xFF] ^ kCrcTables[1][(hi >> 16) & 0xFF] ^
            kCrcTables[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    while (length--) c = kCrcTables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

}  // namespace mb
