/*
 * Runs small hand-made pictures through present_xrgb and checks when the source memory is returned
 * as it is, when it is converted into a shared buffer, and when it is refused. That buffer lives
 * on between calls, so a returned pointer holds the picture only until a later conversion. Two
 * further tests cover the conditions for movie enhancement, which read the global g_present, and
 * the table from filter setting to shader mode.
 */
#include "present/picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

present_frame frame(const void* px, int w, int h, int bits, int pitch,
                    const uint32_t* pal = nullptr) {
    present_frame f{};
    // Only the pointers are stored, so the caller's pixels and palette must outlive the frame.
    f.pixels = px;
    f.width = w;
    f.height = h;
    f.bits = bits;
    f.pitch = pitch;
    f.palette = pal;
    return f;
}

TEST(PresentXrgb, PackedPicturesAreUsedInPlace) {
    std::vector<uint32_t> px(4 * 3, 0xFF123456);
    // Pitch 0 stands for rows without gaps, which for 4 pixels of 4 bytes is the same as 16.
    for (int pitch : {0, 16}) {
        present_frame f = frame(px.data(), 4, 3, 32, pitch);
        EXPECT_EQ(present_xrgb(&f), px.data());
    }
}

TEST(PresentXrgb, RepacksWideRowsAndConvertsDepths) {
    // 32-bit rows with 64 spare bytes each.
    const int w = 3, h = 2, pitch = w * 4 + 64;
    // The 0xEE filling would show up in the output if spare bytes were taken for pixels.
    std::vector<uint8_t> wide(size_t(pitch) * h, 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t v = uint32_t(y * 16 + x);
            std::memcpy(&wide[size_t(y) * pitch + x * 4], &v, 4);
        }
    present_frame f = frame(wide.data(), w, h, 32, pitch);
    const uint32_t* out = present_xrgb(&f);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(static_cast<const void*>(out), static_cast<const void*>(wide.data()));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(out[y * w + x], uint32_t(y * 16 + x));

    // 8-bit: the palette's top byte is cleared.
    uint32_t pal[256] = {};
    pal[7] = 0xAB102030;
    uint8_t idx[2] = {7, 0};
    f = frame(idx, 2, 1, 8, 0, pal);
    out = present_xrgb(&f);
    EXPECT_EQ(out[0], 0x00102030u);
    EXPECT_EQ(out[1], 0u);

    // 16-bit RGB 5-6-5 widened by repeating top bits.
    const uint16_t words[] = {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0821};
    // 0x0821 has the lowest bit set in each channel: 5-bit 1 becomes 8, 6-bit 1 becomes 4, hence
    // 0x080408.
    const uint32_t want[] = {0x00FFFFFF, 0x00FF0000, 0x0000FF00, 0x000000FF, 0x00080408};
    f = frame(words, 5, 1, 16, 0);
    out = present_xrgb(&f);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], want[i]) << i;
}

TEST(PresentXrgb, BufferGrowsToExactSizeAndIsReused) {
    std::vector<uint8_t> idx(64 * 64, 1);
    uint32_t pal[256] = {};
    present_frame f = frame(idx.data(), 64, 64, 8, 0, pal);
    const uint32_t* big = present_xrgb(&f);
    int64_t cap = present_xrgb_capacity();
    // Capacity counts pixels. An earlier conversion may have left the buffer larger, so only a
    // lower bound holds here.
    EXPECT_GE(cap, 64 * 64);
    f = frame(idx.data(), 8, 8, 8, 0, pal);
    EXPECT_EQ(present_xrgb(&f), big);
    EXPECT_EQ(present_xrgb_capacity(), cap);
    std::vector<uint8_t> huge(200 * 100, 2);
    f = frame(huge.data(), 200, 100, 8, 0, pal);
    EXPECT_NE(present_xrgb(&f), nullptr);
    // Growth goes to exactly 20000 pixels, with no reserve added.
    EXPECT_EQ(present_xrgb_capacity(), 200 * 100);
}

TEST(PresentXrgb, RefusesDepthsOutsideTheContract) {
    uint8_t px[16] = {};
    present_frame f = frame(px, 2, 2, 24, 0);
    EXPECT_EQ(present_xrgb(&f), nullptr);
    f = frame(px, 2, 2, 8, 0, nullptr);  // 8-bit without a palette
    EXPECT_EQ(present_xrgb(&f), nullptr);
}

TEST(PresentFrameEnhanced, NeedsMovieSettingAndGpu) {
    uint32_t movie[4] = {};
    PresentSettings saved = g_present;
    g_present = PresentSettings{};
    g_present.video_enhance = 1;
    present_frame f{};
    f.movie = movie;
    f.movie_w = 2;
    f.movie_h = 2;
    // With every condition met the answer is 1. Each later check breaks one condition and the next
    // step repairs it, so a 0 has a single cause.
    EXPECT_EQ(present_frame_enhanced(&f), 1);
    f.movie_h = 0;
    EXPECT_EQ(present_frame_enhanced(&f), 0);
    f.movie_h = 2;
    g_present.plain_renderer = 1;
    EXPECT_EQ(present_frame_enhanced(&f), 0);
    g_present.plain_renderer = 0;
    g_present.video_enhance = 0;
    EXPECT_EQ(present_frame_enhanced(&f), 0);
    g_present.video_enhance = 1;
    f.movie = nullptr;
    EXPECT_EQ(present_frame_enhanced(&f), 0);
    g_present = saved;
}

TEST(ShaderMode, FilterTable) {
    EXPECT_EQ(present_shader_mode(0), 3);
    EXPECT_EQ(present_shader_mode(1), 1);
    EXPECT_EQ(present_shader_mode(2), 0);
    // Settings 3 and -1 get the same mode as setting 0.
    EXPECT_EQ(present_shader_mode(3), 3);
    EXPECT_EQ(present_shader_mode(-1), 3);
}

}  // namespace
