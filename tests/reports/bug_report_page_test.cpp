/*
 * Drives a report page without a window against HTTP replies made up in memory. Each test builds a
 * page over a temporary log folder, scans it, sets a description and calls Send. Background work
 * is picked up by calling the Collect methods in a loop, so Scan comes before Send and Deliver
 * before the receipt is read.
 */
#include "reports/bug_report_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/reports/temp_folder.h"

namespace mb {
namespace {
namespace fs = std::filesystem;

// The page's actions without a window: the workers, their collection and the kept texts.
class PageModel : public ::testing::Test {
   protected:
    void SetUp() override {
        logs_ = temp_.path() / "logs";
        fs::create_directories(logs_);
        test::WriteFile(logs_ / "mirebrook_003.log", "game: hello\n");
    }
    // Both HTTP hooks share one answer function, so report and dump requests meet in one place.
    // Variables it captures by reference must outlive the page, so the tests declare them first.
    std::unique_ptr<BugReportPage> MakePage(std::function<HttpReply(const std::string&)> answer) {
        BugReportPage::Places places;
        places.logs_dir = logs_;
        places.user_dir = temp_.path() / "user";
        auto page = std::make_unique<BugReportPage>(std::move(places));
        page->config().endpoint.address = "https://svc.example";
        page->config().post_json = [answer](const std::string& address, const std::string&,
                                            const HttpLimits&) {
            return answer(address.substr(19));
        };
        page->config().post_binary = [answer](const std::string& address, const uint8_t*, size_t,
                                              const HttpHeaders&, const HttpLimits&) {
            return answer(address.substr(19));
        };
        return page;
    }
    void Scan(BugReportPage& page) {
        page.StartLogScan();
        for (int i = 0; i < 2000 && !page.logs_scanned(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            page.CollectLogScan();
        }
        // ASSERT_TRUE ends only this helper, so the calling test goes on even when the scan has
        // not finished in time.
        ASSERT_TRUE(page.logs_scanned());
    }
    void Deliver(BugReportPage& page) {
        // A send and a dump retry both make the page busy, so both are collected. On its limit the
        // loop ends quietly, and later checks must notice it.
        for (int i = 0; i < 2000 && page.busy(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            page.CollectDelivery();
            page.CollectDumpRetry();
        }
    }
    test::TempFolder temp_;
    fs::path logs_;
    ReportFacts facts_;
};

HttpReply Reply(int status, const std::string& body) {
    HttpReply r;
    r.status_code = status;
    r.body = body;
    return r;
}

TEST_F(PageModel, AFailedSendKeepsTheTextAndASecondSendFilesAgain) {
    int calls = 0;
    auto page = MakePage([&](const std::string&) {
        ++calls;
        return Reply(503, "");
    });
    Scan(*page);
    page->SetDescription("It crashes when I open the map.");
    page->TogglePreview(facts_);
    ASSERT_TRUE(page->preview_open());
    page->Send(facts_);
    EXPECT_TRUE(page->busy());
    Deliver(*page);
    ASSERT_TRUE(page->last_receipt());
    EXPECT_EQ(page->last_receipt()->outcome, IncidentOutcome::ServiceFailed);
    EXPECT_STREQ(page->description(), "It crashes when I open the map.");
    EXPECT_TRUE(page->preview_open());
    page->Send(facts_);
    Deliver(*page);
    // One request per send: a 503 is not tried again within the same send.
    EXPECT_EQ(calls, 2);
}

TEST_F(PageModel, DraftRulesAndUnreadableLogs) {
    auto page = MakePage([](const std::string&) { return Reply(200, "{}"); });
    Scan(*page);
    page->SetDescription("          ");
    page->Send(facts_);
    EXPECT_EQ(page->draft_verdict(), 1);
    EXPECT_FALSE(page->busy());
    page->SetDescription("Ten chars!");
    // The log vanishes after the scan, so the page still lists it when the preview tries to read
    // it. The ten-character text then passes, and verdict 2 stands for the missing log.
    fs::remove(logs_ / "mirebrook_003.log");
    page->TogglePreview(facts_);
    EXPECT_FALSE(page->preview_open());
    EXPECT_TRUE(page->log_unreadable());
    EXPECT_TRUE(page->logs().empty());  // rescanned at once
    page->Send(facts_);
    EXPECT_EQ(page->draft_verdict(), 2);
}

TEST_F(PageModel, ASentReportClearsTheFormAndItsDumpCanBeRetried) {
    test::WriteFile(logs_ / "mirebrook_003.dmp", "MDMP" + std::string(60, 'd'));
    // Equal times keep the dump within the age limit that ties it to its log.
    fs::last_write_time(logs_ / "mirebrook_003.dmp",
                        fs::last_write_time(logs_ / "mirebrook_003.log"));
    int dump_starts = 0;
    auto page = MakePage([&](const std::string& path) {
        if (path == "/v1/reports")
            return Reply(201, "{\"ticket\":\"T9\",\"receipt\":\"" + std::string(64, 'c') +
                                  "\",\"dump\":\"expected\"}");
        if (path == "/v1/reports/dump/start") {
            // The first three starts fail, so the send leaves the dump NotUploaded. From the
            // fourth on, the reply reports all 64 bytes (4 + 60) as complete, and the retry ends
            // as Uploaded.
            ++dump_starts;
            return dump_starts <= 3 ? Reply(503, "")
                                    : Reply(200, "{\"bytes\":64,\"complete\":true}");
        }
        return Reply(404, "");
    });
    page->config().wait = [](std::chrono::milliseconds) {};
    Scan(*page);
    ASSERT_TRUE(page->attach_crash_report());
    page->SetDescription("The game stopped with a crash.");
    page->Send(facts_);
    Deliver(*page);
    ASSERT_TRUE(page->last_receipt());
    EXPECT_EQ(page->last_receipt()->outcome, IncidentOutcome::Sent);
    EXPECT_STREQ(page->description(), "");
    EXPECT_EQ(page->last_receipt()->dump, DumpUpload::NotUploaded);
    page->RetryDump();
    EXPECT_TRUE(page->busy());
    Deliver(*page);
    EXPECT_EQ(page->last_receipt()->dump, DumpUpload::Uploaded);
}

}  // namespace
}  // namespace mb
