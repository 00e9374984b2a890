/*
 * Checks how a description, a game log and a set of facts become a report package, and how that
 * package turns into preview text, JSON and dump frames. Most tests write a log, build a package
 * from it and read single fields back by key. Building yields nothing when the description or log
 * is blank, so the result is tested before use.
 */
#include "reports/incident_package.h"

#include <gtest/gtest.h>

#include "reports/report_json.h"
#include "tests/reports/temp_folder.h"

namespace mb {
namespace {
namespace fs = std::filesystem;
using test::WriteFile;

class PackageTest : public ::testing::Test {
   protected:
    GameLog MakeLog(const std::string& text, const std::string& name = "mirebrook_012.log") {
        GameLog log;
        log.path = temp_.path() / name;
        log.name = name;
        // With the default name each call overwrites the previous log, so an earlier GameLog then
        // reads the new text.
        WriteFile(log.path, text);
        return log;
    }
    std::optional<IncidentPackage> Build(const GameLog& log,
                                         std::string_view description = "It crashes on level two") {
        return BuildIncidentPackage(description, log, facts_, {}, false);
    }
    void SetUp() override {
        facts_.project = "Mirebrook Ravudiduze";
        facts_.audio = "sound";
    }
    test::TempFolder temp_;
    ReportFacts facts_;
};

TEST_F(PackageTest, LogWindowAndTail) {
    // The first line has 11 bytes with its line break, so the file is exactly 262144 bytes long.
    std::string exact = "first line\n" + std::string(262144 - 11, 'a');
    auto p = Build(MakeLog(exact));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Value("log_clipped"), "yes");  // 262,133 bytes of filtered log exceed the tail
    std::string small = "first\nsecond\n";
    p = Build(MakeLog(small));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Value("log_text"), small);
    EXPECT_EQ(p->Value("log_clipped"), "no");
    EXPECT_EQ(p->Value("session"), "mirebrook_012");
    EXPECT_EQ(p->Value("log_file"), "mirebrook_012.log");
    EXPECT_EQ(p->fields.size(), kIncidentFieldCount);
    // One byte beyond the window drops the cut-off first line.
    std::string big = "cut\n" + std::string(262141, 'b') + "\nend";
    p = Build(MakeLog(big));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Value("log_clipped"), "yes");
    EXPECT_LE(p->Value("log_text").size(), 65536u);
    EXPECT_FALSE(Build(MakeLog(" \n\t\n")));
    EXPECT_FALSE(Build(MakeLog("")));
    EXPECT_FALSE(Build(MakeLog("x\n"), "   "));
}

TEST_F(PackageTest, LastBytesEdges) {
    EXPECT_EQ(LastBytes(std::string(65536, 'x'), 65536).size(), 65536u);
    std::string t = "ab\ncd";
    // The last four bytes start inside the first line, so the rest of that line is dropped and cd
    // remains. In the next case the only line break is the last byte; dropping up to it would
    // leave nothing, so the partial line stays. In the third, the cut falls inside a two-byte
    // character, whose second half is skipped.
    EXPECT_EQ(LastBytes(t, 4), "cd");
    EXPECT_EQ(LastBytes("abc\n", 3), "bc\n");
    EXPECT_EQ(LastBytes("a\xC3\xA9z", 2), "z");
    EXPECT_EQ(LastBytes("abc", 0), "");
}

TEST_F(PackageTest, DescriptionRules) {
    EXPECT_EQ(CheckDraft("123456789", true), 1);
    EXPECT_EQ(CheckDraft("1234567890", true), 0);
    EXPECT_EQ(CheckDraft("1234567890", false), 2);
    // Surrounding blanks and line ends are trimmed before counting, which leaves exactly ten
    // characters.
    EXPECT_EQ(CheckDraft("  abcdefghij\r\n", true), 0);
    std::string two_byte;
    for (int i = 0; i < 10; ++i) two_byte += "\xC3\xA9";
    // Length counts characters and not bytes: ten characters here take 20 bytes. Three of them
    // span 6 bytes, and a count past the end stops at 20.
    EXPECT_EQ(CheckDraft(two_byte, true), 0);
    EXPECT_EQ(BytesOfCharacters(two_byte, 0), 0u);
    EXPECT_EQ(BytesOfCharacters(two_byte, 3), 6u);
    EXPECT_EQ(BytesOfCharacters(two_byte, 99), 20u);
    auto p = Build(MakeLog("x\n"), std::string(501, 'd'));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Value("description"), std::string(500, 'd'));
}

