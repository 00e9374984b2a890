/*
 * Drives the audio diagnostics through open, write and close, then compares the files in the
 * folder with the exact bytes and text expected. The diagnostics are one process-wide session, so
 * the fixture closes it after each test and gives the process its own folder name. Closing has to
 * come before a file is read back or the folder removed.
 */
#include "audio/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct DiagFixture : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("mb_audio_diag_" + std::to_string(getpid()));
    // Closes before deleting, so no open log is left in the removed folder. A test that has
    // already closed makes this a second close.
    void TearDown() override {
        mb_audio_diag_close();
        fs::remove_all(dir);
    }
};

TEST_F(DiagFixture, OffWithoutFolder) {
    unsetenv("MIREBROOK_AUDIO_DIAG");
    StartAudioDiagnostics("", true);
    EXPECT_EQ(mb_audio_diag_active(), 0);
    // A variable that is set but empty must count as no folder, just like an unset one.
    setenv("MIREBROOK_AUDIO_DIAG", "", 1);
    StartAudioDiagnostics("", true);
    EXPECT_EQ(mb_audio_diag_active(), 0);
    unsetenv("MIREBROOK_AUDIO_DIAG");
}

TEST_F(DiagFixture, HeadlessWritesEventsAndBlocksButNoMix) {
    StartAudioDiagnostics(dir.string(), true);
    ASSERT_EQ(mb_audio_diag_active(), 1);
    EXPECT_EQ(mb_audio_diag_open(dir.string().c_str()), 1);  // already open: nothing truncated
    // Twenty bytes give the hex dump one full row of 16 and a short row of 4.
    std::vector<u8> bytes(20);
    for (int i = 0; i < 20; ++i) bytes[i] = static_cast<u8>(i);
    mb_audio_diag_hex("slot", bytes.data(), bytes.size());
    mb_audio_diag_event("start slot %d", 3);
    // Sequence numbers go on across files: the test reads where this run starts.
    mb_audio_diag_block(3, 0, 0x610000, bytes.data(), 4);
    mb_audio_diag_block(3, 1, 0x620000, bytes.data(), 2);
    mb_audio_diag_close();
    EXPECT_FALSE(fs::exists(dir / "mix.wav"));
    const std::string bin = slurp(dir / "blocks.bin");
    // An 8-byte file header, then for each block a 20-byte record header and its payload: 8 + 20 +
    // 4 + 20 + 2 = 54.
    ASSERT_EQ(bin.size(), 8u + 20 + 4 + 20 + 2);
    const unsigned first = static_cast<u8>(bin[8]);
    // The first record takes 20 + 4 = 24 bytes, so the second one's sequence number starts at
    // offset 8 + 24.
    EXPECT_EQ(static_cast<u8>(bin[8 + 24]), first + 1);  // consecutive
    const std::string log = slurp(dir / "sos_events.log");
    EXPECT_EQ(log,
              "slot:\n  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n  10 11 12 13\n"
              "start slot 3\n"
              "block " +
                  std::to_string(first) +
                  " slot 3 kind 0 guest 0x00610000 length 4\n"
                  "block " +
                  std::to_string(first + 1) + " slot 3 kind 1 guest 0x00620000 length 2\n");
    EXPECT_EQ(bin.substr(0, 8), "MBBLK001");
    EXPECT_EQ(static_cast<u8>(bin[16]), 0);  // kind
    EXPECT_EQ(static_cast<u8>(bin[24]), 4);  // length
}

TEST_F(DiagFixture, UnwritableFolderStaysOff) {
    // Static because a lambda without captures, which converts to a plain function pointer, can
    // still reach it.
    static std::string error;
    StartAudioDiagnostics("/proc/mb_no_such_dir", true, [](const char* t) { error = t; });
    EXPECT_EQ(mb_audio_diag_active(), 0);
    EXPECT_EQ(error, "audio diagnostics: cannot write to /proc/mb_no_such_dir");
}

}  // namespace
