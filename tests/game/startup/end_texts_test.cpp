// The end texts at exit and the graphics mode restore: the ending or a death text drawn with the
// run's generator, the hook sites that may translate them, and the display put back.
#include <gtest/gtest.h>

#include "game/crt/crt_addresses.h"
#include "game/crt/rand.h"
#include "game/crt/strings.h"
#include "game/loop/main_loop.h"
#include "game/startup/startup.h"
#include "game/startup/startup_globals.h"
#include "game_folder.h"
#include "runtime/guest/routine.h"
#include "runtime/vga.h"

namespace {
using namespace startup;
using startup_test::GameFolder;

// The generator's step, written out here so a test can tell from a seed what kRandSeed must hold
// after one draw. The u32 arithmetic wraps modulo 2^32, which the step relies on.
u32 next_seed(u32 s) {
    return s * 1103515245u + 12345u;
}
// The value that one draw from seed s gives: bits 16 to 30 of the stepped seed, so 0 to 32767. The
// guest's own seed is not touched.
i32 draw(u32 s) {
    return static_cast<i32>((next_seed(s) >> 16) & 0x7FFF);
}

// Runs before() and then shows the end texts once more in the same guest run. A before() that
// shows them itself therefore leaves two texts in the returned output, its own first.
std::string show_end_texts(const std::function<void()>& before) {
    GameFolder folder;
    testing::internal::CaptureStdout();
    guest_test::run_guest(
        [&] {
            before();
            end_texts_show();
        },
        folder.config(false));
    return testing::internal::GetCapturedStdout();
}

TEST(EndTexts, TheEndingWhenTheGameWasWonWithoutADraw) {
    u32 seed_after = 0;
    const std::string out = show_end_texts([&] {
        loop::game_won = 1;
        crt::srand(77);
        seed_after = rd32(crt::kRandSeed);
        end_texts_show();
        EXPECT_EQ(rd32(crt::kRandSeed), seed_after);  // no value drawn
        // Cleared so that the second showing, made by show_end_texts, is a death text. That is why
        // the output is compared only over the length of the ending.
        loop::game_won = 0;
        crt::srand(77);
    });
    const std::string ending =
        "\r\nAnd thus ends this part of the Mirebrook legend.\r\n\r\n"
        "The Shadowlord has been banished, and the restoration of Mirebrook\r\n"
        "begins.  It will not be an easy road, and there are still other\r\n"
        "stories to be told.  The Mirebrook tale is not yet done... \r\n\r\n\r\n"
        "Thank you for playing!\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
    EXPECT_EQ(out.substr(0, ending.size()), ending);
}

TEST(EndTexts, ADeathTextIsTheSlotOfOneDraw) {
    u32 seed = 0;
    while (draw(seed) != 7) ++seed;  // 7 mod 5: slot 2
    const std::string out = show_end_texts([&] {
        crt::srand(seed);
        end_texts_show();
        EXPECT_EQ(rd32(crt::kRandSeed), next_seed(seed));
        // The same seed again makes the closing show pick slot 2 as well, so the output is the
        // slot's text twice.
        crt::srand(seed);
    });
    const std::string slot2 = "\r\nEven the bravest of heroes must rest sometime.\r\n\r\n";
    EXPECT_EQ(out, slot2 + slot2);
}

// Hooks at the two sites: a shorter text over death slot 2, another address for ending line 1.
void death_hook() {
    // The working copy lies on the guest stack at this site, in slots of 80 bytes, so slot 2
    // starts at 160. The whole slot is zeroed first so that no tail of the longer text is left.
    const u32 slot = g_esp + 80 * 2;
    for (u32 i = 0; i < 80; ++i) wr8(slot + i, 0);
    crt::from_host(crt::gstr(slot), "\nAusgeruht.\n");
}
void ending_hook() {
    if (g_eax == 0x4E13D0) {
        crt::from_host(crt::gstr(0xE80000), "\nENDE\n");
        g_eax = 0xE80000;
    }
}

TEST(EndTexts, TheHookSitesSeeTheWorkingCopyAndThePrintArgument) {
    ASSERT_TRUE(mb::guest::install_inline_hook(0x434823, &death_hook));
    ASSERT_TRUE(mb::guest::install_inline_hook(0x434831, &ending_hook));
    u32 seed = 0;
    while (draw(seed) % 5 != 2) ++seed;
    const std::string out = show_end_texts([&] {
        crt::srand(seed);
        end_texts_show();
        loop::game_won = 1;
    });
    mb::guest::install_inline_hook(0x434823, nullptr);
    mb::guest::install_inline_hook(0x434831, nullptr);
    // The death text comes first, as game_won is set after the first show, then the replaced
    // ending line. Printing adds a line end after each text, which makes 16 characters, then 10
    // for the ENDE line and 4 of the next.
    EXPECT_EQ(out.substr(0, 30), "\r\nAusgeruht.\r\n\r\n\r\nENDE\r\n\r\nThe ");
    // the stored table is never changed
    EXPECT_EQ(crt::to_host(crt::gstr(0x43431F + 160)),
              "\nEven the bravest of heroes must rest sometime.\n");
}

TEST(EndTexts, TheDisplayIsPutBackInTextMode) {
    show_end_texts([] {
        set_mode(0x13, 1);
        startup_video_mode = 3;
        video_state_held = 0;
        startup_text_rows = 50;
    });
    EXPECT_EQ(dos32_video_mode(), 3);
}

TEST(VideoModeRestore, OnlyTheGameModeWithForceSetsTheModeAgain) {
    GameFolder folder;
    guest_test::run_guest(
        [] {
            struct Case {
                i16 mode, force;
                int video_mode;
            };
            const Case cases[] = {{200, 0, 3}, {3, 1, 3}, {-5, 1, 3}, {200, 1, 0x13}};
            for (const Case& k : cases) {
                // Back to mode 3 before each case, so a result of 0x13 can come only from the call
                // under test.
                set_mode(3, 1);
                video_mode_restore(k.mode, k.force);
                EXPECT_EQ(video_mode_code.get(), k.mode);
                EXPECT_EQ(dos32_video_mode(), k.video_mode) << k.mode << " " << k.force;
            }
        },
        folder.config(false));
}

}  // namespace
