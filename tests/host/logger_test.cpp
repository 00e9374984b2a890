/*
 * Covers numbered log sessions from naming through opening and writing to finishing and pruning.
 * Open picks the number after the highest one found in the folder, and Finish closes the file and
 * may delete it, depending on flags and on what lies beside it. The mb_log functions take no
 * logger: they act on the session opened last, even after it has finished. That state is shared by
 * the whole process, so the case with no session at all runs in a child process.
 */
#include "host/platform/logger.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "host/child_process.h"
#include "host/temp_dir.h"

namespace fs = std::filesystem;
using mbtest::ReadFile;
using mbtest::TempDir;
using mbtest::WriteFile;

namespace {

void Touch(const fs::path& p) {
    WriteFile(p, "");
}

// Sorted because directory iteration has no fixed order and callers compare against a list.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// A result of 0 means the entry belongs to no session. The number needs three to nine digits, so
// 12 and the ten-digit form are refused while 000000012 gives 12. A dump may add a second number,
// as in 004_2, but not a letter or nothing; the bare name is the session's folder.
TEST(SessionNames, NumbersAndTheEntriesThatBelongToASession) {
    EXPECT_EQ(mb::SessionName("mirebrook", 7), "mirebrook_007");
    EXPECT_EQ(mb::SessionName("mirebrook", 1000), "mirebrook_1000");
    struct Case {
        const char* name;
        int number;
    } cases[] = {
        {"mirebrook_007.log", 7},
        {"mirebrook_12.log", 0},
        {"mirebrook_0000000012.log", 0},
        {"mirebrook_000000012.log", 12},
        {"mirebrook_004", 4},
        {"mirebrook_004_2.dmp", 4},
        {"mirebrook_004.dmp", 4},
        {"mirebrook_004.crash.txt", 4},
        {"mirebrook_004_x.dmp", 0},
        {"mirebrook_004_.dmp", 0},
        {"mirebrook_004.txt", 0},
        {"Mirebrook_004.log", 0},
        {"mirebrook_0005.log", 5},
        {"mirebrook_004.log.old", 0},
        {"other_004.log", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mb::SessionNumber(c.name, "mirebrook"), c.number) << c.name;
}

TEST(Logger, OpenTakesTheNextNumberAfterEverySessionEntry) {
    TempDir t;
    mb::Logger log;
    ASSERT_TRUE(log.Open("mirebrook", t / "logs"));
    EXPECT_EQ(log.session_name, "mirebrook_001");
    EXPECT_EQ(log.log_path, t / "logs/mirebrook_001.log");
    EXPECT_EQ(mb_log_session_path(), (t / "logs/mirebrook_001.log").string());

    Touch(t / "b/mirebrook_007.log");
    // Session 12 has only a crash report, yet its number is taken: the highest of 7 and 12 leads
    // to 013.
    Touch(t / "b/mirebrook_012.crash.txt");
    ASSERT_TRUE(log.Open("mirebrook", t / "b"));
    EXPECT_EQ(log.session_name, "mirebrook_013");
    // Numbers are compared by value and may outgrow the three-digit padding, so 999 is followed by
    // 1000.
    Touch(t / "c/mirebrook_999.log");
    ASSERT_TRUE(log.Open("mirebrook", t / "c"));
    EXPECT_EQ(log.session_name, "mirebrook_1000");
    EXPECT_TRUE(fs::exists(t / "c/mirebrook_1000.log"));
    log.Close();
}

TEST(Logger, OpenFailsWhenTheFolderCannotBeMade) {
    TempDir t;
    WriteFile(t / "file", "x");
    mb::Logger log;
    EXPECT_FALSE(log.Open("mirebrook", t / "file/logs"));
    EXPECT_EQ(log.file, nullptr);
    // Passes simply by returning: a write without an open file drops the line.
    log.Write("info", "dropped");
}

TEST(Logger, LinesCarryTimeAndLevelAndAreFlushedAtOnce) {
    TempDir t;
    mb::Logger log;
    ASSERT_TRUE(log.Open("mirebrook", t.path()));
    log.Write("info", "settings: one");
    log.Write("warn", "two\nthree");
    // Read while the stream is still open: every line is on disk already.
    std::string body = ReadFile(log.log_path);
    // One Write gives one stamp, so the second line of a message carries no time or level. A
    // closing line break is added to each message.
    std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[info\] settings: one
\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[warn\] two
three
)");
    EXPECT_TRUE(std::regex_match(body, line)) << body;
    // Direct writes add the text as it stands, without stamp or level; cutting off the earlier
    // body below leaves exactly that text.
    EXPECT_EQ(mb_log_write_direct("direct\n"), 1);
    EXPECT_EQ(ReadFile(log.log_path).substr(body.size()), "direct\n");
    log.Close();
}

// The first row is the one case where the log goes. Each other row changes a single condition from
// it, so a failing row names the condition at fault.
TEST(Logger, FinishKeepsTheLogUnlessTheSessionEndedCleanWithNothingToShow) {
    struct Case {
        const char* what;
        bool clean;
        bool detailed;
        bool crash;
        const char* artifact;  // created beside the log; "" for none
        bool kept;
    } cases[] = {
        {"clean, quiet", true, false, false, "", false},
        {"not clean", false, false, false, "", true},
        {"detailed", true, true, false, "", true},
        {"crash mark", true, false, true, "", true},
        {"crash report", true, false, false, ".crash.txt", true},
        {"dump", true, false, false, "_2.dmp", true},
        {"session folder", true, false, false, "/", true},
    };
    for (const Case& c : cases) {
        TempDir t;
        mb::Logger log;
        ASSERT_TRUE(log.Open("mirebrook", t.path()));
        // Set in every row, because a detailed session keeps its log whatever else holds.
        log.detailed = c.detailed;
        if (c.crash) mb_log_mark_crash();
        std::string a = c.artifact;
        if (a == "/")
            fs::create_directories(t / log.session_name);
        else if (!a.empty())
            Touch(t / (log.session_name + a));
        log.Finish(c.clean);
        EXPECT_EQ(fs::exists(log.log_path), c.kept) << c.what;
        EXPECT_EQ(log.file, nullptr);
    }
}

TEST(Logger, DirectWritesReachTheFileAfterFinishRemovedIt) {
    TempDir t;
    mb::Logger log;
    ASSERT_TRUE(log.Open("mirebrook", t.path()));
    // Earlier tests in this process may have left a crash mark, so a newly opened session has to
    // start without one.
    EXPECT_EQ(mb_log_crash_marked(), 0);
    log.detailed = false;
    log.Finish(true);
    ASSERT_FALSE(fs::exists(log.log_path));
    // The session path outlives the file: this write creates it again, holding only the late text.
    EXPECT_EQ(mb_log_write_direct("late\n"), 1);
    EXPECT_EQ(ReadFile(log.log_path), "late\n");
    // Returns the mark as it was before the call, so only the first caller gets 0.
    EXPECT_EQ(mb_log_mark_crash(), 0);
    EXPECT_EQ(mb_log_mark_crash(), 1);
    EXPECT_EQ(mb_log_crash_marked(), 1);
    EXPECT_EQ(mb_log_write_direct(nullptr), 0);
    EXPECT_EQ(mb_log_flush(), 0);
    EXPECT_EQ(log.CrashReportPath(), t / (log.session_name + ".crash.txt"));
    // A logger that was never opened has no session to name, so the path is empty.
    EXPECT_TRUE(mb::Logger().CrashReportPath().empty());
}

// Any earlier Open would leave a session path behind, so this holds only in a new process. Without
// a session the path is an empty string, not null.
MB_CHILD(DirectWriteWithoutSession) {
    bool ok = mb_log_session_path()[0] == '\0' && mb_log_write_direct("x\n") == 0 &&
              mb::Log().file == nullptr && mb::Log().detailed;
    return ok ? 0 : 1;
}

TEST(Logger, DirectWriteBeforeAnyOpenWritesNothing) {
    int status = mbtest::RunChild("DirectWriteWithoutSession");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PruneSessions, DeletesTheOldestLogsWithoutArtifacts) {
    TempDir t;
    for (int i = 1; i <= 55; ++i) Touch(t / (mb::SessionName("mirebrook", i) + ".log"));
    Touch(t / "mirebrook_002.crash.txt");
    fs::create_directories(t / "mirebrook_004");
    Touch(t / "unrelated.log");
    EXPECT_EQ(mb::HighestSession(t.path(), "mirebrook"), 55);
    // 55 logs against a limit of 50 leave 5 to delete, oldest first. Session 1 is named as the one
    // to keep, 2 has a crash report and 4 a folder; skipping them does not lower the count, so 3,
    // 5, 6, 7 and 8 go.
    EXPECT_EQ(mb::PruneSessions(t.path(), "mirebrook", 50, "mirebrook_001"), 5);
    for (int i : {3, 5, 6, 7, 8})
        EXPECT_FALSE(fs::exists(t / (mb::SessionName("mirebrook", i) + ".log"))) << i;
    for (int i : {1, 2, 4, 9, 55})
        EXPECT_TRUE(fs::exists(t / (mb::SessionName("mirebrook", i) + ".log"))) << i;
    EXPECT_TRUE(fs::exists(t / "unrelated.log"));
}

TEST(PruneSessions, KeepsAtLeastOneAndCountsStrayNames) {
    TempDir t;
    for (int i = 1; i <= 3; ++i) Touch(t / (mb::SessionName("mirebrook", i) + ".log"));
    // Even with a limit of 0 the session named as current survives, so two of three are deleted.
    EXPECT_EQ(mb::PruneSessions(t.path(), "mirebrook", 0, "mirebrook_003"), 2);
    EXPECT_EQ(Names(t.path()), (std::vector<std::string>{"mirebrook_003.log"}));

    TempDir s;
    Touch(s / "mirebrook_0005.log");
    Touch(s / "mirebrook_006.log");
    Touch(s / "mirebrook_007.log");
    // The stray name counts as session 5; its rebuilt name mirebrook_005.log does not exist, so
    // nothing is deleted for it, yet it still uses up the excess.
    EXPECT_EQ(mb::PruneSessions(s.path(), "mirebrook", 2, ""), 0);
    EXPECT_EQ(Names(s.path()).size(), 3u);
    EXPECT_EQ(mb::PruneSessions(t / "missing", "mirebrook", 1, ""), 0);
}

TEST(SessionHasArtifacts, RecognisesTheSessionsOwnFiles) {
    TempDir t;
    Touch(t / "mirebrook_007.log");
    EXPECT_FALSE(mb::SessionHasArtifacts(t.path(), "mirebrook_007"));
    // Starts with the same text as session 007 but belongs to session 70, so matching the
    // beginning of the name is not enough.
    Touch(t / "mirebrook_0070.log");
    Touch(t / "mirebrook_007.txt");
    EXPECT_FALSE(mb::SessionHasArtifacts(t.path(), "mirebrook_007"));
    // Counts as an artifact here although SessionNumber gives 0 for a dump name of this form; the
    // two checks follow different rules.
    Touch(t / "mirebrook_007_x.dmp");
    EXPECT_TRUE(mb::SessionHasArtifacts(t.path(), "mirebrook_007"));
    EXPECT_FALSE(mb::SessionHasArtifacts(t / "missing", "mirebrook_007"));
}

TEST(Logger, CaptureFoldersCountOnFromTheHighest) {
    TempDir t;
    mb::Logger log;
    EXPECT_TRUE(log.NewCaptureDir().empty());
    ASSERT_TRUE(log.Open("mirebrook", t.path()));
    fs::create_directories(t / log.session_name / "scene_capture_3");
    // Read as numbers, 10 is above 3 and the next folder is 11; compared as text, 3 would win. The
    // x folder has no number and is passed over.
    fs::create_directories(t / log.session_name / "scene_capture_10");
    fs::create_directories(t / log.session_name / "scene_capture_x");
    EXPECT_EQ(log.NewCaptureDir(), t / log.session_name / "scene_capture_11");
    EXPECT_EQ(log.NewCaptureDir(), t / log.session_name / "scene_capture_12");
    log.Close();
}

TEST(Logger, TheProcessWideInstanceIsOne) {
    EXPECT_EQ(&mb::Log(), &mb::Log());
}
