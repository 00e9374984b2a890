/*
 * Checks that a game folder and the embedded packs are turned into replacement files held in
 * memory. GameFolder writes a small release to disk, Packs supplies the German text, and
 * ComposeSessionFiles fills a VirtualFileTable and a summary from both. The tests read the
 * composed files back through the table and compare the log lines made from the summary. A failed
 * composition must leave the table empty.
 */
#include "text/session_files.h"

#include <gtest/gtest.h>

#include "tests/text/fixtures.h"
#include "tests/text/text_packs.h"
#include "text/book_script.h"

namespace {

std::string ReadVirtual(const mb::VirtualFileTable& table, const std::filesystem::path& path) {
    uint64_t size = 0;
    mb::VirtualFileTable::Handle* h = table.Open(path.string(), size);
    if (!h) return "<none>";
    std::string out(size, '\0');
    const int64_t n = mb::VirtualFileTable::Read(h, 0, out.data(), static_cast<uint32_t>(size));
    mb::VirtualFileTable::Close(h);
    return n == static_cast<int64_t>(size) ? out : "<short>";
}

struct GameFolder {
    mbtest::TempDir dir;
    // Kept as a member so that a test can later search the composed group files for the original
    // font bytes.
    std::string font = mbtest::CaptionFont();
    GameFolder(bool hd_group) {
        dir.Write("CD/DATA/VOICES",
                  mbtest::VoicesBytes({{"A1", {"hello"}, "AUDIO"}, {"B2", {"bye"}, "MORE"}}));
        const std::vector<std::pair<std::string, std::string>> members = {
            {"CCFONT.SCX", font},
            {"BOOKINT.ENC", mb::BookCipher("T1 { \"first\" }\r\nT2 { \"two\" }\r\nEOT\r\n")},
            {"MENUFONT.MMP", mbtest::FontFile({{1, 1, 1}})},
            {"BOOKFONT.MMP", mbtest::FontFile({{1, 1, 3}, {1, 1, 4}})},
            {"COMPASS.MSP", mbtest::SpriteFile({"c0"})},
            {"BOOK.MSP", mbtest::SpriteFile({"b0", "b1"})},
        };
        dir.Write("CD/DATA/GROUP24", mbtest::GroupFile(members));
        // The second group file has a lower-case path and holds nothing but the caption font.
        if (hd_group) dir.Write("data/group24", mbtest::GroupFile({{"CCFONT.SCX", font}}));
    }
};

std::map<std::string, std::string> Packs() {
    auto packs = mbtest::SpeechPacks();
    // Replaces the German subtitles of the speech packs: A1 can be shown with the caption font,
    // while B2 has a character the font lacks.
    packs["de.subtitles.txt"] =
        std::string(mb::kSubtitlesHeader) + "\nS\tA1\nP\thall\xC3\xB6\nS\tB2\nP\t\xE2\x82\xAC\n";
    auto game = mbtest::GameTextPacks("de", "L\tT2\nP\tzwei\n", "", "");
    // insert keeps entries already in the map, so a game text pack would not replace a speech pack
    // of the same name.
    packs.insert(game.begin(), game.end());
    return packs;
}

TEST(SessionFiles, ComposesEveryTranslatedFile) {
    mbtest::ScopedPacks packs(Packs());
    GameFolder game(true);
    mb::VirtualFileTable table;
    mb::SessionTextSummary summary;
    std::string error;
    ASSERT_TRUE(mb::ComposeSessionFiles(game.dir.path(), "de", table, summary, error)) << error;
    // Of the two entries A1 is translated; B2 keeps the release's text and is listed as lacking.
    EXPECT_EQ(summary.voices.translated, 1u);
    EXPECT_EQ(summary.voices.lacking, std::vector<std::string>{"B2"});  // the euro sign
    EXPECT_EQ(summary.patch_files, 5u);
    EXPECT_EQ(summary.group_files, 2u);
    // VOICES, five PATCH files and two group files make 8.
    EXPECT_EQ(table.Count(), 1u + 5u + 2u);

    // The path differs in case from the one on disk, so this also checks that the table ignores
    // case.
    const std::string voices = ReadVirtual(table, game.dir.path() / "cd/data/voices");
    // The two UTF-8 bytes of the last letter have become the single byte 0x94 of the game's
    // character set.
    EXPECT_NE(voices.find(std::string("hall\x94", 5)), std::string::npos);
    EXPECT_NE(voices.find("AUDIO"), std::string::npos);
    const std::string book = ReadVirtual(table, game.dir.path() / "PATCH/BOOKINT.ENC");
    std::vector<mb::BookRecord> records;
    ASSERT_TRUE(mb::ParseBookScript(mb::BookCipher(book), records, error));
    EXPECT_EQ(records[1].strings[0], "zwei");
    // The caption font in both group files carries the German glyph 0x82.
    for (const char* group : {"DATA/GROUP24", "CD/DATA/GROUP24"}) {
        const std::string bytes = ReadVirtual(table, game.dir.path() / group);
        ASSERT_NE(bytes, "<none>") << group;
        // The original font must no longer occur in one piece, which shows that its cells were
        // changed inside the group file.
        EXPECT_EQ(bytes.find(game.font), std::string::npos) << group;
    }

    const auto log = mb::SessionTextLog(summary);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].second, "text: German, 1 of 2 dialogue entries; original audio retained");
    EXPECT_EQ(log[1].second, "text: 1 entries keep the release's own text");
    EXPECT_EQ(log[2].second, "text: entry B2 holds a character its font lacks");
    EXPECT_EQ(log[3].second, "text: 2 book records (0 keep the release's text), 5 PATCH files");
}

