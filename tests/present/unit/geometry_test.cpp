/*
 * Pins down the arithmetic that places a picture in a window and maps the pointer back into it.
 * Rectangles are half-open, with right and bottom one past the last pixel. The cases compare exact
 * integers, so a change of rounding shows up at once. Further tests cover the shown part of a
 * frame, the column dropping for movies, window sizes and the monitor choice.
 */
#include "present/geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RectCase {
    int w, h, aw, ah, stretch;
    mb_rect_t want;
};

// An odd leftover gives its extra pixel to the right or bottom: 1921 x 1080 at 4:3 needs 1440
// columns, and of the 481 left over 240 go to the left. A leftover of one pixel is absorbed
// instead, so 1441 x 1080 and 800 x 601 fill the window.
TEST(PresentRect, FitsAspectWithSnapAndOddLeftovers) {
    const RectCase cases[] = {
        {1920, 1080, 4, 3, 0, {240, 0, 1680, 1080}},   {1921, 1080, 4, 3, 0, {240, 0, 1680, 1080}},
        {1366, 768, 4, 3, 0, {171, 0, 1195, 768}},     {1280, 1024, 4, 3, 0, {0, 32, 1280, 992}},
        {800, 601, 4, 3, 0, {0, 0, 800, 601}},         {1441, 1080, 4, 3, 0, {0, 0, 1441, 1080}},
        {1920, 1080, 576, 320, 0, {0, 6, 1920, 1073}}, {1920, 1080, 4, 3, 1, {0, 0, 1920, 1080}},
        {1920, 1080, 0, 3, 0, {0, 0, 1920, 1080}},     {1920, 1080, 4, -1, 0, {0, 0, 1920, 1080}},
        {0, 1080, 4, 3, 0, {0, 0, 0, 1080}},
    };
    for (const RectCase& c : cases) {
        mb_rect_t r = mb_present_rect(c.w, c.h, c.aw, c.ah, c.stretch);
        EXPECT_EQ(r.left, c.want.left) << c.w << "x" << c.h;
        EXPECT_EQ(r.top, c.want.top) << c.w << "x" << c.h;
        EXPECT_EQ(r.right, c.want.right) << c.w << "x" << c.h;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.w << "x" << c.h;
    }
}

present_frame frame_of(int w, int h, int aw, int ah) {
    present_frame f{};
    f.width = w;
    f.height = h;
    f.aspect_w = aw;
    f.aspect_h = ah;
    return f;
}

void expect_rect(const mb_rect_t& r, int l, int t, int rr, int b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rr);
    EXPECT_EQ(r.bottom, b);
}

TEST(PresentFit, IntegerScalingAndFallbacks) {
    mb_rect_t r;
    present_frame f = frame_of(320, 200, 4, 3);
    // The largest whole factor is 5: 320 x 5 = 1600 and 200 x 5 = 1000 leave 320 and 80 pixels,
    // hence the offsets 160 and 40. The 4:3 aspect is not applied here.
    present_fit(1920, 1080, &f, 1, 0, &r);
    expect_rect(r, 160, 40, 1760, 1040);
    present_fit(1280, 800, &f, 1, 0, &r);
    expect_rect(r, 0, 0, 1280, 800);
    // Smaller than the picture: the aspect fit takes over.
    present_fit(300, 200, &f, 1, 0, &r);
    // 200 x 4 / 3 rounds to 267, and the 33 spare columns put the left edge at 16.
    expect_rect(r, 16, 0, 283, 200);
    // Integer scaling ignores stretch; stretch alone fills the window.
    present_fit(1920, 1080, &f, 1, 1, &r);
    expect_rect(r, 160, 40, 1760, 1040);
    present_fit(1920, 1080, &f, 0, 1, &r);
    expect_rect(r, 0, 0, 1920, 1080);
    // Own pixel shape when aspect_w is not positive; whole window when aspect_h is not.
    f = frame_of(320, 200, 0, 0);
    present_fit(1600, 1200, &f, 0, 0, &r);
    expect_rect(r, 0, 100, 1600, 1100);
    f = frame_of(320, 200, 4, 0);
    present_fit(1600, 1200, &f, 0, 0, &r);
    expect_rect(r, 0, 0, 1600, 1200);
    // An empty picture counts as 1 x 1: integer scaling makes it a centred square.
    f = frame_of(0, 0, 0, 0);
    present_fit(100, 50, &f, 1, 0, &r);
    expect_rect(r, 25, 0, 75, 50);
}

TEST(PointerMapping, ExactAndWholeClampAtEdges) {
    mb_rect_t r{240, 0, 1680, 1080};
    double fx, fy;
    present_to_frame_exact(&r, 320, 200, 240 + 720, 540, &fx, &fy);
    EXPECT_DOUBLE_EQ(fx, 160.0);
    EXPECT_DOUBLE_EQ(fy, 100.0);
    // Column 1680 is one past the rectangle. The result stops 0.001 short of the size, so that
    // cutting it to a whole number still yields 319 and 199.
    present_to_frame_exact(&r, 320, 200, 1680, 2000, &fx, &fy);
    EXPECT_DOUBLE_EQ(fx, 320 - 0.001);
    EXPECT_DOUBLE_EQ(fy, 200 - 0.001);
    present_to_frame_exact(&r, 320, 200, 100, -5, &fx, &fy);
    EXPECT_EQ(fx, 0);
    EXPECT_EQ(fy, 0);
    int ix, iy;
    present_to_frame(&r, 320, 200, 1700, 1079, &ix, &iy);
    EXPECT_EQ(ix, 319);
    EXPECT_EQ(iy, 199);
    // 5 x 320 / 1440 = 1.11 and 10 x 200 / 1080 = 1.85 both become 1: whole positions are cut, not
    // rounded.
    present_to_frame(&r, 320, 200, 245, 10, &ix, &iy);
    EXPECT_EQ(ix, 1);
    EXPECT_EQ(iy, 1);
    // A rectangle without width has to give 0 and not be divided by.
    mb_rect_t empty{5, 5, 5, 9};
    present_to_frame_exact(&empty, 320, 200, 300, 300, &fx, &fy);
    EXPECT_EQ(fx, 0);
    EXPECT_EQ(fy, 0);
    present_to_frame(&empty, 320, 200, 300, 300, &ix, &iy);
    EXPECT_EQ(ix, 0);
    EXPECT_EQ(iy, 0);
}

