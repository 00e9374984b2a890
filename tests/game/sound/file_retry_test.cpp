/*
 * Checks how file errors are put to the player. Answers are queued in prompts() before run starts,
 * a hook can change the files just before an answer is given, and the messages shown are compared
 * afterwards. run returns 1 when an answer ended the game and 0 when the code ran to its end.
 * Opening and reading for the game prompt again until they succeed or N is pressed, while the save
 * functions show one message and return the failure to the caller.
 */
#include <fstream>

#include "game/crt/streams.h"
#include "game/sound/sound.h"
#include "game/system/file_wrappers.h"
#include "sound_fixture.h"

namespace {
using namespace sound_test;

constexpr const char* kOpenPrompt = "ERROR:  Cannot open file LATER.DAT.  Retry? (Y/N)";
constexpr const char* kReadPrompt = "ERROR:  Cannot read from file.  Retry? (Y/N)";

struct Retry : SoundTest {};

// Which answers end the game and which try again: only the letter N, in either case, ends it.
TEST_F(Retry, OnlyTheLetterNEndsTheGame) {
    // The last key, 0x14E, has the character N in its low byte but must count as a different key,
    // so the whole value has to be compared.
    const struct {
        i32 key;
        bool ends;
    } cases[] = {{'n', true}, {'N', true}, {'y', false}, {'Y', false}, {' ', false}, {0x14E, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        prompts() = Prompts{};
        // The second answer ends the game for every key that tries again, so the exit code is 1 in
        // all cases and only the number of prompts, 1 or 2, tells them apart.
        prompts().answers = {c.key, 'N'};
        u32 opened = 0;
        const int code = run([&] {
            opened = sound::file_open_retry(text("LATER.DAT"), text("rb"));
        });
        EXPECT_EQ(code, 1);
        EXPECT_EQ(prompts().shown.size(), c.ends ? 1u : 2u);
        EXPECT_EQ(opened, 0u);
    }
}

TEST_F(Retry, OpenTriesAgainUntilTheFileIsThere) {
    prompts().answers = {'y', 'x'};
    prompts().before_answer = [&](int n) {
        // The file appears just before the second answer, so two attempts fail and the third
        // succeeds. The answer x counts as a retry just as y does.
        if (n == 2) write("LATER.DAT", "abc");
    };
    u32 opened = 0;
    EXPECT_EQ(run([&] { opened = sound::file_open_retry(text("LATER.DAT"), text("rb")); }), 0);
    EXPECT_NE(opened, 0u);
    EXPECT_EQ(prompts().shown, (std::vector<std::string>{kOpenPrompt, kOpenPrompt}));
}

// A short read prompts even when bytes arrived, and the retry reads on from where it stopped.
TEST_F(Retry, ShortReadPromptsAndRetriesFromTheNewPosition) {
    // The first read takes 6 of the 8 bytes and the second finds only 2, which brings up the
    // prompt. The hook then adds 6 bytes, and the retry reads a full item from position 8.
    write("SIX.DAT", "abcdefgh");
    prompts().answers = {'Y'};
    prompts().before_answer = [&](int) {
        std::ofstream(hd("SIX.DAT"), std::ios::binary | std::ios::app) << "ijklmn";
    };
    std::string got;
    EXPECT_EQ(run([&] {
                  const u32 f = sound::file_open_retry(text("SIX.DAT"), text("rb"));
                  const u32 buffer = text(std::string(16, '.'));
                  EXPECT_EQ(sound::file_read_retry(buffer, 6, 1, f), 1u);  // "abcdef"
                  EXPECT_EQ(sound::file_read_retry(buffer, 6, 1, f), 1u);  // "gh", then "ijklmn"
                  got = std::string(reinterpret_cast<const char*>(dos32_mem(buffer)), 6);
              }),
              0);
    EXPECT_EQ(prompts().shown, (std::vector<std::string>{kReadPrompt}));
    EXPECT_EQ(got, "ijklmn");
}

TEST_F(Retry, WordReadsSignExtendAndClearTheErrorWord) {
    // The length is given because the text contains zero bytes. Read with the low byte first, FE
    // FF is -2 and 01 00 00 80 is 0x80000001.
    write("WORDS.DAT", std::string("\xFE\xFF\x01\x00\x00\x80", 6));
    EXPECT_EQ(run([&] {
                  const u32 f = sound::file_open_retry(text("WORDS.DAT"), text("rb"));
                  const u32 error = word(0);
                  // The word starts at 7 so that its clearing by a successful read can be seen.
                  wr16(error, 7);
                  EXPECT_EQ(sound::file_read_i16_retry(f, error), -2);
                  EXPECT_EQ(rd16(error), 0);
                  EXPECT_EQ(sound::file_read_i32_retry(f, error), static_cast<i32>(0x80000001u));
                  // nothing left: the read prompt, then N
                  sound::file_read_i16_retry(f, error);
                  ADD_FAILURE() << "the read returned after N";
              }),
              1);
    EXPECT_EQ(prompts().shown, (std::vector<std::string>{kReadPrompt}));
}

TEST_F(Retry, SaveFailuresAreReportedOnceAndHandedBack) {
    prompts().answers = {'N', 'N'};  // the save prompts take no answer: N must not end the game
    EXPECT_EQ(run([&] {
                  EXPECT_EQ(sound::save_file_open(text("NO/SUCH/DIR/SAVE.DAT"), text("wb")), 0u);
                  // The file does not exist yet, so opening it for reading fails. This has to come
                  // before the open for writing, which creates it.
                  const u32 f = sound::save_file_open(text("SAVE.DAT"), text("rb"));
                  EXPECT_EQ(f, 0u);
                  const u32 w = sound::save_file_open(text("SAVE.DAT"), text("wb"));
                  ASSERT_NE(w, 0u);
                  EXPECT_EQ(sound::save_file_write(text("abcd"), 2, 2, w), 2u);
                  // The file is closed before its contents are checked, so that bytes still held
                  // in a buffer reach it.
                  sys::file_close(w);
              }),
              0);
    EXPECT_EQ(read("SAVE.DAT"), "abcd");
    EXPECT_EQ(prompts().shown,
              (std::vector<std::string>{"Unable to save game.", "Unable to save game."}));
}

}  // namespace
