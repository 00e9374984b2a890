/*
 * Checks how the guest screen store handles the mouse cursor and writes scenes to files. Cursor
 * samples become an overlay, presented pictures become a scene, and gs_cursor_select decides from
 * the displayed pixels which of the two cursors is really visible. The store is shared by the
 * whole process, so the fixture resets it around each test. Scenes and overlays are acquired
 * before use and released afterwards, and the teardown expects no live textures. The last tests
 * compare the size of the scene file and provoke failed writes.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "present/guest_store.h"
#include "present/store_fixture.h"

namespace {

using namespace store_test;

// Makes a 50 x 50 image that is zero, hence transparent, except for a block 3 wide and 4 high at
// column 10, row 10, whose rows hold 190 to 193. The image's origin lies 10 pixels left of and
// above (x, y), so the block's first pixel lands exactly on (x, y).
CursorSample sample_at(int x, int y, int shown = 1) {
    CursorSample s{};
    s.shown = shown;
    s.x = x;
    s.y = y;
    for (int r = 10; r < 14; ++r)
        for (int c = 10; c < 13; ++c) s.image[r * 50 + c] = uint8_t(180 + r);
    return s;
}

class Cursor : public ::testing::Test {
   protected:
    std::unique_ptr<GuestScene> scene = std::make_unique<GuestScene>();
    std::unique_ptr<CursorOverlay> overlay = std::make_unique<CursorOverlay>();
    std::unique_ptr<CursorOverlay> chosen = std::make_unique<CursorOverlay>();
    Screen screen;
    void SetUp() override { gs_reset(); }
    void TearDown() override {
        gs_reset();
        // Checked after the reset: a texture still alive here means a reference was not given
        // back.
        EXPECT_EQ(gs_live_textures(), 0);
    }
    // A failed ASSERT leaves only this helper; the calling test goes on.
    void publish_plain() {
        gs_present(screen.px.data());
        ASSERT_EQ(gs_acquire(scene.get(), 0), 1);
    }
};

TEST_F(Cursor, SamplesBuildTheOverlayOnlyWhenChanged) {
    CursorSample zero{};
    gs_cursor_update(&zero);
    GuestSceneStats st;
    // An all-zero sample equals the state after a reset, so it isn't counted as a change.
    EXPECT_EQ(gs_get_stats(&st)->cursor_changes, 0u);
    CursorSample s = sample_at(300, 100);
    gs_cursor_update(&s);
    gs_cursor_update(&s);
    // The identical second sample must not rebuild the overlay.
    EXPECT_EQ(gs_get_stats(&st)->cursor_changes, 1u);
    ASSERT_EQ(gs_overlay_acquire(overlay.get()), 1);
    // A cursor at x = 300 covers columns 290 to 319.
    EXPECT_EQ(overlay->mask[100 * 320 + 300], 190);
    EXPECT_EQ(overlay->mask[100 * 320 + 289], 0);
    // The sprite is trimmed to the opaque block: it starts at 300, not at 290 where the image
    // begins.
    EXPECT_EQ(overlay->sprites[0].dst_x, 300);
    gs_overlay_release(overlay.get());
    EXPECT_EQ(overlay->count, 0);
    CursorSample hidden = sample_at(12, 34, 0);
    gs_cursor_update(&hidden);
    // A hidden cursor gives no overlay to draw, yet its position is still passed on.
    EXPECT_EQ(gs_overlay_acquire(overlay.get()), 0);
    EXPECT_EQ(overlay->x, 12);
    EXPECT_EQ(overlay->y, 34);
}

TEST_F(Cursor, SelectionOutcomes) {
    publish_plain();
    int32_t leftover = -1;
    // No overlay, no scene cursor.
    EXPECT_EQ(gs_cursor_select(scene.get(), screen.px.data(), nullptr, chosen.get(), &leftover),
              0u);
    // The starting value -1 shows that the call writes the count even when there is no cursor to
    // look for.
    EXPECT_EQ(leftover, 0);
    CursorSample s = sample_at(100, 100);
    gs_cursor_update(&s);
    ASSERT_EQ(gs_overlay_acquire(overlay.get()), 1);
    // The cursor absent from the display: outcome 2.
    EXPECT_EQ(
        gs_cursor_select(scene.get(), screen.px.data(), overlay.get(), chosen.get(), &leftover),
        2u);
    // Drawn on the display exactly: outcome 1 with the overlay chosen.
    std::vector<uint8_t> shown = screen.px;
    for (int i = 0; i < kScreenSize; ++i)
        if (overlay->mask[i]) shown[size_t(i)] = overlay->mask[i];
    EXPECT_EQ(gs_cursor_select(scene.get(), shown.data(), overlay.get(), chosen.get(), &leftover),
              1u);
    EXPECT_EQ(chosen->count, 1);
    EXPECT_EQ(chosen->x, 100);
    // Five unexplained pixels inside its rectangle: outcome 3.
    for (int k = 0; k < 5; ++k) shown[size_t(95 * 320 + 95 + k)] = 1;
    EXPECT_EQ(gs_cursor_select(scene.get(), shown.data(), overlay.get(), chosen.get(), &leftover),
              3u);
    EXPECT_EQ(leftover, 5);
    EXPECT_EQ(chosen->count, 0);
    gs_overlay_release(overlay.get());
    gs_release(scene.get());
}

TEST_F(Cursor, SceneCursorChosenWhenTheOverlayIsStale) {
    // The game drew its cursor at (50, 60) into the presented picture.
    CursorSample drawn = sample_at(50, 60);
    std::vector<uint8_t> saved;
    // Takes the 50 x 50 background from column 40, row 50, ten less than the cursor's position. It
    // must be copied before the cursor is drawn over it, or the store would be handed the cursor
    // as its own background.
    for (int r = 50; r < 100; ++r)
        for (int c = 40; c < 90; ++c) saved.push_back(screen.px[size_t(r) * 320 + c]);
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 50; ++c)
            if (drawn.image[r * 50 + c])
                screen.px[size_t(50 + r) * 320 + 40 + c] = drawn.image[r * 50 + c];
    PresentCursor cur{50, 60, drawn.image, saved.data()};
    gs_present_with_cursor(screen.px.data(), &cur);
    ASSERT_EQ(gs_acquire(scene.get(), 0), 1);
    // The store has separated the drawn cursor from the picture and kept it as the scene's own
    // sprite.
    ASSERT_EQ(scene->cursor_state, 1);
    CursorSample moved = sample_at(200, 150);  // overlay elsewhere, not on the display
    gs_cursor_update(&moved);
    gs_overlay_acquire(overlay.get());
    int32_t leftover;
    EXPECT_EQ(
        gs_cursor_select(scene.get(), screen.px.data(), overlay.get(), chosen.get(), &leftover),
        1u);
    EXPECT_EQ(chosen->x, 50);
    // The chosen overlay refers to the scene's texture, so the comparison comes before the scene
    // is released.
    EXPECT_EQ(chosen->sprites[0].texture, scene->cursor_sprite.texture);
    gs_overlay_release(overlay.get());
    gs_release(scene.get());
}

std::string temp_path(const char* name) {
    // The process id keeps test processes running at the same time from using the same file.
    return std::string(::testing::TempDir()) + "/" + name + std::to_string(getpid());
}

// Opens at the end so that the position is the size; -1 means the file cannot be opened, which
// differs from an empty file's 0.
long file_size(const std::string& p) {
    std::ifstream f(p, std::ios::binary | std::ios::ate);
    return f ? long(f.tellg()) : -1;
}

TEST_F(Cursor, CaptureFileLayout) {
    std::string path = temp_path("scene.bin");
    std::vector<uint8_t> displayed(kScreenSize, 4);
    // Nothing published: no file.
    std::remove(path.c_str());
    EXPECT_EQ(gs_write_scene(path.c_str(), displayed.data()), 0);
    EXPECT_EQ(file_size(path), -1);

    Sprite a(10, 4, 1), b(10, 4, 2);
    screen.draw(a, 0, 0);
    screen.draw(a, 50, 0);
    screen.draw(b, 100, 0);
    gs_present(screen.px.data());
    EXPECT_EQ(gs_write_scene(path.c_str(), displayed.data()), 1);
    // A sprite's record takes 316 bytes plus two per pixel: 316 + 2 * 10 * 4 = 396. The sprite
    // drawn twice is stored twice, so three records are expected.
    EXPECT_EQ(file_size(path), 327548 + 3 * 396);
    std::ifstream f(path, std::ios::binary);
    char head[16];
    f.read(head, 16);
    EXPECT_EQ(std::string(head, 8), "MBSCENE0");
    EXPECT_EQ(head[8], 1);   // serial
    EXPECT_EQ(head[12], 3);  // sprite count
    std::remove(path.c_str());

    // With a separated cursor the file ends with the cursor sprite's record.
    CursorSample drawn = sample_at(50, 60);
    std::vector<uint8_t> saved;
    for (int r = 50; r < 100; ++r)
        for (int c = 40; c < 90; ++c) saved.push_back(screen.px[size_t(r) * 320 + c]);
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 50; ++c)
            if (drawn.image[r * 50 + c])
                screen.px[size_t(50 + r) * 320 + 40 + c] = drawn.image[r * 50 + c];
    PresentCursor cur{50, 60, drawn.image, saved.data()};
    gs_present_with_cursor(screen.px.data(), &cur);
    EXPECT_EQ(gs_write_scene(path.c_str(), displayed.data()), 1);
    // No sprites were drawn since the last present, so the 3 x 4 cursor adds the only record: 316
    // + 24 = 340 bytes.
    EXPECT_EQ(file_size(path), 327548 + 316 + 2 * 3 * 4);
    std::remove(path.c_str());

    // After this call the next present has no scene to offer, so the write must refuse and leave
    // no file. The earlier one was removed above, or its size would be found.
    gs_untracked();
    gs_present(screen.px.data());
    EXPECT_EQ(gs_write_scene(path.c_str(), displayed.data()), 0);
    EXPECT_EQ(file_size(path), -1);
}

TEST_F(Cursor, CaptureThatCannotBeWrittenWholeIsRemoved) {
    gs_present(screen.px.data());
    std::vector<uint8_t> displayed(kScreenSize, 4);
    std::string path = temp_path("short.bin");
    // A file-size limit makes the writes fail part of the way through.
    struct sigaction ignore {
    }, old_action{};
    // Passing the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error instead.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old_action);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // 100000 bytes is below the 327548 that a scene takes even without sprites. Only the soft
    // limit is lowered, so it can be raised again without privileges.
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int32_t r = gs_write_scene(path.c_str(), displayed.data());
    // The limit is restored before the signal's old action, and both before the expectations, so
    // later writes by the test program aren't cut off.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old_action, nullptr);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(file_size(path), -1);
    // A folder that does not exist cannot be opened.
    EXPECT_EQ(gs_write_scene("/nonexistent-dir/scene.bin", displayed.data()), 0);
}

}  // namespace
