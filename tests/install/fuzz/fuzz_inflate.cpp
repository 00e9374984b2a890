// Raw DEFLATE with a chosen expected size and preset window; whatever zlib decodes completely,
// the own decoder must decode to the same bytes.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "install/media/inflate.h"

// The reference buffer holds 1 MiB and is reused between runs. A stream that is malformed, cut
// short or longer than that does not reach Z_STREAM_END and is not compared.
static void CompareWithZlib(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> reference(1 << 20);
    z_stream s{};
    // Negative window bits make zlib expect raw DEFLATE without a header or checksum, here with a
    // 32 KiB window.
    if (inflateInit2(&s, -15) != Z_OK) return;
    s.next_in = const_cast<Bytef*>(data);
    s.avail_in = static_cast<uInt>(size);
    s.next_out = reference.data();
    s.avail_out = static_cast<uInt>(reference.size());
    int ret = inflate(&s, Z_FINISH);
    uint64_t produced = s.total_out;
    inflateEnd(&s);
    if (ret != Z_STREAM_END) return;
    std::vector<uint8_t> out;
    if (!mb::Inflate(data, size, produced, &out) ||
        !std::equal(out.begin(), out.end(), reference.begin()))
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CompareWithZlib(data, size);
    if (size < 4) return 0;
    // A 16-bit size shifted by 0 to 15 bits reaches from 0 to almost 2 GiB.
    uint64_t expected = uint64_t(data[0] | data[1] << 8) << (data[2] & 15);
    // The top bit switches the preset window on; the other bits give 0 to 32512 bytes in steps of
    // 256.
    uint64_t history = data[3] & 0x80 ? (data[3] & 0x7F) * 256u : 0;
    std::vector<uint8_t> out(history, 0x5A);
    mb::Inflate(data + 4, size - 4, expected, &out, {}, history);
    mb::Crc32(data, size);
    return 0;
}
