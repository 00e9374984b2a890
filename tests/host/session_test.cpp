/*
 * Checks the settings-file marker, the crash text and the game thread by setting process-wide
 * globals and then calling the session functions that read them. The thread tests put a guest
 * routine's address in g_config.entry, start the thread and wait up to 250 for its end. Because
 * the globals outlive a test, each test sets the ones it depends on first.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "host/session/crash_context.h"
#include "host/session/game_thread.h"
#include "host/session/session_marker.h"
#include "host/session/session_state.h"
#include "runtime/cpu_state.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_call.h"
#include "runtime/guest_time.h"
#include "support/guest_fixture.h"

namespace {
using namespace mb::session;

TEST(SessionMarker, WritesOnlyTheMarkerAndNeverAnUnreadableFile) {
    guest_test::TempDir dir;
    SetSettingsPath(std::filesystem::path(dir.path()) / "mirebrook.ini");
    g_settings.Clear();
    g_settings.Set("display", "filter", "sharp");  // an unsaved change of the session

    MarkSessionOpen(true);
    mb::IniFile on_disk;
    ASSERT_TRUE(on_disk.Load(g_settings_path));
    // The fallback is 0, so -1 can only have come from the file.
    EXPECT_EQ(on_disk.GetInt("session", "last_exit", 0), -1);
    EXPECT_FALSE(on_disk.Has("display", "filter"));

    MarkSessionOpen(false);
    ASSERT_TRUE(on_disk.Load(g_settings_path));
    EXPECT_FALSE(on_disk.Has("session", "last_exit"));

    // a settings file that exists but cannot be read (a folder here) is left alone
    const auto unreadable = std::filesystem::path(dir.path()) / "folder.ini";
    std::filesystem::create_directory(unreadable);
    SetSettingsPath(unreadable);
    MarkSessionOpen(true);
    EXPECT_TRUE(std::filesystem::is_directory(unreadable));
}

TEST(CrashContext, BeforeTheGameIsKnownStartsWithALineBreak) {
    g_layout_summary.clear();
    g_original_build.clear();
    SetSettingsPath("/tmp/x/mirebrook.ini");
    char buffer[512];
    const int n = CrashContext(buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer).rfind("\nSettings: /tmp/x/mirebrook.ini\nGuest: guest sub_", 0), 0u)
        << buffer;
    EXPECT_EQ(CrashOriginal(), nullptr);
    g_original_build = "Title (gog-en)";
    EXPECT_STREQ(CrashOriginal(), "Title (gog-en)");
    // a short buffer is filled, never overrun
    char tiny[8];
    // The result counts the characters stored, 7 plus the terminator in 8 bytes, and not the
    // length of the full text.
    EXPECT_EQ(CrashContext(tiny, sizeof tiny), 7);
    EXPECT_EQ(tiny[7], 0);
}

void ends_with_three() {
    // DOS function 4Ch ends the program with the code in AL, so 0x4C03 exits with 3.
    g_eax = 0x4C03;
    recomp_int(0x21);
}
MB_GUEST_RAW(0x07200000, ends_with_three);

TEST(GameThread, PublishesTheGuestExitCodeAndReportsTheEnd) {
    static std::atomic<int> ended{0};
    g_on_game_ended = [] { ended = 1; };
    g_config = guest_test::default_config();
    g_config.entry = 0x07200000;
    // -1 differs from both expected results, 3 here and 0 in the stop test.
    g_game_exit = -1;
    dos32_quit = 0;
    ASSERT_TRUE(StartGameThread());
    EXPECT_EQ(WaitForGame(250), 3);
    EXPECT_EQ(ended.load(), 1);
    g_on_game_ended = nullptr;
}

void runs_forever() {
    // The loop has no exit of its own, so a stop has to take effect inside dos32_poll.
    for (;;) dos32_poll();
}
MB_GUEST_RAW(0x07200010, runs_forever);

TEST(GameThread, StopRequestEndsARunningGameWithZero) {
    g_config = guest_test::default_config();
    g_config.entry = 0x07200010;
    g_game_exit = -1;
    dos32_quit = 0;
    ASSERT_TRUE(StartGameThread());
    EXPECT_EQ(StopAndWait(250), 0);
    dos32_quit = 0;
}

}  // namespace
