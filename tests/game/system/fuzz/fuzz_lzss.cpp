// LZSS decoding of arbitrary streams into an output of chosen room, against item-by-item
// decoding with the same stopping rules: no read outside the input, no write outside the room,
// and the fast path gives exactly the bytes of the plain decoding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/system/lzss_codec.h"

namespace {
std::size_t reference(const u8* in, std::size_t n, u8* out, std::size_t room) {
    std::size_t i = 0, pos = 0;
    while (i < n) {
        const u8 flags = in[i++];
        for (int k = 0; k < 8 && i < n; ++k) {
            if (flags >> k & 1) {
                if (n - i < 2) return pos;
                const std::size_t w = in[i] | in[i + 1] << 8;
                const std::size_t len = (w & 15) + 3, dist = w >> 4;
                if (dist > pos || len > room - pos) return pos;
                i += 2;
                if (dist)
                    for (std::size_t j = 0; j < len; ++j) out[pos + j] = out[pos + j - dist];
                pos += len;
            } else {
                if (pos == room) return pos;
                out[pos++] = in[i++];
            }
        }
    }
    return pos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::size_t room = (static_cast<std::size_t>(data[0]) | data[1] << 8) * 4;
    // exact-size copies so that the sanitizer sees any access outside them
    std::vector<u8> in(data + 2, data + size);
    std::vector<u8> out(room, 0x5A), want(room, 0x5A);
    const std::size_t passed = sys::lzss_decode(in.data(), in.size(), out.data(), out.size());
    const std::size_t expected = reference(in.data(), in.size(), want.data(), want.size());
    if (passed != expected || out != want) std::abort();
    return 0;
}
