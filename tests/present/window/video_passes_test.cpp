// The movie enhancement passes run on the GPU and read back.
#include "present/video_passes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gl_context.h"
#include "present_fixture.h"

namespace present_test {
namespace {

uint32_t grey(int v) {
    return uint32_t(v) << 16 | uint32_t(v) << 8 | uint32_t(v);
}

class VideoPasses : public ::testing::Test {
   protected:
    GlContext gl;
    present_video_t* video = nullptr;
    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        video = present_video_create(gl.device(), 0);
        ASSERT_NE(video, nullptr) << "[" << present_video_error() << "]";
    }
    void TearDown() override { present_video_destroy(video); }
    // Runs the passes over a w x h picture at 1:1 and returns the result as floats.
    std::vector<float> run(const std::vector<uint32_t>& px, int w, int h, int mode, int vivid = 0) {
        EXPECT_EQ(present_video_prepare(video, nullptr, px.data(), w, h, mode, vivid, 0, 0, w, h),
                  1)
            << present_video_error();
        gl.target(w, h);
        present_video_finish(video, nullptr, h);
        return gl.read();
    }
    static float at(const std::vector<float>& out, int w, int x, int y, int c = 0) {
        return out[(size_t(y) * w + x) * 3 + c];
    }
};

TEST_F(VideoPasses, RefusesSizesOutsideTheLimits) {
    std::vector<uint32_t> px(16, 0);
    struct Case {
        const uint32_t* p;
        int w, h, ow, oh;
    };
    for (const Case& c : {Case{px.data(), 0, 4, 4, 4}, Case{px.data(), 4097, 4, 4, 4},
                          Case{nullptr, 4, 4, 4, 4}, Case{px.data(), 4, 4, 0, 4}}) {
        EXPECT_EQ(present_video_prepare(video, nullptr, c.p, c.w, c.h, 3, 0, 0, 0, c.ow, c.oh), 0);
        EXPECT_STREQ(present_video_error(), "video frame outside the supported sizes");
    }
    EXPECT_EQ(present_video_prepare(nullptr, nullptr, px.data(), 4, 4, 3, 0, 0, 0, 4, 4), 0);
}

TEST_F(VideoPasses, FlatPictureAndSharpDetailPassUnchanged) {
    const int w = 432, h = 320;
    std::vector<uint32_t> flat(size_t(w) * h, grey(100));
    std::vector<float> out = run(flat, w, h, 3);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], 100 / 255.0, 1e-3) << i;
    // Every pixel differs from each neighbour by 50/255 or more in green: no deblocking,
    // no smoothing, and the final pass at 1:1 gives each texel back, top row first.
    std::vector<uint32_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y) * w + x] = uint32_t(x * 255 / 431) << 16 |
                                    uint32_t((x + 2 * y) % 5 * 50) << 8 | uint32_t(y % 256);
    out = run(px, w, h, 3);
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 3) {
            uint32_t v = px[size_t(y) * w + x];
            ASSERT_NEAR(at(out, w, x, y, 0), ((v >> 16) & 255) / 255.0, 2e-3) << x << "," << y;
            ASSERT_NEAR(at(out, w, x, y, 1), ((v >> 8) & 255) / 255.0, 2e-3) << x << "," << y;
            ASSERT_NEAR(at(out, w, x, y, 2), (v & 255) / 255.0, 2e-3) << x << "," << y;
        }
}

TEST_F(VideoPasses, DeblockingSmallStepsOnly) {
    const int w = 32, h = 16;
    auto two_blocks = [&](int left, int right) {
        std::vector<uint32_t> px(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = grey(x < 16 ? left : right);
        return px;
    };
    // A jump of 8/255 between flat blocks at the edge x = 16: corrected fully.
    std::vector<float> out = run(two_blocks(100, 108), w, h, VIDEO_DEBLOCK);
    const double j = 8 / 255.0;
    EXPECT_NEAR(at(out, w, 15, 5), 100 / 255.0 + 0.375 * j, 2e-3);
    EXPECT_NEAR(at(out, w, 14, 5), 100 / 255.0 + 0.125 * j, 2e-3);
    EXPECT_NEAR(at(out, w, 16, 5), 108 / 255.0 - 0.375 * j, 2e-3);
    EXPECT_NEAR(at(out, w, 17, 5), 108 / 255.0 - 0.125 * j, 2e-3);
    EXPECT_NEAR(at(out, w, 13, 5), 100 / 255.0, 2e-3);
    // A jump of 40/255 is a real edge and stays.
    out = run(two_blocks(100, 140), w, h, VIDEO_DEBLOCK);
    EXPECT_NEAR(at(out, w, 15, 5), 100 / 255.0, 2e-3);
    EXPECT_NEAR(at(out, w, 16, 5), 140 / 255.0, 2e-3);
    // A pure black pixel on the edge anywhere along the stretch leaves it unchanged.
    std::vector<uint32_t> px = two_blocks(100, 108);
    px[size_t(3) * w + 15] = 0;
    out = run(px, w, h, VIDEO_DEBLOCK);
    EXPECT_NEAR(at(out, w, 16, 5), 108 / 255.0, 2e-3);
}

TEST_F(VideoPasses, SmoothingRemovesSpeckleAndVividKeepsGrey) {
    const int w = 16, h = 16;
    std::vector<uint32_t> px(size_t(w) * h, grey(100));
    px[size_t(8) * w + 8] = grey(110);  // 10/255 brighter: all eight neighbours count fully
    std::vector<float> out = run(px, w, h, VIDEO_SMOOTH);
    double c = 110 / 255.0, n = 100 / 255.0;
    double total = 1 + 2 * (1 / 6.0) * 2 + 2 * 0.25 * 2;
    double want = (c + n * (total - 1)) / total;
    EXPECT_NEAR(at(out, w, 8, 8), want, 2e-3);
    std::vector<uint32_t> mid(size_t(w) * h, grey(128));
    out = run(mid, w, h, 0, 1);
    EXPECT_NEAR(at(out, w, 3, 3), 128 / 255.0 * 1.08 - 0.04, 2e-3);
    out = run(mid, w, h, 0, 2);  // 2 is no vivid flag
    EXPECT_NEAR(at(out, w, 3, 3), 128 / 255.0, 2e-3);
}

}  // namespace
}  // namespace present_test
