/*
 * Draws text-mode message boxes and compares the screen cell by cell, then runs the fatal error,
 * prompt and retry routines built on them. Text goes from a format string to a block of counted
 * lines and from there to a centred, framed box. Keys are queued in neighbours before a run,
 * because these routines wait for one; neighbours also records screen clears, cursor moves and
 * waits. Where a box is removed before the run ends, an on_key callback has to copy the screen
 * while it is still visible.
 */
#include "game/system/message_box.h"

#include <gtest/gtest.h>

#include "game/crt/streams.h"
#include "game/system/text_box.h"
#include "runtime/guest/routine.h"
#include "system_fixture.h"

namespace {
using namespace system_test;
using crt::gstr;

struct Boxes : SystemTest {};

// A MessageBoxText from its lines.
u32 block(const std::vector<std::string>& lines) {
    // The block is one byte with the number of lines, followed by the lines, each ending in a zero
    // byte. An empty line is therefore just a terminator, but it still counts.
    std::string b(1, static_cast<char>(lines.size()));
    for (const auto& l : lines) b += l + '\0';
    const u32 at = text(b);
    return at;
}

TEST_F(Boxes, WorkedExampleCellForCell) {
    run([] {
        sys::message_box_lines_clear();
        // Passing -1 for the four position and size values leaves them to be worked out from the
        // text. Twenty characters and a blank on each side give W = 22, so the frame starts at (80
        // - 22 - 2) / 2 + 1 = 29 and its top row is (25 - 1 - 2) / 2 + 1 = 12.
        sys::text_mode_box_draw(-1, -1, -1, -1, 2, block({"@" + std::string(20, 'x')}));
    });
    const auto& s = screen();
    const std::string top = "\xC9" + std::string(22, '\xCD') + "\xBB";
    const std::string bottom = "\xC8" + std::string(22, '\xCD') + "\xBC";
    EXPECT_EQ(s[12].substr(29, 24), top);
    EXPECT_EQ(s[14].substr(29, 24), bottom);
    EXPECT_EQ(s[13].substr(29, 24), "\xBA " + std::string(20, 'x') + " \xBA");
    EXPECT_EQ(s[11], std::string(80, ' '));
    EXPECT_EQ(s[13].substr(0, 29), std::string(29, ' '));
    EXPECT_EQ(neighbours().text_mode_sets, 1);
}

TEST_F(Boxes, LineLayoutSplicesAndFrames) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        i16 frame;
        // expected: row, column, text
        std::vector<std::tuple<int, int, std::string>> cells;
    };
    const Case cases[] = {
        {"centred, plain, centred",
         {"@abcd", "ef", "@gh"},
         2,
         // W = 6, H = 3: x = (80-6-2)/2+1 = 37, y = (25-3-2)/2+1 = 11; interior from 38, 12
         {{12, 39, "abcd"}, {13, 39, "ef"}, {14, 40, "gh"}}},
        {"an asterisk and a digit with an empty message line show nothing",
         {"@a*3b"},
         2,
         // width 2: W = 4, x = 37 + 1, interior from 39, centred at 40
         {{13, 40, "ab"}}},
        {"an asterisk not followed by a digit, or ending the line, is drawn as it is",
         {"@a*x*"},
         2,
         {{13, 39, "a*x*"}}},
        {"a percent sign is drawn as it is", {"@100%s"}, 2, {{13, 38, "100%s"}}},
        {"frame 0: the interior centred alone",
         {"@abcd"},
         0,
         // W = 6: x = (80-6)/2+1 = 38, y = (25-1)/2+1 = 13
         {{13, 39, "abcd"}, {12, 38, "      "}}},
        {"an empty line leaves its row blank", {"@ab", "", "@cd"}, 2, {{13, 39, "    "}}},
    };
    for (const Case& c : cases) {
        run([&] {
            sys::message_box_lines_clear();
            sys::text_mode_box_draw(-1, -1, -1, -1, c.frame, block(c.lines));
        });
        for (const auto& [row, col, want] : c.cells)
            EXPECT_EQ(screen()[row].substr(col, want.size()), want)
                << c.what << " row " << row << ": [" << screen()[row] << "]";
    }
}

