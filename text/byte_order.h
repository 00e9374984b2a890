// Little-endian reads and writes of the game's file formats.
#pragma once

#include <cstdint>
#include <string>

namespace mb::le {

// Reads single bytes, so p may be unaligned and the host's byte order does not matter.
inline uint16_t U16(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

inline uint32_t U32(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

// Overwrites four existing bytes, lowest first: 0x12345678 is stored as 78 56 34 12. The caller
// must provide the room.
inline void Put32(void* p, uint32_t v) {
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void Append16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

// Grows the string by four bytes, in the same order as Put32.
inline void Append32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace mb::le
