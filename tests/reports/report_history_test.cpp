/*
 * Runs the saved list of sent reports through its whole life on a file in a temporary folder.
 * Tests put raw text on disk or TrackedReport values in memory, call Load, Save, Add, Apply,
 * RecordTestFeedback or Remove, and then check the list, the return value and, where it matters,
 * the bytes on disk. The fixture shares one ReportHistory whose file path is set before each test,
 * so the steps within a test build on one another and their order counts. The last test needs no
 * file: it checks status texts and how a new entry is made from a package and its receipt.
 */
#include "reports/report_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "reports/report_service.h"
#include "tests/reports/temp_folder.h"

namespace mb {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// The receipt has 64 characters because Load drops an entry whose receipt is empty, as ticket b in
// LoadRules shows. Both times get the same value, so Report("A", 10) already agrees with a
// ReportStatus dated 10.
TrackedReport Report(const std::string& ticket, int64_t at, const std::string& status = "new") {
    TrackedReport r;
    r.ticket = ticket;
    r.receipt = std::string(64, 'e');
    r.submitted_at = at;
    r.status = status;
    r.status_updated_at = at;
    return r;
}

class HistoryTest : public ::testing::Test {
   protected:
    // Sets the path without creating the folder. SaveWritesCompactPrivateFiles depends on that:
    // Save has to make the folder whose mode is checked there.
    void SetUp() override { history_.file = temp_.path() / "user" / kReportHistoryFile; }
    void Write(const std::string& text) {
        // Does nothing when the folder exists, so a test can call Write repeatedly.
        fs::create_directories(history_.file.parent_path());
        WriteFile(history_.file, text);
    }
    fs::path Damaged() const { return fs::path(history_.file.string() + ".damaged"); }
    test::TempFolder temp_;
    ReportHistory history_;
};

TEST_F(HistoryTest, DamagedFilesAreSetAside) {
    // Valid JSON is not enough: null, an object without reports, and reports that is not an array
    // count as damaged, just like an empty file or a trailing comma.
    for (const char* text :
         {"null", "", "{\"version\":1}", "{\"reports\":{}}", "{\"reports\":[1,]}"}) {
        Write(text);
        // Puts an entry in memory first, so the empty list afterwards proves that Load cleared it.
        history_.reports = {Report("x", 1)};
        history_.Load();
        EXPECT_TRUE(history_.reports.empty()) << text;
        EXPECT_FALSE(fs::exists(history_.file)) << text;
        EXPECT_EQ(ReadFile(Damaged()), text);
        // Clears the way for the next round, so ReadFile cannot pick up the copy set aside in this
        // one.
        fs::remove(Damaged());
    }
    // An empty array is a valid history, so the file stays where it is.
    Write("{\"reports\":[]}");
    history_.Load();
    EXPECT_TRUE(history_.reports.empty());
    EXPECT_TRUE(fs::exists(history_.file));
    // After a damaged file the history still works and saves a fresh one.
    Write("garbage");
    // This Load moves the garbage away, Add writes a new file, and the second Load proves the
    // entry came from disk and not from memory.
    history_.Load();
    EXPECT_TRUE(history_.Add(Report("new", 5)));
    history_.Load();
    ASSERT_EQ(history_.reports.size(), 1u);
    EXPECT_EQ(history_.reports[0].ticket, "new");
}

TEST_F(HistoryTest, LoadRules) {
    std::string r = "\"receipt\":\"" + std::string(64, 'e') + "\"";
    // Four of seven items survive. Ticket a has an unknown status, b has an empty receipt and the
    // last item is a number, so c, d, e and f remain, in file order because none has a submission
    // time.
    Write(
        "{\"version\":1,\"reports\":["
        "{\"ticket\":\"a\"," +
        r +
        ",\"status\":\"weird\"},"
        "{\"ticket\":\"b\",\"receipt\":\"\",\"status\":\"new\"},"
        "{\"ticket\":\"c\"," +
        r +
        ",\"status\":\"new\",\"test_feedback\":\"yes\",\"test_feedback_revision\":7},"
        "{\"ticket\":\"d\"," +
        r +
        ",\"status\":\"new\",\"unseen\":true,\"player_message\":\"hi\"},"
        "{\"ticket\":\"e\"," +
        r +
        ",\"status\":\"new\",\"unseen\":true,\"player_message\":\"hi\",\"message_unseen\":false},"
        "{\"ticket\":\"f\"," +
        r +
        ",\"status\":\"new\",\"message_unseen\":true},"
        "5]}");
    history_.Load();
    ASSERT_EQ(history_.reports.size(), 4u);
    EXPECT_EQ(history_.reports[0].ticket, "c");
    // An unknown answer is dropped together with its revision, so the 7 does not stay behind
    // alone.
    EXPECT_EQ(history_.reports[0].test_feedback, "");
    EXPECT_EQ(history_.reports[0].test_feedback_revision, 0);
    // Without a message_unseen key the flag follows unseen when there is a message (d). A stored
    // false wins over that (e), and a stored true without a message is ignored (f).
    EXPECT_TRUE(history_.reports[1].message_unseen);
    EXPECT_FALSE(history_.reports[2].message_unseen);
    EXPECT_FALSE(history_.reports[3].message_unseen);
    std::vector<TrackedReport> many;
    // i / 2 gives neighbours equal times: t58 and t59 both get 29. Load sorts newest first, keeps
    // file order for ties and cuts to 50, so t0 to t9 fall away and t58 leads t59.
    for (int i = 0; i < 60; ++i) many.push_back(Report("t" + std::to_string(i), i / 2));
    Write(ReportHistoryText(many));
    history_.Load();
    ASSERT_EQ(history_.reports.size(), 50u);
    EXPECT_EQ(history_.reports[0].ticket, "t58");
    EXPECT_EQ(history_.reports[1].ticket, "t59");
}

TEST_F(HistoryTest, SaveWritesCompactPrivateFiles) {
    EXPECT_TRUE(history_.Save());
    EXPECT_EQ(ReadFile(history_.file), "{\"version\":1,\"reports\":[]}");
    struct stat st;
    ASSERT_EQ(::stat(history_.file.c_str(), &st), 0);
    // The mask removes the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(history_.file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Negative times must survive the round trip. The feedback revision equals the status time,
    // -3, so the answer belongs to the current status.
    TrackedReport full = Report("T", -3, "awaiting_player_test");
    full.test_feedback = "fixed";
    full.test_feedback_revision = -3;
    full.unseen = true;
    EXPECT_TRUE(history_.Add(full));
    ReportHistory again;
    again.file = history_.file;
    again.Load();
    ASSERT_EQ(again.reports.size(), 1u);
    EXPECT_EQ(again.reports[0].submitted_at, -3);
    EXPECT_EQ(again.reports[0].test_feedback, "fixed");
    EXPECT_TRUE(again.reports[0].unseen);
    // Loading and writing again gives the same bytes, so a round trip does not alter the file.
    EXPECT_EQ(ReadFile(history_.file), ReportHistoryText(again.reports));
    EXPECT_FALSE(fs::exists(history_.file.string() + ".new"));
}

TEST_F(HistoryTest, AddReplacesAndTrims) {
    // Filled directly, oldest first with times 100 to 149, so Add meets a full and unsorted list.
    for (int i = 0; i < 50; ++i)
        history_.reports.push_back(Report("t" + std::to_string(i), 100 + i));
    // Time 1 is older than all 50 entries, so the new report is itself the one trimmed. Add still
    // returns true, so its result does not say that the report was kept.
    EXPECT_TRUE(history_.Add(Report("old", 1)));
    EXPECT_EQ(history_.reports.size(), 50u);
    EXPECT_TRUE(std::none_of(history_.reports.begin(), history_.reports.end(),
                             [](const TrackedReport& r) { return r.ticket == "old"; }));
    // t3 had time 103; with 500 it becomes the newest and moves to the front.
    TrackedReport replacement = Report("t3", 500);
    EXPECT_TRUE(history_.Add(replacement));
    EXPECT_EQ(history_.reports[0].ticket, "t3");
    EXPECT_EQ(history_.reports.size(), 50u);
}

TEST_F(HistoryTest, ApplyMarksChanges) {
    history_.reports = {Report("A", 10), Report("B", 5)};
    // Equal to what is stored, so Apply returns false. Its second argument lists the tickets that
    // were asked about.
    ReportStatus same{"A", "new", 10, "", "", ""};
    EXPECT_FALSE(history_.Apply({same}, {"A"}));
    // A new message alone, with status and time unchanged, sets both unseen flags.
    ReportStatus reply{"A", "new", 10, "", "Try 0.1.1", ""};
    EXPECT_TRUE(history_.Apply({reply}, {"A"}));
    EXPECT_TRUE(history_.reports[0].unseen);
    EXPECT_TRUE(history_.reports[0].message_unseen);
    // An empty message withdraws the earlier one, and its unseen mark goes with it.
    ReportStatus withdrawn{"A", "new", 10, "", "", ""};
    EXPECT_TRUE(history_.Apply({withdrawn}, {}));
    EXPECT_FALSE(history_.reports[0].message_unseen);
    ReportStatus test{"A", kAwaitingPlayerTest, 20, "", "", "not_fixed"};
    EXPECT_TRUE(history_.Apply({test}, {}));
    // After MarkSeen, the same status again must not count as news, or the player would be
    // notified repeatedly.
    EXPECT_TRUE(history_.MarkSeen("A"));
    EXPECT_FALSE(history_.Apply({test}, {}));
    EXPECT_EQ(history_.reports[0].test_feedback, "not_fixed");
    // The answer is stored with the status time it belongs to, here 20.
    EXPECT_EQ(history_.reports[0].test_feedback_revision, 20);
    // B was asked about but not answered, which marks it unavailable. Repeating that changes
    // nothing, and a later answer clears the mark.
    EXPECT_TRUE(history_.Apply({}, {"B"}));
    EXPECT_TRUE(history_.reports[1].unavailable);
    EXPECT_FALSE(history_.Apply({}, {"B"}));
    EXPECT_TRUE(history_.Apply({ReportStatus{"B", "new", 5, "", "", ""}}, {"B"}));
    EXPECT_FALSE(history_.reports[1].unavailable);
    // An unknown status code is ignored, even with a later time (6 against 5).
    EXPECT_FALSE(history_.Apply({ReportStatus{"B", "gone", 6, "", "", ""}}, {}));
}

TEST_F(HistoryTest, UnseenOrderAndTestAnswers) {
    history_.reports = {Report("new", 20), Report("older", 10)};
    history_.reports[0].unseen = true;
    history_.reports[0].status_updated_at = 9;
    history_.reports[1].message_unseen = true;
    history_.reports[1].status_updated_at = 5;
    // An unread message goes before a plain status change, although its time is earlier (5 against
    // 9). Once both are plain changes, "new" comes first.
    EXPECT_EQ(history_.NextUnseen(), "older");
    history_.reports[1].message_unseen = false;
    history_.reports[1].unseen = true;
    EXPECT_EQ(history_.NextUnseen(), "new");
    history_.reports[0] = Report("new", 20, kAwaitingPlayerTest);
    // An answer needs the current status time as its revision and a known result: 19 is not 20,
    // and "maybe" is no result.
    EXPECT_FALSE(history_.RecordTestFeedback("new", 19, "fixed"));
    EXPECT_FALSE(history_.RecordTestFeedback("new", 20, "maybe"));
    EXPECT_TRUE(history_.RecordTestFeedback("new", 20, "fixed"));
    EXPECT_EQ(history_.reports[0].test_feedback, "fixed");
    EXPECT_TRUE(history_.Remove("older"));
    EXPECT_FALSE(history_.Remove("older"));
}

TEST(TrackedReports, StatusTableAndNewReports) {
    EXPECT_STREQ(ReportStatusText("fixed"), "Fixed");
    // The lookup is exact: case, a trailing space or a missing ending gives a null pointer, which
    // callers must check before using the text.
    for (const char* code : {"Fixed", "fixed ", "awaiting_player", ""})
        EXPECT_EQ(ReportStatusText(code), nullptr);
    IncidentPackage package =
        PackageOfValues({{"description", "d"}, {"log_file", "mirebrook_001.log"}});
    IncidentReceipt receipt;
    receipt.ticket = "T";
    receipt.submitted_at = 77;
    TrackedReport r = TrackedReportOf(package, receipt);
    EXPECT_EQ(r.status, "new");
    // The status time starts as the submission time from the receipt.
    EXPECT_EQ(r.status_updated_at, 77);
    EXPECT_EQ(r.log_file, "mirebrook_001.log");
}

}  // namespace
}  // namespace mb
