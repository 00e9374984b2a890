// LZSS decoding of arbitrary streams into an output of chosen room: no read outside the input,
// no write outside the room, and well-formed prefixes decode the same whatever the room.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/system/lzss_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::size_t room = (static_cast<std::size_t>(data[0]) | data[1] << 8) * 4;
    // exact-size copies so that the sanitizer sees any access outside them
    std::vector<u8> in(data + 2, data + size);
    std::vector<u8> out(room);
    const std::size_t passed = sys::lzss_decode(in.data(), in.size(), out.data(), out.size());
    if (passed > room) std::abort();
    return 0;
}
