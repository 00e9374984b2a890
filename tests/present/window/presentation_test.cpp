// Pictures presented in a real window (Xvfb, Mesa llvmpipe) and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "present/picture.h"
#include "present_fixture.h"

namespace present_test {
namespace {

// A 640 x 400 window with whole-number scaling shows the 320 x 200 picture at exactly 2x without
// bars, so output pixel (x, y) belongs to picture pixel (x / 2, y / 2).
PresentSettings base_settings() {
    PresentSettings s{};
    s.vsync = 0;
    s.monitor = 1;
    s.window_width = 640;
    s.window_height = 400;
    s.integer_scaling = 1;
    s.video_enhance = 1;
    return s;
}

int channel(uint32_t c, int shift) {
    return int((c >> shift) & 0xFF);
}

// The largest difference in a single colour channel; the top byte is ignored.
int max_diff(uint32_t a, uint32_t b) {
    int d = 0;
    for (int s : {0, 8, 16}) d = std::max(d, std::abs(channel(a, s) - channel(b, s)));
    return d;
}

// Bilinear sample of the picture at output pixel (x, y) of a 2x enlargement, clamped.
uint32_t bilinear(const IndexedPicture& p, int x, int y) {
    // Converts the output pixel's centre to picture coordinates in which whole numbers are pixel
    // centres. For x = 1 this gives 0.25: three quarters of column 0 and one quarter of column 1.
    double sx = (x + 0.5) / 2 - 0.5, sy = (y + 0.5) / 2 - 0.5;
    // floor matters at the left and top edges: x = 0 gives -0.25, which must become column -1 with
    // fraction 0.75. A plain cast would give column 0 and a negative weight.
    int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
    double fx = sx - x0, fy = sy - y0;
    auto px = [&](int xx, int yy) {
        // Outside neighbours repeat the edge pixel, so at x = 0 both columns are column 0 and the
        // edge colour comes out unmixed.
        xx = std::clamp(xx, 0, p.w - 1);
        yy = std::clamp(yy, 0, p.h - 1);
        return p.colour(xx, yy);
    };
    uint32_t out = 0;
    for (int s : {0, 8, 16}) {
        double v = (1 - fx) * (1 - fy) * channel(px(x0, y0), s) +
                   fx * (1 - fy) * channel(px(x0 + 1, y0), s) +
                   (1 - fx) * fy * channel(px(x0, y0 + 1), s) +
                   fx * fy * channel(px(x0 + 1, y0 + 1), s);
        out |= uint32_t(std::lround(v)) << s;
    }
    return out;
}

// The expected vivid look, computed on the CPU: each channel is moved away from the pixel's luma
// by 1.3, then contrast is raised by 1.08 around the middle. Greys have no distance from their
// luma, so only the contrast step affects them.
uint32_t vivid(uint32_t c) {
    double ch[3] = {channel(c, 16) / 255.0, channel(c, 8) / 255.0, channel(c, 0) / 255.0};
    double l = ch[0] * 0.299 + ch[1] * 0.587 + ch[2] * 0.114;
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        double v = l + 1.3 * (ch[i] - l);
        v = (v - 0.5) * 1.08 + 0.5;
        // The contrast step leaves 0..1 at both ends: black becomes -0.04 and white 1.04. Without
        // the clamp the shifted values would spill into other channels.
        v = std::clamp(v, 0.0, 1.0);
        out |= uint32_t(std::lround(v * 255)) << (16 - 8 * i);
    }
    return out;
}

// Presents the indexed test picture and compares the window with a colour computed for each pixel.
// The frame holds pointers into pic, so pic has to live as long as the run.
class Presentation : public ::testing::Test {
   protected:
    IndexedPicture pic;
    void SetUp() override {
        host() = FakeHost{};
        host().frame.pixels = pic.index.data();
        host().frame.width = 320;
        host().frame.height = 200;
        host().frame.bits = 8;
        host().frame.palette = pic.palette;
        host().frame.aspect_w = 4;
        host().frame.aspect_h = 3;
    }
    // The result refers to the shared host's last shot, so another run overwrites it.
    const Shot& run(const PresentSettings& s) {
        run_presenter(s);
        EXPECT_GT(host().shots, 0);
        EXPECT_EQ(host().last.w, 640);
        EXPECT_EQ(host().last.h, 400);
        return host().last;
    }
    // Compares every window pixel of the 2x picture with `want(x, y)`.
    template <class F>
    void expect_picture(const Shot& shot, int tolerance, F want) {
        // Stops after five mismatches so that a wholly wrong picture does not flood the log.
        int bad = 0;
        for (int y = 0; y < 400 && bad < 5; ++y)
            for (int x = 0; x < 640 && bad < 5; ++x) {
                uint32_t got = shot.at(x, y), w = want(x, y);
                if (max_diff(got, w) > tolerance) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " got " << std::hex << got
                                  << " want " << w;
                    ++bad;
                }
            }
    }
};

