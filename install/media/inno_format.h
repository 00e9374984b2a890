// Constants and little helpers shared by the Inno Setup reader and its extractor.
#pragma once

#include <cstdint>

namespace mb::inno {

inline constexpr uint8_t kSliceMagic[8] = {'i', 'd', 's', 'k', 'a', '3', '2', 0x1A};
inline constexpr uint8_t kChunkMagic[4] = {'z', 'l', 'b', 0x1A};
inline constexpr char kDamaged[] = "The installer's setup data is damaged.";
inline constexpr char kDataDamaged[] = "The installer's data is damaged.";
inline constexpr uint16_t kFlagCallFilter = 0x10;
inline constexpr uint16_t kFlagEncrypted = 0x40;
inline constexpr uint16_t kFlagCompressed = 0x80;
inline constexpr uint64_t kMaxZlibPiece = 268435456;

inline uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t Le64(const uint8_t* p) {
    return Le32(p) | uint64_t(Le32(p + 4)) << 32;
}

}  // namespace mb::inno
