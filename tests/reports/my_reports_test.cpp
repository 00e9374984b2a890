/*
 * Drives the report panel against an in-memory service and a history file in a temporary folder,
 * then checks the texts and test states derived from one report. Refresh starts a check that ends
 * later, so the tests call Settle, which keeps calling Collect until the panel is idle, before
 * they look at the history. The service's counters show how many calls went out and for how many
 * tickets, and reloading the file shows what was saved.
 */
#include "reports/my_reports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "reports/report_status_texts.h"
#include "tests/reports/temp_folder.h"

namespace mb {
namespace {

TrackedReport Report(const std::string& ticket, bool unavailable = false) {
    TrackedReport r;
    r.ticket = ticket;
    r.receipt = std::string(64, 'a');
    r.status = "new";
    r.unavailable = unavailable;
    return r;
}

// A service that answers every status call with the given reply and counts the calls.
struct CountingService {
    // Atomic because the panel may run post_json on another thread while the test polls.
    std::atomic<int> calls{0};
    std::atomic<int> asked{0};
    // The returned callback captures this, so the service has to outlive the panel given the
    // config. The tests declare the service first, which destroys it last.
    ServiceConfig Config(bool answer) {
        ServiceConfig c;
        c.endpoint.address = "https://svc.example";
        c.post_json = [this, answer](const std::string&, const std::string& body,
                                     const HttpLimits&) {
            ++calls;
            // Takes the body as one outer object with one object per ticket and no other braces:
            // for A and B that is 3 - 1 = 2.
            asked = static_cast<int>(std::count(body.begin(), body.end(), '{')) - 1;
            HttpReply r;
            if (!answer) {
                r.failure = HttpFailure::TimedOut;
                return r;
            }
            r.status_code = 200;
            // Only A is in the reply, so a test with A and B also shows what happens to a ticket
            // the service leaves out.
            r.body =
                "{\"reports\":[{\"ticket\":\"A\",\"status\":\"fixed\",\"status_updated_at\":9}]}";
            return r;
        };
        return c;
    }
};

// Gives up after 2000 rounds of at least 1 ms without failing itself; a check that hangs shows in
// the expectations that follow.
void Settle(MyReports& panel) {
    for (int i = 0; i < 2000 && panel.check_in_flight(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        panel.Collect();
    }
}

TEST(MyReportsPanel, RefreshRules) {
    test::TempFolder temp;
    CountingService service;
    MyReports empty(temp.path() / "none.json", service.Config(true));
    // With no reports there is nothing to ask, so even the forced Refresh must not reach the
    // service.
    empty.Refresh(false);
    empty.Refresh(true);
    EXPECT_FALSE(empty.check_in_flight());
    EXPECT_EQ(service.calls, 0);

    ReportHistory h;
    h.file = temp.path() / "h.json";
    h.reports = {Report("A", true), Report("B", true)};
    ASSERT_TRUE(h.Save());
    MyReports panel(h.file, service.Config(false));
    // Both reports are marked unavailable, which an unforced Refresh skips; the forced one below
    // asks for them anyway.
    panel.Refresh(false);
    EXPECT_FALSE(panel.check_in_flight());
    panel.Refresh(true);
    EXPECT_TRUE(panel.check_in_flight());
    panel.Refresh(true);  // no second check while one is in flight
    Settle(panel);
    EXPECT_EQ(service.calls, 1);
    EXPECT_EQ(service.asked, 2);
    EXPECT_TRUE(panel.check_failed());
    // A failed check says nothing about the reports, so their marks have to stay.
    EXPECT_TRUE(panel.history().reports[0].unavailable);

    CountingService good;
    MyReports answered(h.file, good.Config(true));
    answered.Refresh(true);
    Settle(answered);
    EXPECT_FALSE(answered.check_failed());
    EXPECT_EQ(answered.history().reports[0].status, "fixed");
    EXPECT_FALSE(answered.history().reports[0].unavailable);
    // B was asked for but not answered, so it keeps its mark while A loses its own.
    EXPECT_TRUE(answered.history().reports[1].unavailable);
    ReportHistory saved;
    saved.file = h.file;
    saved.Load();
    EXPECT_EQ(saved.reports[0].status, "fixed");  // the change was saved
}

TEST(MyReportsPanel, ExpansionAndRemembering) {
    test::TempFolder temp;
    MyReports panel(temp.path() / "h.json", ServiceConfig{});
    IncidentPackage package = PackageOfValues({{"description", "d"}});
    IncidentReceipt receipt;
    receipt.ticket = "T";
    EXPECT_FALSE(panel.Remember(package, receipt));  // no receipt, nothing stored
    receipt.receipt = std::string(64, 'b');
    EXPECT_TRUE(panel.Remember(package, receipt));
    panel.Open("T");
    EXPECT_EQ(panel.expanded_ticket(), "T");
    // Opening the ticket that is already expanded closes it again.
    panel.Open("T");
    EXPECT_EQ(panel.expanded_ticket(), "");
    panel.Open("T");
    // Hiding must also clear the expansion, or the panel would keep pointing at a report that is
    // gone.
    panel.Hide("T");
    EXPECT_EQ(panel.expanded_ticket(), "");
    EXPECT_TRUE(panel.history().reports.empty());
}

TEST(ReportStatusTexts, LinesTestsAndPreviews) {
    TrackedReport r = Report("A");
    r.status = "fixed";
    r.fixed_version = "0.1.1";
    EXPECT_EQ(ReportStatusLine(r), "Fixed in version 0.1.1");
    r.fixed_version.clear();
    EXPECT_EQ(ReportStatusLine(r), "Fixed");
    r.status = "weird_code";
    EXPECT_EQ(ReportStatusLine(r), "weird_code");
    r.status = kAwaitingPlayerTest;
    r.status_updated_at = 5;
    r.test_feedback = "fixed";
    // Feedback counts only for the status revision it was given on: 4 against 5 is out of date and
    // the player is asked again, while 5 against 5 is taken as the answer.
    r.test_feedback_revision = 4;
    EXPECT_EQ(PlayerTestOf(r), PlayerTest::Asking);
    r.test_feedback_revision = 5;
    EXPECT_EQ(PlayerTestOf(r), PlayerTest::ConfirmedFixed);
    r.test_feedback = "not_fixed";
    EXPECT_EQ(PlayerTestOf(r), PlayerTest::StillHappening);
    r.status = "fixed";
    EXPECT_EQ(PlayerTestOf(r), PlayerTest::None);
    EXPECT_EQ(ReportPreview(""), "");
    EXPECT_EQ(ReportPreview(std::string(60, 'x')), std::string(60, 'x'));
    EXPECT_EQ(ReportPreview(std::string(61, 'x')), std::string(60, 'x') + "...");
    EXPECT_EQ(ReportPreview("a\nb\nc"), "a b c");
    std::string wide;
    // Each added character takes two bytes, so 61 of them are 122 bytes. The limit counts
    // characters: 60 are kept, which is 120 bytes, and none is split.
    for (int i = 0; i < 61; ++i) wide += "\xC3\xA9";
    EXPECT_EQ(ReportPreview(wide), wide.substr(0, 120) + "...");
}

}  // namespace
}  // namespace mb
