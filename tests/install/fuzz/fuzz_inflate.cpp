// Raw DEFLATE with a chosen expected size and preset window.
#include <cstdint>
#include <vector>

#include "install/media/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint64_t expected = uint64_t(data[0] | data[1] << 8) << (data[2] & 15);
    uint64_t history = data[3] & 0x80 ? (data[3] & 0x7F) * 256u : 0;
    std::vector<uint8_t> out(history, 0x5A);
    mb::Inflate(data + 4, size - 4, expected, &out, {}, history);
    mb::Crc32(data, size);
    return 0;
}