TEST_F(Boxes, MessageLinesSpliceAndCountTowardsTheWidth) {
    run([] {
        crt::from_host(gstr(sys::kMessageBoxLines + 25 * 4), "MID");
        sys::text_mode_box_draw(-1, -1, -1, -1, 2, block({"@<*4>"}));
    });
    // width 5: W = 7, x = (80-7-2)/2+1 = 36, interior at 37; centred at 37 + 1
    EXPECT_EQ(screen()[13].substr(36, 9), "\xBA <MID> \xBA");
}

TEST_F(Boxes, FatalErrorShowsWaitsPausesClearsAndEndsWithCodeOne) {
    neighbours().keys = {'x'};
    const int code = run([] { sys::fatal_error(gstr(text("Too many open files."))); });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(neighbours().key_waits, 1);
    // the cursor goes to the bottom row before the key, the screen is cleared after it
    ASSERT_GE(neighbours().cursor_sets.size(), 1u);
    EXPECT_EQ(neighbours().cursor_sets.back(), std::make_pair(1, 24));
    EXPECT_EQ(neighbours().screen_clears, 2);
    // The pause is measured from the key to the exit, so time spent waiting for the key does not
    // count.
    EXPECT_GE(neighbours().exit_time - neighbours().key_time, 2.5) << "the pause after the key";
    EXPECT_EQ(screen()[12], std::string(80, ' ')) << "the text screen ends cleared";
}

TEST_F(Boxes, FatalErrorFormatsLinesAndKeepsTheBoxOnScreenUntilTheKey) {
    std::vector<std::string> shown;
    neighbours().keys = {'x'};
    // The box is cleared after the key, so the screen has to be copied from inside the wait.
    neighbours().on_key = [&](int) { shown = screen(); };
    run([] {
        // The %s argument is a guest address, passed as a number like the 42. The trailing newline
        // opens a fourth, empty line, which makes the box one row taller.
        sys::fatal_error(gstr(text("BAD TYPE: %d !!\nsecond %s\n@third\n")), {42, text("line")});
    });
    // four lines, the last one empty: W = 17, H = 4; x = 30+1, y = 9+1; interior from 32, 11
    ASSERT_EQ(shown.size(), 25u);
    // The first line has 15 characters and sets W = 17. "third" is centred by its @ with (17 - 5)
    // / 2 = 6 blanks before it, while "second line" has no mark and starts after a single blank.
    EXPECT_EQ(shown[11].substr(32, 17), " BAD TYPE: 42 !! ");
    EXPECT_EQ(shown[12].substr(32, 17), " second line     ");
    EXPECT_EQ(shown[13].substr(32, 17), "      third      ");
    EXPECT_EQ(shown[14].substr(32, 17), std::string(17, ' '));
    EXPECT_EQ(shown[15].substr(31, 1), "\xC8");
}

// A message hook as the translation hooks work: it puts another format in the argument's place
// and runs the routine.
void translating_hook(recomp_fn unhooked) {
    // On entry the return address lies at the stack pointer and the first argument 4 bytes above
    // it. Writing there before calling unhooked makes the routine read the new format, while the
    // number 5 that follows stays in place.
    wr32(g_esp + 4, text("Traduit %d"));
    unhooked();
}

TEST_F(Boxes, TheRoutineTakesItsFormatFromTheArgumentTheHookLeaves) {
    ASSERT_TRUE(mb::guest::install_hook(sys::kFatalErrorVa, &translating_hook));
    neighbours().keys = {'x'};
    EXPECT_EQ(run([] { sys::fatal_error(gstr(text("Original %d")), {5}); }), 1);
    // The hook is removed again so that later fatal errors in the same process show their own
    // text.
    mb::guest::clear_hooks();
    EXPECT_TRUE(box_shows("Traduit 5")) << neighbours().last_box;
}

