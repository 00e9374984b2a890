#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/session/game_options.h"
#include "host/session/present_settings.h"
#include "host/session/presenter_callbacks.h"
#include "host/session/session_state.h"
#include "runtime/cpu_state.h"
#include "runtime/guest_call.h"
#include "runtime/guest_time.h"
#include "support/guest_fixture.h"

namespace {
using namespace mb::session;
namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(GameOptions, TheWriteHappensOnTheGameThreadAndLeavesTheGameFolderAlone) {
    guest_test::TempDir dir;
    g_save_roots.game = fs::path(dir.path()) / "game";
    g_save_roots.config = fs::path(dir.path()) / "config";
    fs::create_directories(g_save_roots.game);
    const std::string original = "CD=D:\\\r\nMUSIC_VOL=7\r\nsfx_vol=7\r\nMOUSE_SEN=5\r\n";
    std::ofstream(g_save_roots.game / "CONFIG", std::ios::binary) << original;
    InstallGameOptionsWriter();
    guest_test::run_guest([&] {
        wr16(0x69C6C6, 3);
        wr16(0x69C6C2, 12);  // out of range: written clamped
        wr16(0x69C6A6, 4);
        WriteGameOptions();
        EXPECT_TRUE(GameOptionsWritePending());
        EXPECT_FALSE(fs::exists(g_save_roots.config / "CONFIG"));  // not before the game's poll
        dos32_poll();
        EXPECT_FALSE(GameOptionsWritePending());
    });
    dos32_on_poll = nullptr;
    EXPECT_EQ(slurp(g_save_roots.config / "CONFIG"),
              "CD=D:\\\r\nmusic_vol=3\r\nsfx_vol=9\r\nmouse_sen=4\r\n");
    EXPECT_EQ(slurp(g_save_roots.game / "CONFIG"), original);
}

TEST(PresenterCallbacks, FramesOfTheGameAndOfMovies) {
    guest_test::run_guest([] {
        present_frame f{};
        EXPECT_EQ(GameFrame(&f), 0);  // text mode: nothing to show
        g_eax = 0x0013;
        recomp_int(0x10);
        ASSERT_EQ(GameFrame(&f), 1);
        EXPECT_EQ(f.width, 320);
        EXPECT_EQ(f.height, 200);
        EXPECT_EQ(f.bits, 32);
        EXPECT_EQ(f.pitch, 320 * 4);
        EXPECT_EQ(f.movie, nullptr);
        g_eax = 0x4F02;
        g_ebx = 0x0101;
        recomp_int(0x10);
        ASSERT_EQ(GameFrame(&f), 1);
        EXPECT_EQ(f.width, 576);
        EXPECT_EQ(f.height, 320);
        EXPECT_EQ(f.aspect_w, 576);
        EXPECT_EQ(f.aspect_h, 320);
        ASSERT_NE(f.movie, nullptr);
        EXPECT_EQ(f.movie_w, 432);
        EXPECT_EQ(f.movie_h, 320);
    });
}

TEST(PresenterCallbacks, CaptureRequestsCloserThanOneAndAHalfSecondsAreDropped) {
    g_scene_capture_requested = 0;
    GameAction(3);
    EXPECT_EQ(g_scene_capture_requested.exchange(0), 1);
    GameAction(3);
    EXPECT_EQ(g_scene_capture_requested.load(), 0);
}

TEST(PresenterCallbacks, TheNoteShowsTheResolutionWhenAsked) {
    g_resolution_title = 0;
    g_fps_title = 0;
    EXPECT_EQ(GameNote(), nullptr);
    guest_test::run_guest([] {
        g_eax = 0x0013;
        recomp_int(0x10);
        present_frame f{};
        GameFrame(&f);
    });
    g_resolution_title = 1;
    ASSERT_NE(GameNote(), nullptr);
    EXPECT_STREQ(GameNote(), "320x200");
    g_resolution_title = 0;
}

}  // namespace
