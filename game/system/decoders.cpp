#include "game/system/decoders.h"

#include <array>

#include "game/system/lzss_codec.h"
#include "game/system/sample_codec.h"
#include "runtime/guest/image.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_memory.h"

namespace sys {
namespace {
using mb::guest::FuncScope;

// Bytes of guest memory from `at` to the end of the low window (0 outside it).
u32 room_from(u32 at) {
    return at < kLowWindowSize ? kLowWindowSize - at : 0;
}

}  // namespace

u32 lzss_decompress_bounded(u32 destination, u32 room, u32 source, u32 length) {
    FuncScope f(kLzssDecompressVa);
    if (length > room_from(source)) length = room_from(source);
    if (room > room_from(destination)) room = room_from(destination);
    const std::size_t passed = lzss_decode(dos32_mem(source), length, dos32_mem(destination), room);
    return destination + static_cast<u32>(passed);
}

u32 lzss_decompress(u32 destination, u32 source, u32 length) {
    return lzss_decompress_bounded(destination, room_from(destination), source, length);
}

void sample_decode(u32 source, u32 destination, u32 count) {
    FuncScope f(kSampleDecodeVa);
    u32 out_room = room_from(destination);
    if (count / 8 * 8 > out_room) count = out_room / 8 * 8;
    const SampleDecoderState st =
        sample_decode_buffer(dos32_mem(source), room_from(source), dos32_mem(destination), count);
    wr32(kSampleBitCounter, st.bit_counter);
    wr32(kSampleSource, source + st.bytes_fetched);
    wr16(kSampleSignBit, st.sign_bit);
    wr16(kSampleModulus, st.modulus);
    wr8(kSamplePrevWidth, st.width_index);
    wr8(kSampleWidth, st.width_index);
}

MB_GUEST_ROUTINE(kLzssDecompressVa, lzss_decompress, mb::guest::StackCaller);
MB_GUEST_ROUTINE(kSampleDecodeVa, sample_decode, mb::guest::StackCaller);

// The entries of the sample decoder's residual readers, one per width index (the decoder is
// built natively; the table stays as the guest image carries it).
using SampleReaderTable = std::array<u32, 11>;
MB_GUEST_DATA(kSampleReaderTable, SampleReaderTable, sample_field_readers,
              {0x4A0EB8, 0x4A0E97, 0x4A0E76, 0x4A0E55, 0x4A0E34, 0x4A0E13, 0x4A0DF2, 0x4A0DD1,
               0x4A0DB0, 0x4A0D8F, 0x4A0D6E});

}  // namespace sys