TEST(FrameView, MovieAreaOnlyInMode101) {
    mb_frame_view_t v;
    mb_frame_view(&v, 640, 480, 0x101);
    EXPECT_EQ(v.x, 32);
    EXPECT_EQ(v.y, 15);
    EXPECT_EQ(v.width, 576);
    EXPECT_EQ(v.height, 320);
    EXPECT_EQ(v.aspect_w, 576);
    EXPECT_EQ(v.aspect_h, 320);
    // The mode decides and not the size: 640 x 480 in another mode keeps the whole frame at 4:3.
    for (auto [w, h, mode] : {std::tuple{640, 480, 0x13}, {320, 200, 0x13}, {640, 480, 0x100}}) {
        mb_frame_view(&v, w, h, mode);
        EXPECT_EQ(v.x, 0);
        EXPECT_EQ(v.y, 0);
        EXPECT_EQ(v.width, w);
        EXPECT_EQ(v.height, h);
        EXPECT_EQ(v.aspect_w, 4);
        EXPECT_EQ(v.aspect_h, 3);
    }
}

TEST(MovieUnwiden, DropsEveryFourthColumnAndNeverReadsTheLast) {
    const int stride = 600;
    // The fill value stays in column 575 and in the stride padding, so a pixel copied from there
    // fails the comparison.
    std::vector<uint32_t> src(size_t(stride) * 320, 0xDEADBEEF);
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 575; ++x) src[size_t(y) * stride + x] = uint32_t(y << 16 | x);
    std::vector<uint32_t> dst(432 * 320);
    // Output column c comes from c + c / 3: 0, 1 and 2 map to themselves, 3 maps to 4, and 431
    // maps to 574, which turns 576 columns into 432.
    mb_movie_unwiden(src.data(), stride, dst.data());
    for (int y = 0; y < 320; ++y)
        for (int c = 0; c < 432; ++c)
            ASSERT_EQ(dst[size_t(y) * 432 + c], uint32_t(y << 16 | (c + c / 3)));
    EXPECT_EQ(dst[431], 574u);
}

TEST(WindowSizes, IndexParseAndFit) {
    EXPECT_EQ(mb_window_size_index(nullptr), 0);
    EXPECT_EQ(mb_window_size_index("auto"), 0);
    EXPECT_EQ(mb_window_size_index("Auto"), 0);
    EXPECT_EQ(mb_window_size_index("1366x768"), 0);
    EXPECT_EQ(mb_window_size_index("800x600"), 2);
    EXPECT_EQ(mb_window_size_index("3840x2160"), 8);

    struct ParseCase {
        const char* text;
        int ok, w, h;
    };
    const ParseCase parse[] = {
        {"800x600", 1, 800, 600}, {"800x 600", 1, 800, 600}, {"800x600 ", 0, 0, 0},
        {"800 x600", 0, 0, 0},    {"800X600", 0, 0, 0},      {"319x600", 0, 0, 0},
        {"16385x600", 0, 0, 0},   {"800x199", 0, 0, 0},      {"320x200", 1, 320, 200},
        {"auto", 0, 0, 0},        {nullptr, 0, 0, 0},
    };
    for (const ParseCase& c : parse) {
        // -7 is not an accepted size, so an output written on failure would be noticed.
        int32_t w = -7, h = -7;
        EXPECT_EQ(mb_parse_size(c.text, &w, &h), c.ok) << (c.text ? c.text : "null");
        EXPECT_EQ(w, c.ok ? c.w : -7);
        EXPECT_EQ(h, c.ok ? c.h : -7);
    }

    struct FitCase {
        int w, h, aw, ah, rw, rh;
    };
    // Shrinking keeps the shape: 3840 x 2160 into 1040 rows gives 1040 x 16 / 9 = 1849 columns. A
    // size that fits, or a non-positive width or area width, comes back as given.
    const FitCase fit[] = {
        {3840, 2160, 1920, 1040, 1849, 1040}, {1600, 1200, 1920, 1040, 1387, 1040},
        {800, 600, 1920, 1040, 800, 600},     {2560, 1440, 1920, 1080, 1920, 1080},
        {0, 600, 100, 100, 0, 600},           {-5, 600, 100, 100, -5, 600},
        {800, 600, 0, 100, 800, 600},
    };
    for (const FitCase& c : fit) {
        mb_window_size_t r = mb_fit_window({nullptr, c.w, c.h}, 0, 0, c.aw, c.ah);
        EXPECT_EQ(r.width, c.rw) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.rh) << c.w << "x" << c.h;
    }
}

// The number given counts from 1 and the result from 0, so 2 of 2 gives 1.
TEST(MonitorIndex, OutOfRangeSelectsFirst) {
    EXPECT_EQ(mb_monitor_index(0, 2), 0);
    EXPECT_EQ(mb_monitor_index(3, 2), 0);
    EXPECT_EQ(mb_monitor_index(1, 0), 0);
    EXPECT_EQ(mb_monitor_index(2, 2), 1);
    EXPECT_EQ(mb_monitor_index(-1, 2), 0);
}

}  // namespace
