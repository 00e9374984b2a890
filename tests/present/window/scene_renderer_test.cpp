// The enhanced scene renderer drawn on the GPU and read back.
#include "present/scene_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gl_context.h"
#include "present/store_fixture.h"
#include "present_fixture.h"

namespace present_test {
namespace {

using namespace store_test;

// The factors are odd, so each channel takes 256 different values and no two indices share a
// colour. The top byte stays 0, so entries compare directly with read-back pixels; entry 1 is
// 0x3C81FC.
uint32_t pal_colour(int i) {
    return uint32_t((i * 53 + 7) & 255) << 16 | uint32_t((i * 29 + 100) & 255) << 8 |
           uint32_t((255 - i * 3) & 255);
}

// A published scene of two sprites (one drawn twice the game's size) over a background.
class SceneFixture {
   public:
    std::unique_ptr<GuestScene> scene = std::make_unique<GuestScene>();
    Screen screen;
    uint32_t palette[256];
    std::vector<uint8_t> raster = std::vector<uint8_t>(kScreenSize);

    // Order matters: the store is reset, the picture is drawn and published, and only then can the
    // scene be acquired. raster receives the scene's own composition, which the tests use as the
    // expected picture.
    SceneFixture() {
        for (int i = 0; i < 256; ++i) palette[i] = pal_colour(i);
        gs_reset();
        // Flat blocks of 8 x 5 pixels with indices below 40. Pixel (300, 102) gives 37 + 20 * 3 =
        // 97, which wraps to index 17.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                screen.px[size_t(y) * 320 + x] = uint8_t((x / 8 + y / 5 * 3) % 40);
        Sprite a(24, 16, 3), b(10, 30, 9);
        screen.draw(a, 40, 20);
        screen.draw(b, 300, 180);  // clipped at the screen's corner
        gs_present(screen.px.data());
        EXPECT_EQ(gs_acquire(scene.get(), 0), 1);
        gs_raster(scene.get(), raster.data());
    }
    ~SceneFixture() {
        // The acquired scene is given back before the store is reset.
        gs_release(scene.get());
        gs_reset();
    }
    // The result points at this fixture's scene and palette instead of copying them. The fixture
    // must outlive it, and later edits to palette reach the next render through the same input.
    present_scene_input input(int w, int h, int filter) const {
        present_scene_input in{};
        in.scene = scene.get();
        in.palette = palette;
        in.width = w;
        in.height = h;
        in.filter = filter;
        return in;
    }
};

// Gives each test a renderer on its own context. TearDown runs before the member gl is destroyed,
// so the renderer is released while its device still exists.
class SceneRenderer : public ::testing::Test {
   protected:
    GlContext gl;
    present_scene* r = nullptr;
    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        r = present_scene_create(gl.device());
        ASSERT_NE(r, nullptr) << present_scene_error();
    }
    void TearDown() override { present_scene_destroy(r); }
};

TEST_F(SceneRenderer, NearestRenderMatchesTheCpuComposition) {
    SceneFixture f;
    EXPECT_EQ(f.raster, f.screen.px);  // the scene explains the whole picture
    std::vector<uint32_t> out(640 * 400);
    // Before the first successful render, read-back reports 0 and the target size is 0.
    EXPECT_EQ(present_scene_readback(r, out.data()), 0);  // nothing rendered yet
    int w, h;
    present_scene_target_size(r, &w, &h);
    EXPECT_EQ(w, 0);
    present_scene_input in = f.input(640, 400, 0);
    ASSERT_NE(present_scene_render(r, &in), nullptr) << present_scene_error();
    ASSERT_EQ(present_scene_readback(r, out.data()), 1);
    int bad = 0;
    for (int y = 0; y < 400 && bad < 5; ++y)
        for (int x = 0; x < 640 && bad < 5; ++x) {
            // At 2x, four target pixels share one scene pixel: target (3, 5) shows scene pixel (1,
            // 2).
            uint32_t want = f.palette[f.raster[size_t(y / 2) * 320 + x / 2]];
            if (out[size_t(y) * 640 + x] != want) {
                ADD_FAILURE() << x << "," << y << std::hex << " got " << out[size_t(y) * 640 + x]
                              << " want " << want;
                ++bad;
            }
        }
    present_scene_target_size(r, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
}

TEST_F(SceneRenderer, InvalidInputAndSizeTable) {
    SceneFixture f;
    uint32_t before = present_scene_failures();
    // 320 x 200 is the smallest size accepted: one less in either direction is refused. The
    // missing palette is the third refusal, and each refusal adds one to the failure count.
    present_scene_input in = f.input(319, 200, 0);
    EXPECT_EQ(present_scene_render(r, &in), nullptr);
    EXPECT_STREQ(present_scene_error(), "scene input (invalid argument)");
    in = f.input(320, 199, 0);
    EXPECT_EQ(present_scene_render(r, &in), nullptr);
    in = f.input(320, 200, 0);
    in.palette = nullptr;
    EXPECT_EQ(present_scene_render(r, &in), nullptr);
    EXPECT_EQ(present_scene_failures(), before + 3);
    EXPECT_EQ(present_scene_size_index("1920x1080"), 5);
    // A missing, empty or unknown name falls back to entry 1. The match is case-sensitive, so a
    // capital X counts as unknown.
    EXPECT_EQ(present_scene_size_index(nullptr), 1);
    EXPECT_EQ(present_scene_size_index(""), 1);
    EXPECT_EQ(present_scene_size_index("1920X1080"), 1);
    // Entry 5 is named after a 1080-line screen but is 1440 wide, the 4:3 width for that height.
    EXPECT_EQ(present_scene_sizes[5].width, 1440);
    present_scene_destroy(nullptr);
}

TEST_F(SceneRenderer, SizeChangeKeepsCachesAndFiltersStayInsideTheColours) {
    SceneFixture f;
    present_scene_input in = f.input(640, 400, 1);
    ASSERT_NE(present_scene_render(r, &in), nullptr);
    in = f.input(960, 600, 1);
    ASSERT_NE(present_scene_render(r, &in), nullptr);
    std::vector<uint32_t> out(960 * 600);
    ASSERT_EQ(present_scene_readback(r, out.data()), 1);
    // Inside a flat 8 x 5 block of the background, bilinear gives the block's colour.
    // Logical (300, 102), the middle of the block 296..303 x 100..104, is target (901, 307).
    EXPECT_EQ(out[size_t(307) * 960 + 901], f.palette[f.raster[size_t(102) * 320 + 300]]);
    present_scene_stats_t st;
    present_scene_get_stats(&st);
    EXPECT_GT(st.plain_bilinear, 0u);
}

TEST_F(SceneRenderer, SharpFilterBuildsEnhancedSpritesOnceAndReusesThem) {
    SceneFixture f;
    present_scene_stats_t before, after;
    // The statistics are read without naming a renderer and may hold counts from earlier tests, so
    // only differences are compared.
    present_scene_get_stats(&before);
    present_scene_input in = f.input(1280, 800, 2);  // 4x: factor 3 or 4 for the sprites
    // The first render builds both sprites and the second finds both in the cache, which makes two
    // builds, two hits and at least four enhanced draws.
    ASSERT_NE(present_scene_render(r, &in), nullptr) << present_scene_error();
    ASSERT_NE(present_scene_render(r, &in), nullptr) << present_scene_error();
    present_scene_get_stats(&after);
    EXPECT_EQ(after.built - before.built, 2u);
    EXPECT_EQ(after.cache_hits - before.cache_hits, 2u);
    EXPECT_GE(after.enhanced_drawn - before.enhanced_drawn, 4u);
    std::vector<uint32_t> out(1280 * 800);
    ASSERT_EQ(present_scene_readback(r, out.data()), 1);
    // Far from sprite edges the background keeps its exact colours.
    EXPECT_EQ(out[size_t(150 * 4 + 10) * 1280 + 200 * 4 + 10],
              f.palette[f.raster[size_t(150) * 320 + 200]]);
    // A palette change of more than 64 entries is a fade: nothing enhanced this render.
    for (int i = 0; i < 100; ++i) f.palette[i] ^= 0x00010101;
    // The input still points at f.palette, so this render sees the 100 changed entries. Both
    // sprites are then drawn plain and counted as fade_plain.
    ASSERT_NE(present_scene_render(r, &in), nullptr);
    present_scene_stats_t fade;
    present_scene_get_stats(&fade);
    EXPECT_EQ(fade.fade_plain - after.fade_plain, 2u);
}

TEST_F(SceneRenderer, FadeThresholdAndTooSmallSprites) {
    SceneFixture f;
    present_scene_stats_t a, b, c, d;
    present_scene_input in = f.input(320, 200, 2);  // 1x: every sprite too small
    present_scene_get_stats(&a);
    ASSERT_NE(present_scene_render(r, &in), nullptr);
    present_scene_get_stats(&b);
    EXPECT_EQ(b.too_small - a.too_small, 2u);
    for (int i = 0; i < 64; ++i) f.palette[i] ^= 1;  // 64 changed entries: no fade
    ASSERT_NE(present_scene_render(r, &in), nullptr);
    present_scene_get_stats(&c);
    EXPECT_EQ(c.fade_plain, b.fade_plain);
    // Flipping bit 1 rather than bit 0 again keeps entries 0 to 63 from returning to their first
    // values, so 65 entries differ from both earlier palettes.
    for (int i = 0; i < 65; ++i) f.palette[i] ^= 2;  // 65: a fade
    ASSERT_NE(present_scene_render(r, &in), nullptr);
    present_scene_get_stats(&d);
    EXPECT_EQ(d.fade_plain - c.fade_plain, 2u);
    // During a fade the sprites are not even checked for size, so this counter stands still.
    EXPECT_EQ(d.too_small, c.too_small);  // nothing resolved during the fade
}

// The presenter samples the enhanced scene instead of the frame's own picture.
TEST(EnhancedPresentation, SceneTextureIsShownThroughTheWindow) {
    SceneFixture f;
    std::vector<uint32_t> grey(320 * 200, 0x00808080);
    // Width and height are left 0, which the renderer itself would refuse; the presenter fills in
    // the size chosen by render_resolution.
    present_scene_input in = f.input(0, 0, 0);
    host() = FakeHost{};
    host().frame.pixels = grey.data();
    host().frame.width = 320;
    host().frame.height = 200;
    host().frame.bits = 32;
    host().frame.aspect_w = 4;
    host().frame.aspect_h = 3;
    host().frame.scene = &in;
    PresentSettings s{};
    s.window_width = 640;
    s.window_height = 480;
    s.monitor = 1;
    s.enhanced = 1;
    s.render_resolution = 0;  // 640 x 480
    testing::internal::CaptureStderr();
    run_presenter(s);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[present] enhanced renderer: 640x480\n"), std::string::npos) << log;
    const Shot& shot = host().last;
    ASSERT_EQ(shot.w, 640);
    int bad = 0;
    for (int y = 0; y < 480 && bad < 5; ++y)
        for (int x = 0; x < 640 && bad < 5; ++x) {
            int ly = int((y + 0.5) * 200 / 480), lx = x / 2;
            uint32_t want = f.palette[f.raster[size_t(ly) * 320 + lx]];
            if (shot.at(x, y) != want) {
                ADD_FAILURE() << x << "," << y;
                ++bad;
            }
        }
    present_effective e;
    present_get_effective(&e);
    EXPECT_EQ(e.render_w, 640);
    EXPECT_EQ(e.render_h, 480);
}

}  // namespace
}  // namespace present_test