TEST_F(Presentation, NearestIsExactAndTopRowFirst) {
    PresentSettings s = base_settings();
    s.filter = 0;
    const Shot& shot = run(s);
    expect_picture(shot, 0, [&](int x, int y) { return pic.colour(x / 2, y / 2); });
    EXPECT_GT(host().overlay_calls, 0);
    EXPECT_EQ(present_gpu_format(), 0);  // no device after shutdown
}

// At exactly 2x the sharp filter has no partly covered pixels to blend, so it must match nearest
// up to one rounding step.
TEST_F(Presentation, SharpAtWholeScaleEqualsPointSampling) {
    PresentSettings s = base_settings();
    s.filter = 2;
    const Shot& shot = run(s);
    expect_picture(shot, 1, [&](int x, int y) { return pic.colour(x / 2, y / 2); });
}

TEST_F(Presentation, LinearBlendsNeighbours) {
    PresentSettings s = base_settings();
    s.filter = 1;
    const Shot& shot = run(s);
    // The tolerance of 3 allows for the limited precision of the GPU's filter weights; the
    // reference works in doubles.
    expect_picture(shot, 3, [&](int x, int y) { return bilinear(pic, x, y); });
}

TEST_F(Presentation, VividLook) {
    PresentSettings s = base_settings();
    s.filter = 0;
    s.vivid = 1;
    const Shot& shot = run(s);
    expect_picture(shot, 2, [&](int x, int y) { return vivid(pic.colour(x / 2, y / 2)); });
}

// The fallback without a GPU device ignores the vivid setting and does not call the overlay, so
// the result must equal the palette colours exactly.
TEST_F(Presentation, PlainRendererShowsTheSamePicture) {
    PresentSettings s = base_settings();
    s.plain_renderer = 1;
    s.filter = 2;  // sharp shows point-sampled; vivid is not applied
    s.vivid = 1;
    const Shot& shot = run(s);
    expect_picture(shot, 0, [&](int x, int y) { return pic.colour(x / 2, y / 2); });
    EXPECT_EQ(host().overlay_calls, 0);
}

// At height 400 a 4:3 picture is 533 wide, and the left bar is (800 - 533) / 2 = 133. The picture
// therefore covers columns 133 to 665, and the checks take the columns on both sides of each edge.
TEST_F(Presentation, LetterboxBarsAreBlack) {
    PresentSettings s = base_settings();
    s.integer_scaling = 0;
    s.window_width = 800;
    s.window_height = 400;  // 4:3 picture -> (133, 0, 666, 400)
    run_presenter(s);
    const Shot& shot = host().last;
    ASSERT_EQ(shot.w, 800);
    for (int y : {0, 199, 399}) {
        EXPECT_EQ(shot.at(0, y), 0u);
        EXPECT_EQ(shot.at(132, y), 0u);
        EXPECT_EQ(shot.at(666, y), 0u);
        EXPECT_EQ(shot.at(799, y), 0u);
    }
    EXPECT_EQ(shot.at(133, 0), pic.colour(0, 0));
    EXPECT_EQ(shot.at(665, 399), pic.colour(319, 199));
    // The effective layout is still readable after the loop has ended.
    present_effective e;
    present_get_effective(&e);
    EXPECT_EQ(e.out_x, 133);
    EXPECT_EQ(e.out_w, 533);
    EXPECT_EQ(e.out_h, 400);
}

