/*
 * Checks how game logs are found, ordered, given a role and paired with crash dumps, using real
 * files in a temporary folder. The fixture writes files with chosen ages, and the tests compare
 * the resulting list, the dump check codes and the default choices. Order and dump pairing depend
 * on modification times, so these are set explicitly after each write.
 */
#include "reports/game_logs.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/reports/temp_folder.h"

namespace mb {
namespace {
namespace fs = std::filesystem;
using test::WriteFile;

class GameLogsTest : public ::testing::Test {
   protected:
    fs::path Log(const std::string& name, const std::string& text, int age_seconds) {
        fs::path p = temp_.path() / name;
        WriteFile(p, text);
        // Writing sets the time to now, so the age must be applied afterwards. All ages count back
        // from one base_, so equal ages give exactly equal times.
        fs::last_write_time(p, base_ - std::chrono::seconds(age_seconds));
        return p;
    }
    test::TempFolder temp_;
    fs::file_time_type base_ = fs::file_time_type::clock::now();
};

TEST(GameLogNames, Rule) {
    // The number needs 3 to 10 digits, and the name is compared with case.
    for (const char* n : {"mirebrook_001.log", "mirebrook_0123456789.log"})
        EXPECT_TRUE(IsGameLogName(n)) << n;
    for (const char* n : {"mirebrook_01.log", "mirebrook_01234567890.log", "Mirebrook_001.log",
                          "mirebrook_001.LOG", "mirebrook_0a1.log"})
        EXPECT_FALSE(IsGameLogName(n)) << n;
    EXPECT_EQ(DumpNameOf("mirebrook_012.log"), "mirebrook_012.dmp");
    EXPECT_EQ(DumpNameOf("x.log"), "");
}

TEST_F(GameLogsTest, ListsClassifiesAndLabels) {
    Log("mirebrook_001.log", "launcher closed\n", 100);
    Log("mirebrook_002.log", "launcher closed\ngame: started\n", 90);
    Log("mirebrook_003.log", "launcher: starting the game\n", 80);
    Log("mirebrook_004.log", "", 70);  // empty and not the running session: left out
    Log("mirebrook_005.log", "game: a\n", 60);
    Log("mirebrook_006.log", "hello\n", 60);
    fs::path current = Log("mirebrook_007.log", "", 500);
    fs::create_symlink(temp_.path() / "mirebrook_005.log", temp_.path() / "mirebrook_008.log");
    auto logs = FindGameLogs(temp_.path(), current, 5, {});
    std::vector<std::string> names;
    for (const auto& l : logs) names.push_back(l.name);
    // The running session comes first although it is empty and the oldest. The rest go from new to
    // old; 006 and 005 have the same time, so the higher name wins. The symbolic link 008 is left
    // out, and 001 falls past the limit of 5.
    EXPECT_EQ(names, (std::vector<std::string>{"mirebrook_007.log", "mirebrook_006.log",
                                               "mirebrook_005.log", "mirebrook_003.log",
                                               "mirebrook_002.log"}));
    EXPECT_EQ(logs[0].role, LogRole::CurrentLauncher);
    EXPECT_EQ(logs[1].role, LogRole::LauncherOnly);
    EXPECT_EQ(logs[2].role, LogRole::LastGameplay);
    EXPECT_EQ(logs[3].role, LogRole::None);
    EXPECT_EQ(logs[4].role, LogRole::Gameplay);
    EXPECT_EQ(LogRoleText(logs[3].role), nullptr);
    // The kept log is reached past the limit; a launcher-only log is shown when kept.
    auto kept = FindGameLogs(temp_.path(), current, 2, temp_.path() / "mirebrook_001.log");
    // Two entries from the limit plus the kept one, which comes last.
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[2].name, "mirebrook_001.log");
    EXPECT_EQ(kept[2].role, LogRole::LauncherOnly);
    EXPECT_EQ(ChooseGameLog(kept, temp_.path() / "." / "mirebrook_001.log"), 2u);
}

TEST_F(GameLogsTest, CrashDumpChecks) {
    fs::path log_path = Log("mirebrook_010.log", "game: x\n", 0);
    GameLog log;
    log.path = log_path;
    log.name = "mirebrook_010.log";
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before it is cut to whole seconds.
    log.modified =
        std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::file_clock::to_sys(fs::last_write_time(log_path)).time_since_epoch())
            .count();
    fs::path dump = temp_.path() / "mirebrook_010.dmp";
    struct Case {
        std::string bytes;
        int age;
        uint32_t result;
    };
    // A dump 120 seconds older than its log passes and 122 gives 2. Exactly kMaxDumpBytes passes
    // and one byte more gives 5. An empty file gives 4, while 4 + 27 = 31 bytes or a wrong start
    // gives 6.
    const Case cases[] = {
        {"MDMP" + std::string(36, 'x'), 120, 0},
        {"MDMP" + std::string(36, 'x'), 122, 2},
        {"MDMP" + std::string(kMaxDumpBytes - 4, 'x'), 0, 0},
        {"MDMP" + std::string(kMaxDumpBytes - 3, 'x'), 0, 5},
        {"MDMP" + std::string(27, 'x'), 0, 6},
        {"", 0, 4},
        {"XXXX" + std::string(36, 'x'), 0, 6},
    };
    for (const auto& c : cases) {
        WriteFile(dump, c.bytes);
        fs::last_write_time(dump, fs::last_write_time(log_path) - std::chrono::seconds(c.age));
        EXPECT_EQ(CheckCrashDump(log, dump), c.result) << c.bytes.size() << " " << c.age;
    }
    // This file does not exist either, yet the result is 2 and not 1: the name is compared before
    // the file is looked up.
    EXPECT_EQ(CheckCrashDump(log, temp_.path() / "other.dmp"), 2u);
    fs::remove(dump);
    EXPECT_EQ(CheckCrashDump(log, dump), 1u);
    fs::create_directory(dump);
    EXPECT_EQ(CheckCrashDump(log, dump), 3u);
    fs::remove(dump);
    // A too-large dump is kept for the crash note but not proposed for sending.
    WriteFile(dump, "MDMP" + std::string(kMaxDumpBytes, 'x'));
    fs::last_write_time(dump, fs::last_write_time(log_path));
    auto logs = FindGameLogs(temp_.path(), {}, 5, {});
    ASSERT_EQ(logs.size(), 1u);
    ASSERT_TRUE(logs[0].dump);
    EXPECT_EQ(logs[0].dump_check, 5);
    EXPECT_FALSE(DefaultAttachCrashReport(logs[0]));
}

