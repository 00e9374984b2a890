// Compressed-sample decoding of arbitrary streams and counts against a bit-by-bit decoding with
// the same stopping rules: no read outside the input, no write beyond the 8 * floor(count / 8)
// output bytes, and the block-wide field reads give exactly the plain decoding's bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/system/sample_codec.h"

namespace {
struct Bits {
    const u8* p;
    u64 n, pos = 0;
    bool get(u32 w, u32& v) {
        if (pos + w > n * 8) return false;
        v = 0;
        for (u32 i = 0; i < w; ++i, ++pos) v = v << 1 | ((p[pos / 8] >> (7 - pos % 8)) & 1u);
        return true;
    }
};

u32 reference(const u8* in, std::size_t size, u8* out, u32 count) {
    Bits b{in, size};
    u32 index = 1, width = 2, sign = 1, blocks = 0;
    i64 y1 = 0, d1 = 0, d2 = 0, d3 = 0;
    for (; blocks < count / 8; ++blocks) {
        u32 flag, code, v;
        if (!b.get(1, flag)) break;
        if (flag) {
            if (!b.get(4, code) || code < 1 || code > 11) break;
            index = code - 1, width = code == 11 ? 0 : code, sign = 1u << (code - 1);
        }
        for (int k = 0; k < 8; ++k) {
            i64 r = 0;
            if (index != 10) {
                if (!b.get(width, v)) return blocks;
                r = (v & sign) ? static_cast<i64>(v) - 2 * static_cast<i64>(sign) : v;
            }
            // the guest's 32-bit arithmetic, floor division by 4
            const i64 t = static_cast<i32>(static_cast<u32>(2 * d1 - d2 - d3));
            const i64 p =
                static_cast<i32>(static_cast<u32>(y1 + (t >= 0 ? t / 4 : -((-t + 3) / 4))));
            const i64 y = static_cast<i32>(static_cast<u32>(p - r));
            out[8 * blocks + k] = static_cast<u8>(y + 128);
            d3 = d2, d2 = d1, d1 = static_cast<i32>(static_cast<u32>(y - y1)), y1 = y;
        }
    }
    return blocks;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const u32 count = (static_cast<u32>(data[0]) | data[1] << 8 | (data[2] & 7u) << 16);
    std::vector<u8> in(data + 3, data + size);
    std::vector<u8> out(count / 8 * 8, 0x5A), want(count / 8 * 8, 0x5A);
    const auto st = sys::sample_decode_buffer(in.data(), in.size(), out.data(), count);
    const u32 blocks = reference(in.data(), in.size(), want.data(), count);
    if (st.bytes_fetched > in.size() || st.blocks != blocks || out != want) std::abort();
    return 0;
}
