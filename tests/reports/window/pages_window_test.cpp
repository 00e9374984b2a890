// The Bug Report page with My reports, and the update banner, drawn in a real window inside the
// launcher shell, clicked through and photographed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "reports/bug_report_page.h"
#include "shell_window.h"
#include "tests/reports/temp_folder.h"
#include "tests/reports/tls_stand_in.h"
#include "update/update_banner.h"

namespace mb {
namespace {
namespace fs = std::filesystem;

// At namespace scope, so the service's handler can use it without a capture.
const std::string kReceipt(64, 'f');

// True when the picture has some variety (not one flat colour).
bool HasContent(const mbtest::Picture& p) {
    // Fewer than 8 bytes is less than two pixels, so there is nothing to compare with the first.
    if (p.rgba.size() < 8) return false;
    size_t differing = 0;
    for (size_t i = 4; i < p.rgba.size(); i += 4)
        differing +=
            p.rgba[i] != p.rgba[0] || p.rgba[i + 1] != p.rgba[1] || p.rgba[i + 2] != p.rgba[2];
    // Four bytes make a pixel, so size / 400 is one percent of the pixels: an 1100 by 2200 picture
    // has 9,680,000 bytes and needs more than 24,200 pixels unlike the first. Alpha is not
    // compared.
    return differing > p.rgba.size() / 400;
}

class PagesWindow : public ::testing::Test {
   protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no window is tried without a
        // display.
        if (!mbtest::HaveDisplay()) GTEST_SKIP() << "no display (run under xvfb-run)";
    }
};

TEST_F(PagesWindow, BugReportPageSendsAndShowsMyReports) {
    // Declared first and so destroyed last: the folder outlives the service, page and window that
    // use it.
    test::TempFolder temp;
    fs::path logs = temp.path() / "logs";
    fs::create_directories(logs);
    test::WriteFile(logs / "mirebrook_001.log",
                    "launcher: starting the game\ngame: level 1 loaded\n");
    test::WriteFile(logs / "mirebrook_002.log", "game: level 2 loaded\ngame: crashed\n");
    // Shares its stem with the second log, which is what makes that one the crashed session below.
    test::WriteFile(logs / "mirebrook_002.crash.txt", "====\nCRASH REPORT\n====\nsegfault\n");
    // Runs on the service's thread and answers by path. Both replies carry ticket MB-42, so the
    // later status belongs to the report sent here.
    test::TlsStandIn service([](const test::StandInRequest& r) {
        if (r.path == "/v1/reports")
            return test::JsonReply(201, "{\"ticket\":\"MB-42\",\"receipt\":\"" + kReceipt +
                                            "\",\"submitted_at\":1700000000000}");
        if (r.path == "/v1/reports/status")
            return test::JsonReply(
                200,
                "{\"reports\":[{\"ticket\":\"MB-42\",\"status\":\"awaiting_player_test\","
                "\"status_updated_at\":1700000500000,\"player_message\":\"Please try 0.1.1 and "
                "tell me whether the crash on level two is gone.\"}]}");
        return test::JsonReply(404, "{}");
    });
    ::setenv("MB_BUG_REPORT_URL", service.Address().c_str(), 1);
    BugReportPage::Places places;
    places.logs_dir = logs;
    places.user_dir = temp.path() / "user";
    places.private_roots = {temp.path()};
    // MB_BUG_REPORT_URL is set only around this construction, so the page has to take the
    // service's address here.
    BugReportPage page(std::move(places));
    ::unsetenv("MB_BUG_REPORT_URL");
    ReportFacts facts;
    facts.project = "Mirebrook Ravudiduze";
    facts.launcher_version = "0.1.0";
    // Tall enough that the whole page fits without scrolling.
    test::ShellWindow window([&](qrv::Ui& ui) { page.Draw(ui, facts); }, {}, 1100, 2200);
    ASSERT_TRUE(window.ok());
    window.Frames(2);
    // The scan needs an unknown number of frames. The limit of 200 turns a scan that never ends
    // into a failed test, not a hang.
    for (int i = 0; i < 200 && !page.logs_scanned(); ++i) window.Frame();
    ASSERT_TRUE(page.logs_scanned());
    // Three files were written but two logs are listed: the crash text is not an entry of its own.
    ASSERT_EQ(page.logs().size(), 2u);
    EXPECT_EQ(page.logs()[page.selected_log()].name, "mirebrook_002.log");  // the crashed one

    // Click aims at where an item was last drawn, so the page is redrawn with its logs before
    // anything is pressed.
    window.Frames(2);
    ASSERT_TRUE(window.Click("Send report"));
    EXPECT_EQ(page.draft_verdict(), 1);  // too short: nothing sent
    page.SetDescription("The game crashes when I open the map on level two.");
    window.Frames(2);
    ASSERT_TRUE(window.Click("Open preview"));
    ASSERT_TRUE(page.preview_open());
    // The preview must hold both the selected log's text and the crash text that lies beside it.
    EXPECT_NE(page.preview_text().find("game: crashed"), std::string::npos);
    EXPECT_NE(page.preview_text().find("segfault"), std::string::npos);
    mbtest::WritePng("bug_report_preview.png", window.Screenshot());
    ASSERT_TRUE(window.Click("Send report"));
    // Waits for a receipt and for the page to be idle again. The sleeps give the request real
    // time: 400 rounds of 5 ms are at least two seconds.
    for (int i = 0; i < 400 && (!page.last_receipt() || page.busy()); ++i) {
        window.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(page.last_receipt());
    EXPECT_EQ(page.last_receipt()->outcome, IncidentOutcome::Sent);
    EXPECT_EQ(page.last_receipt()->ticket, "MB-42");
    // A successful send empties the description and closes the preview, so the same report is not
    // left ready to go again.
    EXPECT_STREQ(page.description(), "");
    EXPECT_FALSE(page.preview_open());
    ASSERT_EQ(page.my_reports().history().reports.size(), 1u);
    window.Frames(3);
    EXPECT_TRUE(window.Has("Copy report ID"));
    mbtest::Picture sent = window.Screenshot();
    EXPECT_TRUE(HasContent(sent));
    EXPECT_TRUE(mbtest::WritePng("bug_report_sent.png", sent));

    // My reports learns of the developer's reply and opens the report's card.
    page.my_reports().Refresh(true);
    for (int i = 0; i < 400 && page.my_reports().check_in_flight(); ++i) {
        window.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    window.Frames(2);
    // Checked before the click, because opening the card clears the flag, as the last line of this
    // test confirms.
    ASSERT_TRUE(page.my_reports().history().reports[0].message_unseen);
    ASSERT_TRUE(window.Click("View details"));
    EXPECT_EQ(page.my_reports().expanded_ticket(), "MB-42");
    window.Frames(3);
    EXPECT_TRUE(window.Has("Yes, fixed"));
    EXPECT_TRUE(window.Has("Remove from this PC"));
    mbtest::Picture card = window.Screenshot();
    EXPECT_TRUE(HasContent(card));
    EXPECT_TRUE(mbtest::WritePng("my_reports_card.png", card));
    EXPECT_FALSE(page.my_reports().history().reports[0].message_unseen);  // opening marks it read
}

TEST_F(PagesWindow, UpdateBannerOffersItsActionsOnce) {
    qrv::update::UpdateSnapshot snapshot;
    snapshot.state = qrv::update::UpdateState::Available;
    snapshot.current_version = "0.1.0";
    snapshot.latest_version = "0.2.0";
    snapshot.install_available = true;
    std::vector<qrv::update::UpdateUiAction> actions;
    // The overlay needs the window's launcher, but the window is still being built when the lambda
    // is made. Overlays run from Frame, and the first Frame comes after shell is set.
    test::ShellWindow* shell = nullptr;
    test::ShellWindow window(
        [](qrv::Ui& ui) { ui.Paragraph("Play page"); },
        [&] {
            // Adds one action per frame, None included. The snapshot is captured by reference, so
            // changes made below show in the next frame.
            actions.push_back(qrv::update::DrawUpdateBanner(
                snapshot, shell->launcher().config().theme, shell->launcher().config().fonts));
        });
    shell = &window;
    ASSERT_TRUE(window.ok());
    window.Frames(3);
    ASSERT_TRUE(window.Has("UPDATE NOW"));
    mbtest::Picture available = window.Screenshot();
    EXPECT_TRUE(HasContent(available));
    EXPECT_TRUE(mbtest::WritePng("update_banner_available.png", available));
    // Drops the earlier frames' actions, so the count covers just the four frames that Click
    // draws: one must say Download and the last None.
    actions.clear();
    ASSERT_TRUE(window.Click("UPDATE NOW"));
    EXPECT_EQ(std::count(actions.begin(), actions.end(), qrv::update::UpdateUiAction::Download), 1);
    EXPECT_EQ(actions.back(), qrv::update::UpdateUiAction::None);

    snapshot.state = qrv::update::UpdateState::Downloading;
    // Rounds to 100 percent while the state is still Downloading, and Cancel must stay on offer.
    snapshot.progress = 0.996f;
    window.Frames(2);
    EXPECT_TRUE(window.Has("Cancel"));
    EXPECT_TRUE(mbtest::WritePng("update_banner_downloading.png", window.Screenshot()));
    snapshot.state = qrv::update::UpdateState::Checking;
    // A check the player did not ask for shows no banner, so no action may come back.
    snapshot.manual_check = false;
    actions.clear();
    window.Frames(2);
    EXPECT_EQ(actions.back(), qrv::update::UpdateUiAction::None);
}

TEST(UpdateBannerRules, SizesPercentagesAndVisibility) {
    // The expected widths fit 42 percent of the window held between 260 and 400: 600 gives 252,
    // raised to 260; 800 gives 336; 1200 gives 504, cut to 400.
    EXPECT_FLOAT_EQ(qrv::update::BannerWidth(600, 1), 260);
    EXPECT_FLOAT_EQ(qrv::update::BannerWidth(800, 1), 336);
    EXPECT_FLOAT_EQ(qrv::update::BannerWidth(1200, 1), 400);
    // Rounds to the nearest percent, so 0.4 becomes 0 and 0.6 becomes 1, and stops at 100 for
    // progress above 1.
    EXPECT_EQ(qrv::update::DownloadPercent(0.004f), 0);
    EXPECT_EQ(qrv::update::DownloadPercent(0.006f), 1);
    EXPECT_EQ(qrv::update::DownloadPercent(0.994f), 99);
    EXPECT_EQ(qrv::update::DownloadPercent(0.996f), 100);
    EXPECT_EQ(qrv::update::DownloadPercent(1.5f), 100);
    qrv::update::UpdateSnapshot s;
    s.state = qrv::update::UpdateState::Checking;
    EXPECT_FALSE(qrv::update::BannerVisible(s));
    s.manual_check = true;
    EXPECT_TRUE(qrv::update::BannerVisible(s));
    s.state = qrv::update::UpdateState::UpToDate;
    // manual_check is still true here: being up to date hides the banner even after a check by
    // hand.
    EXPECT_FALSE(qrv::update::BannerVisible(s));
}

}  // namespace
}  // namespace mb
