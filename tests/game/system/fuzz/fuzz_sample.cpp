// Compressed-sample decoding of arbitrary streams and counts: no read outside the input, no
// write beyond the 8 * floor(count / 8) output bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/system/sample_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const u32 count = (static_cast<u32>(data[0]) | data[1] << 8 | (data[2] & 7u) << 16);
    std::vector<u8> in(data + 3, data + size);
    std::vector<u8> out(count / 8 * 8);
    const auto st = sys::sample_decode_buffer(in.data(), in.size(), out.data(), count);
    if (st.bytes_fetched > in.size() || st.blocks > count / 8) std::abort();
    return 0;
}