// Without the German book pack no PATCH files are made and game_text is false. Speech and caption
// font are still composed, and the log is one line shorter than with the book text.
TEST(SessionFiles, LanguageWithoutGameTextComposesSpeechAndFontOnly) {
    auto packs_map = Packs();
    packs_map.erase("de.book.txt");
    mbtest::ScopedPacks packs(packs_map);
    GameFolder game(false);
    mb::VirtualFileTable table;
    mb::SessionTextSummary summary;
    std::string error;
    ASSERT_TRUE(mb::ComposeSessionFiles(game.dir.path(), "de", table, summary, error)) << error;
    EXPECT_FALSE(summary.game_text);
    EXPECT_EQ(table.Count(), 2u);  // VOICES and the CD's group file
    EXPECT_EQ(mb::SessionTextLog(summary).size(), 3u);
}

TEST(SessionFiles, AnyFailureInstallsNothing) {
    mbtest::ScopedPacks packs(Packs());
    GameFolder game(true);
    mb::VirtualFileTable table;
    mb::SessionTextSummary summary;
    std::string error;
    EXPECT_FALSE(mb::ComposeSessionFiles(game.dir.path(), "es", table, summary, error));
    EXPECT_EQ(error, "no es text is part of the program");
    std::filesystem::remove(game.dir.path() / "CD/DATA/GROUP24");
    // The new group file still has the caption font but no book, so composing fails on a later
    // part although the speech could be translated. The table must be empty even then, or the game
    // would run with a mix of translated and original files.
    game.dir.Write("CD/DATA/GROUP24", mbtest::GroupFile({{"CCFONT.SCX", game.font}}));
    EXPECT_FALSE(mb::ComposeSessionFiles(game.dir.path(), "de", table, summary, error));
    EXPECT_EQ(error, "BOOKINT.ENC is not in GROUP24");
    EXPECT_TRUE(table.Empty());
    // The log names the language in English, unlike LanguageLabel, which gives Deutsch.
    EXPECT_EQ(mb::SessionTextErrorLine("de", error),
              "text: the German text cannot be used (BOOKINT.ENC is not in GROUP24); the "
              "release's own text stays");
}

}  // namespace