TEST_F(Boxes, TextBlockCountsLinesAndCutsLongMessages) {
    run([] {
        const u32 b = 0x00D00000;
        // The fill reaches beyond the 4096 bytes of the buffer, so that a write past its end would
        // replace a 7Eh.
        crt::memset(gstr(b), 0x7E, 4200);
        sys::message_text_build(b, gstr(text("a\nb\n")), 0);
        // Two newlines make three lines, as the text after the last newline counts even when
        // empty. The @ is put before the first line so that it is centred.
        EXPECT_EQ(rd8(b), 3);
        EXPECT_EQ(rd8(b + 1), '@');
        EXPECT_EQ(host_text(b + 2), "a");
        // 5000 characters: cut to 4093 and the terminator, nothing written behind the buffer
        sys::message_text_build(b, gstr(text(std::string(5000, 'y'))), 0);
        // One byte for the line count, one for the @, 4093 characters and the terminator fill the
        // 4096 bytes exactly.
        EXPECT_EQ(crt::strlen(gstr(b + 2)), 4093u);
        EXPECT_EQ(rd8(b + 4095), 0);
        EXPECT_EQ(rd8(b + 4096), 0x7E);
    });
}

TEST_F(Boxes, PromptStoresTheKeyAndRestoresTheRecordedMode) {
    neighbours().keys = {'y', 'q'};
    run([] {
        wr16(sys::kRecordedScreenMode, 200);
        const u32 key = 0x00D00000;
        // All bits are set beforehand, so the comparison shows that the key is stored as a full
        // 32-bit value and not just as one byte.
        wr32(key, 0xFFFFFFFF);
        sys::message_prompt(key, gstr(text("Question %d?")), {7});
        EXPECT_EQ(rd32(key), static_cast<u32>('y'));
        wr16(sys::kRecordedScreenMode, 3);
        // An address of 0 means that the key is not wanted: the prompt still waits for one but
        // stores it nowhere.
        sys::message_prompt(0, gstr(text("again")));
    });
    EXPECT_EQ(neighbours().key_waits, 2);
    ASSERT_EQ(neighbours().video_restores.size(), 2u);
    EXPECT_EQ(neighbours().video_restores[0], std::make_pair(200, 1));
    EXPECT_EQ(neighbours().video_restores[1], std::make_pair(3, 1));
}

TEST_F(Boxes, OpenWithRetryAsksUntilTheFileOpensOrTheAnswerIsN) {
    // y, Enter, then the file appears: opened on the third try
    neighbours().keys = {'y', '\r', 'x'};
    neighbours().on_key = [&](int prompt) {
        // Prompts are numbered from 0, so the file appears during the second wait. The first two
        // tries fail, y and Enter both count as yes, and the third try succeeds without using the
        // queued x.
        if (prompt == 1) write_text(hd("LATE.DAT"), "here");
    };
    u32 prompt_row_ok = 0;
    run([&] {
        const u32 s = sys::file_open_read_retry(gstr(text("LATE.DAT")));
        EXPECT_NE(s, 0u);
        prompt_row_ok = 1;
    });
    // Set after the open has returned, this shows that the run went on past it and did not end
    // inside the retry.
    EXPECT_EQ(prompt_row_ok, 1u);
    EXPECT_EQ(neighbours().key_waits, 2);

    for (i32 no : {'n', 'N'}) {
        // The key waits add up across runs, so the state is reset for each answer to let the count
        // of 2 mean y followed by the refusal.
        neighbours() = Neighbours{};
        neighbours().keys = {'y', no};
        std::vector<std::string> shown;
        neighbours().on_key = [&](int) { shown = screen(); };
        EXPECT_EQ(run([] { sys::file_open_cd_retry(gstr(text("D:\\DATA\\NONE"))); }), 1);
        EXPECT_EQ(neighbours().key_waits, 2);
        bool found = false;
        // The prompt is searched for in every row, so the check depends on the wording and not on
        // where the box lies.
        for (const auto& row : shown)
            found |= row.find("Cannot locate D:\\DATA\\NONE on the CD.  Retry? (Y/N)") !=
                     std::string::npos;
        EXPECT_TRUE(found);
    }
}

}  // namespace