namespace present_test {
namespace {

using namespace store_test;

// Publishes a picture with the cursor already painted in, together with the cursor image and the
// pixels beneath it, so that the scene can hold the cursor apart from the picture.
TEST(SceneCursor, SeparatedCursorIsDrawnApartAndFollowsThePointer) {
    GlContext gl;
    ASSERT_TRUE(gl.ok());
    gs_reset();
    Screen screen;
    uint8_t image[kCursorSize] = {};
    // Only rows 10 to 13 and columns 10 to 11 are opaque. With the box at (90, 90) they land on x
    // 100..101 and y 100..103. Index 250 does not occur in the blocks of the other tests'
    // background.
    for (int r = 10; r < 14; ++r)
        for (int c = 10; c < 12; ++c) image[r * 50 + c] = 250;
    std::vector<uint8_t> saved;
    // The pixels under the box must be saved before the cursor is painted below, or they would
    // contain the cursor itself.
    for (int r = 90; r < 140; ++r)
        for (int c = 90; c < 140; ++c) saved.push_back(screen.px[size_t(r) * 320 + c]);
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 50; ++c)
            if (image[r * 50 + c]) screen.px[size_t(90 + r) * 320 + 90 + c] = image[r * 50 + c];
    PresentCursor cur{100, 100, image, saved.data()};
    gs_present_with_cursor(screen.px.data(), &cur);
    auto scene = std::make_unique<GuestScene>();
    ASSERT_EQ(gs_acquire(scene.get(), 0), 1);
    ASSERT_EQ(scene->cursor_state, 1);
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = pal_colour(i);
    present_scene* r = present_scene_create(gl.device());
    ASSERT_NE(r, nullptr);
    present_scene_stats_t before, after;
    present_scene_get_stats(&before);
    present_scene_input in{scene.get(), palette, 640, 400, 0, nullptr, nullptr, nullptr};
    ASSERT_NE(present_scene_render(r, &in), nullptr);
    std::vector<uint32_t> out(640 * 400);
    ASSERT_EQ(present_scene_readback(r, out.data()), 1);
    EXPECT_EQ(out[size_t(2 * 100) * 640 + 2 * 100], palette[250]);  // the cursor, on top
    // Column 103 lies inside the cursor's box but right of its opaque pixels, so the background
    // must show through.
    EXPECT_EQ(out[size_t(2 * 100) * 640 + 2 * 103], palette[screen.px[100 * 320 + 103]]);
    // Bilinear with the pointer 0.3 pixels right of the cursor's pixel centre.
    float pointer[2] = {100.8f, 100.5f};
    in.filter = 1;
    in.pointer = pointer;
    ASSERT_NE(present_scene_render(r, &in), nullptr);
    present_scene_get_stats(&after);
    EXPECT_EQ(after.cursor_sprites - before.cursor_sprites, 2u);
    // Both renders draw the cursor, but only the second, bilinear and with a pointer position,
    // shifts it by a fraction of a pixel.
    EXPECT_EQ(after.cursor_offset - before.cursor_offset, 1u);
    // The renderer goes before gl, which is destroyed at the end of the test.
    present_scene_destroy(r);
    gs_release(scene.get());
    gs_reset();
}

// The headless renderer makes its own device, so no GlContext is needed, and a driver hint set
// beforehand must survive its creation.
TEST(SceneHeadless, OwnDeviceLeavesAGivenVideoDriverHint) {
    SDL_SetHint("SDL_VIDEO_DRIVER", "x11");
    present_scene* r = present_scene_create_headless();
    ASSERT_NE(r, nullptr) << present_scene_error();
    EXPECT_STREQ(SDL_GetHint("SDL_VIDEO_DRIVER"), "x11");
    SceneFixture f;
    present_scene_input in = f.input(320, 200, 0);
    ASSERT_NE(present_scene_render(r, &in), nullptr) << present_scene_error();
    std::vector<uint32_t> out(320 * 200);
    ASSERT_EQ(present_scene_readback(r, out.data()), 1);
    // 97 shares no factor with the width of 320, so the samples move through all columns instead
    // of repeating a few.
    for (int i = 0; i < kScreenSize; i += 97)
        ASSERT_EQ(out[size_t(i)], f.palette[f.raster[size_t(i)]]);
    present_scene_destroy(r);
}

}  // namespace
}  // namespace present_test