TEST_F(Presentation, GpuFailureFallsBackInTheSameIteration) {
    // A picture wider than any texture the driver offers makes the upload fail.
    static std::vector<uint32_t> wide(40000 * 2, 0x00FF00FF);
    host().frames_to_show = 3;
    // Only the first call hands out the oversized picture; later calls return the normal indexed
    // one, which the plain renderer then has to show.
    host().next_frame = [&](int call) {
        present_frame f = host().frame;
        if (call == 0) {
            f.pixels = wide.data();
            f.width = 40000;
            f.height = 2;
            f.bits = 32;
            f.palette = nullptr;
        }
        return f;
    };
    PresentSettings s = base_settings();
    testing::internal::CaptureStderr();
    run_presenter(s);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[present] SDL GPU unavailable (texture: "), std::string::npos) << log;
    EXPECT_NE(log.find("[present] SDL renderer: "), std::string::npos) << log;
    // run_presenter copied the settings with plain_renderer 0, so the 1 was set by the presenter
    // when it fell back.
    EXPECT_EQ(g_present.plain_renderer, 1);
    EXPECT_EQ(host().presented, 3);
    EXPECT_EQ(host().last.at(0, 0), pic.colour(0, 0));
    EXPECT_EQ(host().last.at(639, 399), pic.colour(319, 199));
}

}  // namespace
}  // namespace present_test

namespace present_test {
namespace {

// The frame carries both a flat grey screen picture and a patterned movie picture, so the shot
// tells which one was shown. Picture and window have the same size, so pixels map one to one.
class MovieFrames : public ::testing::Test {
   protected:
    std::vector<uint32_t> screen = std::vector<uint32_t>(432 * 320, 0x00404040);
    std::vector<uint32_t> movie = std::vector<uint32_t>(432 * 320);
    void SetUp() override {
        // Red rises from 0 to 255 across the row, green steps through five levels and blue follows
        // the row, so shifts and flips are visible. Pixel (431, 0) is 0x00FF3200.
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 432; ++x)
                movie[size_t(y) * 432 + x] = uint32_t(x * 255 / 431) << 16 |
                                             uint32_t((x + 2 * y) % 5 * 50) << 8 |
                                             uint32_t(y % 256);
        host() = FakeHost{};
        present_frame& f = host().frame;
        f.pixels = screen.data();
        f.width = 432;
        f.height = 320;
        f.bits = 32;
        f.aspect_w = 432;
        f.aspect_h = 320;
        f.movie = movie.data();
        f.movie_w = 432;
        f.movie_h = 320;
    }
    PresentSettings settings(int enhance) {
        PresentSettings s{};
        s.window_width = 432;
        s.window_height = 320;
        s.video_enhance = enhance;
        s.monitor = 1;
        return s;
    }
};

TEST_F(MovieFrames, MoviePicturesGoThroughTheMoviePasses) {
    testing::internal::CaptureStderr();
    run_presenter(settings(1));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("movie passes unavailable"), std::string::npos) << log;
    const Shot& shot = host().last;
    ASSERT_EQ(shot.w, 432);
    int bad = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 432; ++x) {
            uint32_t got = shot.at(x, y), want = movie[size_t(y) * 432 + x];
            // Counts channels rather than pixels; each may be off by one from rounding in the
            // passes.
            for (int s : {0, 8, 16})
                if (std::abs(int((got >> s) & 255) - int((want >> s) & 255)) > 1) ++bad;
        }
    EXPECT_EQ(bad, 0);
}

TEST_F(MovieFrames, WithoutEnhancementTheScreenPictureIsShown) {
    run_presenter(settings(0));
    EXPECT_EQ(host().last.at(10, 10), 0x00404040u);
    EXPECT_EQ(host().last.at(431, 319), 0x00404040u);
}

TEST_F(MovieFrames, AFailingMoviePassIsReportedOnceAndLatched) {
    // Only the declared width changes, which is enough for the movie passes to refuse the frame.
    host().frame.movie_w = 5000;  // outside the supported sizes
    host().frames_to_show = 4;
    testing::internal::CaptureStderr();
    run_presenter(settings(1));
    std::string log = testing::internal::GetCapturedStderr();
    const std::string line =
        "[present] enhanced movie passes unavailable (video frame outside the supported sizes): "
        "the original picture\n";
    // Four frames meet the same refusal, so a second copy of the line would mean the failure was
    // not latched.
    size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos);
    EXPECT_EQ(host().last.at(10, 10), 0x00404040u);
    // A movie failure costs only the enhancement: the screen picture is shown and the GPU renderer
    // stays in use.
    EXPECT_EQ(g_present.plain_renderer, 0);
}

}  // namespace
}  // namespace present_test
