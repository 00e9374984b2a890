#include <gtest/gtest.h>
#include <sys/stat.h>

#include "install/versions/game_config_file.h"
#include "synthetic_catalogue.h"

namespace {

using namespace mbtest;

mb::GameOptions Opts(int music, int sfx, int mouse) {
    mb::GameOptions o;
    o.music_vol = music;
    o.sfx_vol = sfx;
    o.mouse_sen = mouse;
    return o;
}

TEST(GameConfig, Rewrite) {
    struct Case {
        std::string text;
        mb::GameOptions options;
        std::string expected;
    } cases[] = {
        {"MUSIC_VOL = 3\r\nSFX_VOL=2\r\n", Opts(5, -1, -1), "music_vol=5\r\nSFX_VOL=2\r\n"},
        {"MUSIC_VOL=3\r\n", Opts(-1, 7, -1), "MUSIC_VOL=3\r\nsfx_vol=7\r\n"},
        {"MUSIC_VOL=3\n", Opts(-1, 7, -1), "MUSIC_VOL=3\nsfx_vol=7\n"},
        {"A=1\nB=2\r\nC=3\n", Opts(-1, -1, -1), "A=1\r\nB=2\r\nC=3\r\n"},
        {"A=1", Opts(-1, -1, -1), "A=1\n"},
        {"mouse_sen=1\nM OUSE_SEN=2 x\n", Opts(-1, -1, 4), "mouse_sen=4\nmouse_sen=4\n"},
        {"", Opts(12, 0, 3), "music_vol=9\nsfx_vol=0\nmouse_sen=3\n"},
        {"#MUSIC_DISABLED\r\n#SFX_DISABLED\r\nMOUSE_OPTION=B\r\n\r\n", Opts(1, 2, -1),
         "#MUSIC_DISABLED\r\n#SFX_DISABLED\r\nMOUSE_OPTION=B\r\n\r\nmusic_vol=1\r\nsfx_vol=2\r\n"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(mb::RewriteConfig(k.text, k.options), k.expected) << k.text;
}

TEST(GameConfig, FileIsWrittenThroughATemporaryFileOrNotAtAll) {
    TempDir dir;
    fs::path source = dir / "game/CONFIG", config = dir / "cfg/ed/CONFIG";
    WriteText(source, "music_vol=5\n");
    std::string error;
    // Nothing to change: nothing is created.
    EXPECT_TRUE(mb::UpdateGameConfigFile(config, source, Opts(5, -1, -1), &error));
    EXPECT_FALSE(fs::exists(config));
    // A change creates the file (and its folder) from the source; the source stays.
    EXPECT_TRUE(mb::UpdateGameConfigFile(config, source, Opts(6, -1, -1), &error)) << error;
    EXPECT_EQ(ReadFile(config), Bytes("music_vol=6\n"));
    EXPECT_EQ(ReadFile(source), Bytes("music_vol=5\n"));
    // An existing file is the one rewritten; the source is not read again.
    WriteText(source, "garbage\n");
    EXPECT_TRUE(mb::UpdateGameConfigFile(config, source, Opts(-1, 1, -1), &error));
    EXPECT_EQ(ReadFile(config), Bytes("music_vol=6\nsfx_vol=1\n"));
    EXPECT_FALSE(fs::exists(dir / "cfg/ed/CONFIG.tmp"));

    // Replacing is all or nothing: the old file stays whole when the folder cannot be written.
    chmod((dir / "cfg/ed").c_str(), 0500);
    if (access((dir / "cfg/ed").c_str(), W_OK) != 0) {
        EXPECT_FALSE(mb::UpdateGameConfigFile(config, source, Opts(2, -1, -1), &error));
        EXPECT_EQ(error, "CONFIG.tmp cannot be written");
        EXPECT_EQ(ReadFile(config), Bytes("music_vol=6\nsfx_vol=1\n"));
    }
    chmod((dir / "cfg/ed").c_str(), 0700);
}

// The old file is replaced whole by a rename, never rewritten in place: a reader that holds the
// old file keeps seeing it complete.
TEST(GameConfig, RewriteReplacesTheFileInOneStep) {
    TempDir dir;
    fs::path config = dir / "CONFIG";
    WriteText(config, "MUSIC_VOL=1\r\nSFX_VOL=1\r\n");
    fs::create_hard_link(config, dir / "reader");
    std::string error;
    ASSERT_TRUE(mb::UpdateGameConfigFile(config, config, Opts(4, 5, 6), &error)) << error;
    EXPECT_EQ(ReadFile(config), Bytes("music_vol=4\r\nsfx_vol=5\r\nmouse_sen=6\r\n"));
    EXPECT_EQ(ReadFile(dir / "reader"), Bytes("MUSIC_VOL=1\r\nSFX_VOL=1\r\n"));
    EXPECT_EQ(fs::hard_link_count(dir / "reader"), 1u);
}

TEST(GameConfig, FileErrors) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(mb::UpdateGameConfigFile(dir / "a", dir / "b", Opts(1, 1, 1), &error));
    EXPECT_EQ(error, "there is no CONFIG to start from");
    // A folder in the place of CONFIG counts as missing, and then cannot be replaced.
    fs::create_directories(dir / "c/CONFIG/x");
    WriteText(dir / "src", "A=1\n");
    EXPECT_FALSE(mb::UpdateGameConfigFile(dir / "c/CONFIG", dir / "src", Opts(1, 1, 1), &error));
    EXPECT_EQ(error, "CONFIG cannot be replaced");
    EXPECT_FALSE(fs::exists(dir / "c/CONFIG.tmp"));
}

TEST(GameConfig, FolderOperation) {
    TempDir dir;
    std::string error;
    for (const char* bad : {"", ".", ".."}) {
        EXPECT_FALSE(mb::UpdateGameConfig(bad, Opts(1, 1, 1), &error));
        EXPECT_EQ(error, "no game folder") << bad;
    }
    EXPECT_FALSE(mb::UpdateGameConfig(dir / "none", Opts(1, 1, 1), &error));
    EXPECT_EQ(error, "the game folder does not exist");
    EXPECT_FALSE(mb::UpdateGameConfig(dir.path(), Opts(1, 1, 1), &error));
    EXPECT_EQ(error, "the game folder has no CONFIG");
    WriteText(dir / "CONFIG", "SFX_VOL=1\r\n");
    EXPECT_TRUE(mb::UpdateGameConfig(dir.path().string() + "/", Opts(-1, 4, -1), &error)) << error;
    EXPECT_EQ(ReadFile(dir / "CONFIG"), Bytes("sfx_vol=4\r\n"));
}

}  // namespace
