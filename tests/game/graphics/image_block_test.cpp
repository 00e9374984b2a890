// Image blocks: the LZSS decoder's two stages, decoding into the scratch buffer, rectangle and
// mirrored copies.
#include "game/graphics/image_block.h"

#include <gtest/gtest.h>

#include "drawing_fixture.h"
#include "game/graphics/lzss.h"
#include "runtime/cpu_state.h"

namespace {
using namespace draw_test;

// Decodes a stream into a buffer prefilled with 0xAA; returns the bytes and the decoded length.
std::pair<std::vector<u8>, u32> decode(const std::vector<u8>& stream, u32 room = 64) {
    std::vector<u8> out;
    u32 length = 0;
    EXPECT_EQ(run_drawing([&] {
                  const u32 src = alloc(static_cast<u32>(stream.size()) + 1);
                  put(src, stream);
                  const u32 dst = alloc(room);
                  // The fill shows which bytes the decoder wrote and which it left alone.
                  std::memset(dos32_mem(dst), 0xAA, room);
                  // The decoder returns the address just past its output, so the difference is the
                  // decoded length.
                  length = gfx::lzss_decompress(dst, src, static_cast<u32>(stream.size())) - dst;
                  // The whole room is returned, not just the decoded part, so that callers can
                  // check the bytes behind the end.
                  out = get(dst, room);
              }),
              0);
    return {out, length};
}

TEST(Lzss, TokensMatchesAndTheTail) {
    // literals a, b; then the word 0022h: length 5 from distance 2
    auto [out, n] = decode({0x04, 'a', 'b', 0x22, 0x00});
    // The flag byte 04h is read from its lowest bit: two literals, then a match. The match reaches
    // into its own output, so it must be copied byte by byte: ab grows by ababa to 7 bytes.
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 7), "abababa");
    EXPECT_EQ(out[7], 0xAA);
    // distance 0 passes its length over and leaves the bytes as they were
    auto [kept, m] = decode({0x02, 'x', 0x00, 0x00, 'y'});
    // The word 0000h has length 3, the shortest match, so x, three skipped bytes and y make 5.
    EXPECT_EQ(m, 5u);
    EXPECT_EQ(kept[0], 'x');
    EXPECT_EQ(kept[1], 0xAA);
    EXPECT_EQ(kept[4], 'y');
}

TEST(Lzss, StreamsAtAndJustAboveTheGroupSize) {
    // One flag byte goes with up to eight literals, so these streams have 17, 18, 20, 45 and 113
    // bytes.
    for (u32 literals : {15u, 16u, 17u, 40u, 100u}) {
        std::vector<u8> stream, plain;
        for (u32 i = 0; i < literals; ++i) {
            // A zero flag byte marks the next eight tokens as literals, so the stream decodes to
            // its own data bytes.
            if (i % 8 == 0) stream.push_back(0);
            stream.push_back(static_cast<u8>(i * 3 + 1));
            plain.push_back(static_cast<u8>(i * 3 + 1));
        }
        auto [out, n] = decode(stream, 128);
        EXPECT_EQ(n, literals) << stream.size() << " stream bytes";
        EXPECT_EQ(std::vector<u8>(out.begin(), out.begin() + literals), plain);
        // The byte after the last literal keeps its fill: unused flag bits in the last group must
        // not produce output.
        EXPECT_EQ(out[literals], 0xAA);
    }
}

TEST(ImageBlock, StoredAndPackedDecodeAlike) {
    std::vector<u8> content(300);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<u8>(i * 13);
    ASSERT_EQ(run_drawing([&] {
                  const u32 stored = make_block(content, false);
                  wr32(stored + 4, 0xCCCCCCCC);  // a stored block's second word is not read
                  const u32 packed = make_block(content, true);
                  // A stored block is not copied; its pixels are used in place, right behind the
                  // eight-byte header.
                  EXPECT_EQ(gfx::image_pixels(stored), stored + 8);
                  EXPECT_EQ(gfx::image_decoded_size(), 300);
                  const u32 scratch = gfx::image_pixels(packed);
                  // A packed block is decoded into the scratch buffer, so the address lies outside
                  // the block.
                  EXPECT_NE(scratch, packed + 8);
                  EXPECT_EQ(get(scratch, 300), content);
                  const u32 dest = alloc(300);
                  gfx::image_unpack(dest, stored);
                  EXPECT_EQ(get(dest, 300), content);
                  // Cleared so that the second unpack cannot pass on the bytes left by the first.
                  std::memset(dos32_mem(dest), 0, 300);
                  gfx::image_unpack(dest, packed);
                  EXPECT_EQ(get(dest, 300), content);
              }),
              0);
}

