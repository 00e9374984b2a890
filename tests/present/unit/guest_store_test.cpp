/*
 * Drives the store that records what is drawn and hands it on as scenes. Drawing goes through
 * gs_blit_begin, gs_store and gs_blit_end; a present closes the frame and publishes a scene of
 * background, sprites and overdraw, which gs_acquire fetches and gs_release gives back. A frame
 * that can't be followed is dropped as untracked under a counted reason, and the next one can be
 * tracked again. Scenes hold references to their textures, so one with sprites that is left
 * unreleased fails the fixture's final count of live textures.
 */
#include "present/guest_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "present/store_fixture.h"

namespace {

using namespace store_test;

class Store : public ::testing::Test {
   protected:
    std::unique_ptr<GuestScene> scene = std::make_unique<GuestScene>();
    Screen screen;
    void SetUp() override { gs_reset(); }
    void TearDown() override {
        gs_reset();
        EXPECT_EQ(gs_live_textures(), 0);
    }
    uint32_t reason_count(int r) {
        GuestSceneStats st;
        return gs_get_stats(&st)->untracked_by_reason[r];
    }
};

TEST_F(Store, SerialsAndAcquire) {
    // The second argument is the serial the caller already has; 1 comes back when a newer scene is
    // there to fetch.
    EXPECT_EQ(gs_acquire(scene.get(), 0), 0);
    gs_present(screen.px.data());
    ASSERT_EQ(gs_acquire(scene.get(), 0), 1);
    EXPECT_EQ(scene->serial, 1u);
    EXPECT_EQ(scene->sprite_count, 0);
    EXPECT_EQ(0, std::memcmp(scene->background, screen.px.data(), kScreenSize));
    for (uint16_t v : scene->overdraw) ASSERT_EQ(v, 0);
    gs_release(scene.get());
    EXPECT_EQ(gs_acquire(scene.get(), 1), 0);
    gs_present(screen.px.data());
    ASSERT_EQ(gs_acquire(scene.get(), 1), 1);
    EXPECT_EQ(scene->serial, 2u);
    gs_release(scene.get());
    // Untracked: withdrawn, serial unchanged.
    gs_untracked();
    gs_present(screen.px.data());
    EXPECT_EQ(gs_acquire(scene.get(), 0), 0);
    EXPECT_EQ(reason_count(kReasonExternal), 1u);
    gs_present(screen.px.data());
    ASSERT_EQ(gs_acquire(scene.get(), 0), 1);
    EXPECT_EQ(scene->serial, 3u);
    gs_release(scene.get());
}

TEST_F(Store, TracedSpritesBecomeSceneSpritesOverTheirBackground) {
    Sprite a(10, 4, 1);
    std::vector<uint8_t> before = screen.px;
    ASSERT_TRUE(screen.draw(a, 20, 30));
    ASSERT_TRUE(screen.draw(a, 100, 50));  // same content: one shared texture
    gs_present(screen.px.data());
    ASSERT_EQ(gs_acquire(scene.get(), 0), 1);
    ASSERT_EQ(scene->sprite_count, 2);
    EXPECT_EQ(scene->sprites[0].texture, scene->sprites[1].texture);
    EXPECT_EQ(scene->sprites[0].texture->width, 10);
    EXPECT_EQ(scene->sprites[0].texture->height, 4);
    GuestSceneStats st;
    gs_get_stats(&st);
    EXPECT_EQ(st.textures_created, 1u);
    EXPECT_EQ(st.texture_hits, 1u);
    EXPECT_EQ(0, std::memcmp(scene->background, before.data(), kScreenSize));
    EXPECT_EQ(0, std::memcmp(scene->screen, screen.px.data(), kScreenSize));
    // The CPU composition gives back the presented picture.
    std::vector<uint8_t> raster(kScreenSize);
    gs_raster(scene.get(), raster.data());
    EXPECT_EQ(raster, screen.px);
    const SceneSprite& s0 = scene->sprites[0];
    EXPECT_GE(s0.min_x, 20);
    EXPECT_LE(s0.max_x, 30);
    gs_release(scene.get());
    EXPECT_EQ(scene->sprite_count, 0);
    gs_release(scene.get());  // a second release does nothing
}

TEST_F(Store, UntrackedDrawingOverTracedPixels) {
    Sprite a(4, 1, 2);
    a.pixels = {9, 9, 9, 9};
    // Pixels and stream have to agree, so the stream is packed again after the pixels were
    // replaced.
    a.stream = rle_pack(a.pixels);
    ASSERT_TRUE(screen.draw(a, 0, 0));
    screen.px[0] = 77;  // other colour: overdraw
    screen.px[1] = 9;   // same colour as the traced write: taken for the sprite's
    gs_present(screen.px.data());
    ASSERT_EQ(gs_acquire(scene.get(), 0), 1);
    // 0x100 marks the entry as set, which keeps an overdrawn colour 0 apart from the 0 that means
    // no overdraw. The low byte is the colour, so 77 gives 0x14D.
    EXPECT_EQ(scene->overdraw[0], 0x100 | 77);
    EXPECT_EQ(scene->background[0], 77);
    // An untracked write is noticed by its different colour. Equal bytes can't be told apart, so
    // the background keeps the 3 that lay below the sprite.
    EXPECT_EQ(scene->overdraw[1], 0);
    EXPECT_EQ(scene->background[1], 3);
    gs_release(scene.get());
}

// Each case breaks one rule in a frame of its own; the present then counts the reason once and
// leaves no scene to acquire.
TEST_F(Store, UntrackedReasons) {
    Sprite a(10, 4, 1);
    uint8_t colours[256] = {};
    auto start = [&](int sw, int sh, int dw, int dh, int x, int y) {
        return BlitStart{sw, sh, dw, dh, 0, x, y, colours, screen.px.data(), 0};
    };
    struct Case {
        const char* what;
        int reason;
        std::function<void()> run;
    };
    std::vector<Case> cases = {
        {"nested", kReasonNested,
         [&] {
             BlitStart s = start(10, 4, 10, 4, 0, 0);
             gs_blit_begin(&s);
             gs_blit_begin(&s);
         }},
        {"open at present", kReasonNested,
         [&] {
             BlitStart s = start(10, 4, 10, 4, 0, 0);
             // Left open on purpose: the present in the loop below meets the unfinished blit.
             gs_blit_begin(&s);
         }},
        {"off screen left", kReasonGeometry,
         [&] {
             // Ten columns starting at x = -10 cover -10 to -1, so nothing would be on screen.
             BlitStart s = start(10, 4, 10, 4, -10, 0);
             EXPECT_EQ(gs_blit_begin(&s), 0);
         }},
        {"zero source height", kReasonGeometry,
         [&] {
             BlitStart s = start(10, 0, 10, 4, 0, 0);
             EXPECT_EQ(gs_blit_begin(&s), 0);
         }},
        {"store past the screen", kReasonStores,
         [&] {
             BlitStart s = start(10, 4, 10, 4, 0, 0);
             gs_blit_begin(&s);
             // As an unsigned offset -5 becomes 4294967291, far past the 64,000 bytes of the
             // screen.
             gs_store(uint32_t(-5), 1, 1);
         }},
        {"run crossing the clip", kReasonStores,
         [&] {
             BlitStart s = start(10, 4, 10, 4, 0, 0);
             gs_blit_begin(&s);
             // Ten bytes from offset 5 would reach column 14, but the blit ends at column 9.
             gs_store(5, 1, 10);
             gs_blit_end(nullptr);
         }},
        {"canvas too large", kReasonSource,
         [&] {
             BlitStart s = start(10, 4, 10, 4, 0, 0);
             gs_blit_begin(&s);
             gs_store(0, 1, 1);
             // A row of 64,001 texels is one more than the largest canvas accepted, which
             // EdgeCasesThatStayTracked uses.
             BlitSource src{a.stream.data(), a.stream.size(), 64001, 0, 0};
             gs_blit_end(&src);
         }},
        {"stream too short", kReasonSource,
         [&] {
             BlitStart s = start(10, 4, 10, 4, 0, 0);
             gs_blit_begin(&s);
             gs_store(0, 1, 1);
             BlitSource src{a.stream.data(), 2, 10, 0, 0};
             gs_blit_end(&src);
         }},
        {"257th blit", kReasonLimits,
         [&] {
             // A frame holds 256 blits at most, and going over drops the whole frame, not just the
             // last blit.
             for (int i = 0; i < 257; ++i) screen.draw(a, 0, 0);
         }},
    };
    for (const Case& c : cases) {
        // Clears the counters as well, so a count of 1 belongs to this case.
        gs_reset();
        c.run();
        gs_present(screen.px.data());
        EXPECT_EQ(reason_count(c.reason), 1u) << c.what;
        EXPECT_EQ(gs_acquire(scene.get(), 0), 0) << c.what;
    }
    // The run crossing the clip logged its bytes up to the edge before failing; the next
    // frame is tracked again.
    gs_present(screen.px.data());
    EXPECT_EQ(gs_acquire(scene.get(), 0), 1);
    gs_release(scene.get());
}

TEST_F(Store, EdgeCasesThatStayTracked) {
    Sprite a(10, 4, 1);
    // A blit that writes nothing is not filed.
    BlitStart s{10, 4, 10, 4, 0, 0, 0, g_identity, screen.px.data(), 0};
    ASSERT_EQ(gs_blit_begin(&s), 1);
    // No store came in between, so the missing source does no harm here and the sprite count below
    // is 1, not 2.
    gs_blit_end(nullptr);
    // A canvas of exactly 64,000 texels, window at the right edge of the canvas.
    std::vector<uint8_t> big(64000, 5);
    std::vector<uint8_t> stream = rle_pack(big);
    BlitStart s2{10, 1, 10, 1, 0, 0, 0, g_identity, screen.px.data(), 0};
    ASSERT_EQ(gs_blit_begin(&s2), 1);
    gs_store(0, 5, 10);
    // 64,000 texels at 320 per row make 200 rows. The window starts at column 310 of the last row
    // and is 10 wide, so it ends exactly at the canvas edge.
    BlitSource src{stream.data(), stream.size(), 320, 310, 199};
    gs_blit_end(&src);
    gs_present(screen.px.data());
    ASSERT_EQ(gs_acquire(scene.get(), 0), 1);
    EXPECT_EQ(scene->sprite_count, 1);
    EXPECT_EQ(scene->sprites[0].texture->height, 200);
    gs_release(scene.get());
}

TEST_F(Store, FullCacheEvictsLeastRecentlyUsedWhileScenesKeepTheirTextures) {
    Sprite first(3, 1, 0);
    screen.draw(first, 0, 0);
    gs_present(screen.px.data());
    ASSERT_EQ(gs_acquire(scene.get(), 0), 1);
    SpriteTexture* held = scene->sprites[0].texture;
    uint32_t first_id = held->id;
    for (int i = 1; i <= 256; ++i) {
        Sprite s(3, 1, 0);
        // i % 250 and i / 250 together differ for each i up to 256, so 256 new textures are made
        // and push the first one out of the cache.
        s.pixels = {uint8_t(1 + i % 250), uint8_t(1 + i / 250), 7};
        s.stream = rle_pack(s.pixels);
        screen.draw(s, 0, 0);
        gs_present(screen.px.data());
    }
    EXPECT_EQ(held->id, first_id);  // still alive in the held copy
    // The cache has let go of the texture; the one reference left is that of the held scene.
    EXPECT_EQ(held->refcount, 1);
    gs_release(scene.get());
    screen.draw(first, 0, 0);
    gs_present(screen.px.data());
    ASSERT_EQ(gs_acquire(scene.get(), 0), 1);
    EXPECT_GT(scene->sprites[0].texture->id, first_id);  // made again with a new id
    gs_release(scene.get());
}

// The cursor image is 50 x 50 and starts 10 pixels left of and above the cursor position. At (5,
// 5) it starts at -5, so image pixel (5, 5) lands on screen byte 0 and (6, 6) on byte 321, and 45
// columns and rows remain on screen.
TEST_F(Store, CursorSeparatedAtThePresent) {
    uint8_t image[kCursorSize] = {};
    image[5 * 50 + 5] = 200;  // one opaque pixel at image (5, 5)
    image[6 * 50 + 6] = 201;
    // Cursor at (5, 5): rectangle columns 0..44, rows 0..44; saved rows 45 wide.
    std::vector<uint8_t> saved(45 * 45);
    for (int r = 0; r < 45; ++r)
        for (int c = 0; c < 45; ++c) saved[size_t(r) * 45 + c] = screen.px[size_t(r) * 320 + c];
    // Painted after the rows below were copied to saved; in the other order the cursor's own
    // colours would be restored as background.
    screen.px[0] = 200;
    screen.px[321] = 201;
    PresentCursor cur{5, 5, image, saved.data()};
    gs_present_with_cursor(screen.px.data(), &cur);
    ASSERT_EQ(gs_acquire(scene.get(), 0), 1);
    EXPECT_EQ(scene->cursor_state, 1);
    // Indexed like the image, 50 per row, and not like the saved rows, which are 45 wide here.
    EXPECT_EQ(scene->under[5 * 50 + 5], 3);
    EXPECT_EQ(scene->background[0], 3);
    EXPECT_EQ(scene->screen[0], 200);
    ASSERT_NE(scene->cursor_sprite.texture, nullptr);
    EXPECT_EQ(scene->cursor_sprite.dst_x, 0);
    EXPECT_EQ(scene->cursor_sprite.dst_w, 2);
    uint8_t clean[kScreenSize];
    gs_clean_picture(scene.get(), clean);
    EXPECT_EQ(clean[0], 3);
    EXPECT_EQ(clean[321], 3);
    gs_release(scene.get());

    // A transparent pixel that differs from its saved byte: state 2, cursor kept.
    screen.px[10] = 99;
    gs_present_with_cursor(screen.px.data(), &cur);
    ASSERT_EQ(gs_acquire(scene.get(), 0), 1);
    EXPECT_EQ(scene->cursor_state, 2);
    // The cursor was not taken out of the picture, so its colour stays in the background.
    EXPECT_EQ(scene->background[0], 200);
    EXPECT_EQ(scene->cursor_sprite.texture, nullptr);
    gs_release(scene.get());

    // The image would start at column 320, just off the screen; neither of the two cursor counters
    // moves.
    PresentCursor far{330, 5, image, saved.data()};
    gs_present_with_cursor(screen.px.data(), &far);
    ASSERT_EQ(gs_acquire(scene.get(), 0), 1);
    EXPECT_EQ(scene->cursor_state, 0);
    gs_release(scene.get());
    GuestSceneStats st;
    gs_get_stats(&st);
    EXPECT_EQ(st.cursor_separated, 1u);
    EXPECT_EQ(st.cursor_unrestorable, 1u);
}

TEST_F(Store, ResetFromAnotherThreadNeverFreesTheLogUnderATrace) {
    Sprite a(10, 4, 1);
    // The game thread has a blit open and is tracing when the store is reset elsewhere.
    BlitStart s{10, 4, 10, 4, 0, 0, 0, g_identity, screen.px.data(), 0};
    ASSERT_EQ(gs_blit_begin(&s), 1);
    // Joined before the next store call, so the reset has surely been requested by then. It can't
    // be carried out at once, because this thread still has a blit open.
    std::thread other([] { gs_reset(); });
    other.join();
    gs_store(0, 1, 1);  // must not touch freed memory (checked under the sanitizers)
    BlitSource src{a.stream.data(), a.stream.size(), 10, 0, 0};
    gs_blit_end(&src);
    gs_present(screen.px.data());
    // The pending reset emptied the frame at the next store call: a plain, tracked frame.
    ASSERT_EQ(gs_acquire(scene.get(), 0), 1);
    EXPECT_EQ(scene->serial, 1u);
    EXPECT_EQ(scene->sprite_count, 0);
    gs_release(scene.get());
}

}  // namespace