TEST(GameLogTexts, SizesAndDefaults) {
    // Sizes round to the nearest KB but never below 1: 1535 / 1024 is 1.499 and gives 1, 1536
    // gives 1.5 and becomes 2. MB starts only at 1048576 bytes.
    EXPECT_EQ(LogSizeText(0), "1 KB");
    EXPECT_EQ(LogSizeText(511), "1 KB");
    EXPECT_EQ(LogSizeText(1535), "1 KB");
    EXPECT_EQ(LogSizeText(1536), "2 KB");
    EXPECT_EQ(LogSizeText(1048575), "1024 KB");
    EXPECT_EQ(LogSizeText(1048576), "1.0 MB");
    std::vector<GameLog> logs(3);
    logs[0].role = LogRole::CurrentLauncher;
    logs[1].activity = 2;
    logs[2].has_crash_text = true;
    // Crash text wins over activity, even further down the list. With neither, the first log that
    // is not the running launcher is taken, and the launcher itself only when it is alone.
    EXPECT_EQ(DefaultGameLog(logs), 2u);
    logs[2].has_crash_text = false;
    EXPECT_EQ(DefaultGameLog(logs), 1u);
    logs[1].activity = 0;
    EXPECT_EQ(DefaultGameLog(logs), 1u);
    EXPECT_EQ(DefaultGameLog({logs[0]}), 0u);
}

}  // namespace
}  // namespace mb