TEST_F(PackageTest, AudioLineAndCrashText) {
    auto p = Build(MakeLog("config: music_vol=1 sfx=2\nx\nconfig: music_vol=7 sfx=3\nend\n"));
    ASSERT_TRUE(p);
    // The last config line in the log wins and is appended to the audio fact.
    EXPECT_EQ(p->Value("audio"), "sound; config: music_vol=7 sfx=3");
    EXPECT_EQ(Build(MakeLog("x\n"))->Value("audio"), "sound");

    GameLog log = MakeLog(std::string(150, 'p') + "CRASH REPORT\ndetails\n");
    log.has_crash_text = true;
    p = Build(log);
    ASSERT_TRUE(p);
    // Without a separate crash file the text comes from the log and includes what stands before
    // the marker.
    EXPECT_EQ(p->Value("crash").substr(0, 150), std::string(150, 'p'));
    WriteFile(temp_.path() / "mirebrook_012.crash.txt", std::string(20000, 'c'));
    p = Build(log);
    // A crash file next to the log takes precedence and is cut to 6000 bytes. With has_crash_text
    // off, the field stays empty although the file exists.
    EXPECT_EQ(p->Value("crash"), std::string(6000, 'c'));
    log.has_crash_text = false;
    EXPECT_EQ(Build(log)->Value("crash"), "");
    EXPECT_EQ(Build(log)->Value("no such key"), "");
}

TEST_F(PackageTest, PreviewAndRequestBody) {
    GameLog log = MakeLog("line\n");
    fs::path dump = temp_.path() / "mirebrook_012.dmp";
    WriteFile(dump, "MDMP" + std::string(60, 'z'));
    log.modified =
        std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::file_clock::to_sys(fs::last_write_time(log.path)).time_since_epoch())
            .count();
    log.dump = CrashDump{dump, "mirebrook_012.dmp", 64};
    log.dump_check = 0;
    auto p = BuildIncidentPackage("It crashes on level two", log, facts_, {}, true);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->dump);
    std::string preview = IncidentPreviewText(*p);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(preview.rfind(
                  "Description:\nIt crashes on level two\n\nProject: Mirebrook Ravudiduze\n", 0),
              0u)
        << preview;
    EXPECT_NE(preview.find("\nLog after privacy filtering:\nline\n\n"), std::string::npos);
    // The fixture sets no build, and the preview leaves out the line of an empty fact.
    EXPECT_EQ(preview.find("Game build"), std::string::npos);
    EXPECT_NE(
        preview.find("Crash report: mirebrook_012.dmp (1 KB, sent as a file, not shown here)\n"),
        std::string::npos);
    std::string body = IncidentRequestJson(*p, "cid");
    auto v = json::Parse(body);
    ASSERT_TRUE(v);
    // The three extra members are the dump's name, its size and the client id. An empty client id
    // leaves its member out.
    EXPECT_EQ(v->members.size(), kIncidentFieldCount + 3);
    EXPECT_EQ(v->members[kIncidentFieldCount].name, "dump_file");
    EXPECT_EQ(v->NumberOr("dump_bytes"), 64);
    EXPECT_EQ(v->members.back().name, "client_id");
    EXPECT_EQ(v->StringOr("crash"), "");
    EXPECT_FALSE(json::Parse(IncidentRequestJson(*p, ""))->Find("client_id"));
    uint8_t bytes[] = {9, 8};
    // A frame is a four-byte head followed by the unchanged bytes; no bytes give the head alone.
    EXPECT_EQ(BuildDumpFrame(bytes, 2), std::string("DI\x01\x01\x09\x08", 6));
    EXPECT_EQ(BuildDumpFrame(nullptr, 0), std::string("DI\x01\x01", 4));
}

}  // namespace
}  // namespace mb