TEST(ImageBlock, RectangleCopies) {
    // a 64 x 16 picture
    std::vector<u8> picture(64 * 16);
    // The values run from 1 to 251 and are never 0, so a zero in the destination means the copy
    // did not touch it. The period of 251 also keeps neighbouring rows of 64 different.
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<u8>(1 + i % 251);
    for (bool packed : {false, true}) {
        ASSERT_EQ(
            run_drawing([&] {
                const u32 block = make_block(picture, packed);
                const u32 dest = alloc(100 * 40);
                std::memset(dos32_mem(dest), 0, 100 * 40);
                // Takes 20 x 8 pixels from (10, 5) of the 64-wide picture to (3, 2) of a 100-wide
                // destination.
                gfx::image_copy_rect(block, 64, 10, 5, 20, 8, dest, 100, 3, 2);
                for (int y = 0; y < 40; ++y)
                    for (int x = 0; x < 100; ++x) {
                        // The first pixel copied, at (3, 2), comes from 5 * 64 + 10 = 330, which
                        // holds 1 + 330 % 251 = 80.
                        const bool in = x >= 3 && x < 23 && y >= 2 && y < 10;
                        const u8 want =
                            in ? picture[static_cast<std::size_t>((y - 2 + 5) * 64 + x - 3 + 10)]
                               : 0;
                        ASSERT_EQ(rd8(dest + static_cast<u32>(y * 100 + x)), want)
                            << packed << " " << x << "," << y;
                    }
                // the whole picture at the same pitch: straight into the destination
                const u32 whole = alloc(64 * 20);
                gfx::image_copy_rect(block, 64, 0, 0, 64, 16, whole, 64, 0, 1);
                EXPECT_EQ(get(whole + 64, 64 * 16), picture);
                // height 0 draws nothing; a rectangle taller than the content neither
                std::memset(dos32_mem(dest), 0, 100 * 40);
                gfx::image_copy_rect(block, 64, 0, 0, 5, 0, dest, 100, 0, 0);
                // Row 16 would start at 16 * 64 = 1024, exactly the end of the content, so the
                // call is refused as a whole and not cut to 16 rows.
                gfx::image_copy_rect(block, 64, 0, 0, 5, 17, dest, 100, 0, 0);
                EXPECT_EQ(get(dest, 100 * 40), std::vector<u8>(100 * 40, 0));
            }),
            0);
    }
}

TEST(ImageBlock, MirroredCopyReversesEveryRow) {
    // The widths include multiples of four and the remainders around them, and a single column,
    // where mirroring changes nothing.
    for (int width : {1, 2, 3, 4, 5, 9, 17}) {
        std::vector<u8> picture(static_cast<std::size_t>(width * 3));
        for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<u8>(i + 1);
        ASSERT_EQ(run_drawing([&] {
                      const u32 block = make_block(picture, false);
                      const u32 dest = alloc(32 * 3);
                      std::memset(dos32_mem(dest), 0, 32 * 3);
                      gfx::image_blit_mirrored(block, width, 3, dest, 32);
                      for (int y = 0; y < 3; ++y) {
                          for (int x = 0; x < width; ++x)
                              EXPECT_EQ(
                                  rd8(dest + static_cast<u32>(y * 32 + x)),
                                  picture[static_cast<std::size_t>(y * width + width - 1 - x)])
                                  << width;
                          // The destination rows are 32 bytes apart, so the byte after the row
                          // shows whether the copy ran over its width.
                          EXPECT_EQ(rd8(dest + static_cast<u32>(y * 32 + width)), 0);
                      }
                  }),
                  0);
    }
}

TEST(ImageBlock, APackedBlockAboveTheScratchSizeIsFatal) {
    u32 at_limit = 0;
    ASSERT_EQ(run_drawing([&] {
                  const u32 block = alloc(16);
                  // The largest size a packed block may declare; one more, further down, ends the
                  // program.
                  wr32(block, 256000);
                  wr32(block + 4, 1);
                  wr8(block + 8, 0);  // one flag byte: decodes nothing
                  at_limit = gfx::image_pixels(block);
                  // The top bit marks a stored block and the other bits give its size. Such a
                  // block is not decoded, so the scratch limit does not apply to it.
                  wr32(block, 0x80000000u | 300000);  // stored: accepted at any size
                  gfx::image_pixels(block);
              }),
              0);
    // Checked after the run: the block at the limit was given an address instead of ending the
    // program.
    EXPECT_NE(at_limit, 0u);
    const int code = run_drawing([&] {
        const u32 block = alloc(16);
        wr32(block, 256001);
        wr32(block + 4, 1);
        gfx::image_pixels(block);
    });
    EXPECT_EQ(code, 1);
}

}  // namespace
