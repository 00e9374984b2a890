// Helpers of the settings and About pages: monitors, window sizes, cards, controllers, the
// gamepad binding swap and the update descriptions.
#include <gtest/gtest.h>

#include <cstring>

#include "launcher/mb/about_page.h"
#include "launcher/mb/settings_pages.h"
#include "launcher/qrv/settings_store.h"
#include "present/pad.h"

namespace mbtest {
namespace {

// Feeds hand-made monitors, name lists, an in-memory settings store and hand-filled update states
// to the page helpers, then compares the text or the stored words that come back. The monitor
// builder puts bounds and usable area at the origin and cuts a name that is too long for its
// field. The gamepad cases store the new binding before they call the swap, so the old binding has
// to be read first and passed along. The update cases reuse one view and change a few fields at a
// time, so values from earlier steps stay in it.
mb_monitor_t Monitor(int w, int h, int usable_w, int usable_h, bool primary, const char* name) {
    mb_monitor_t m{};
    m.bounds = {0, 0, w, h};
    m.usable = {0, 0, usable_w, usable_h};
    m.primary = primary;
    std::snprintf(m.name, sizeof m.name, "%s", name);
    return m;
}

TEST(DisplayHelpers, WindowSizesThatFitTheUsableArea) {
    // The usable height is 40 less than the full height. 1280 x 960 still fits into 1040 rows, and
    // "auto" counts as fitting as well.
    const mb_monitor_t m = Monitor(1920, 1080, 1920, 1040, true, "");
    std::string fitting;
    // Names are joined in table order, so one string checks both which sizes fit and how they are
    // ordered.
    for (const mb_window_size_t& s : mb_window_sizes)
        if (mb::WindowSizeFits(s, m)) fitting += std::string(s.name) + " ";
    EXPECT_EQ(fitting, "auto 640x480 800x600 1024x768 1280x960 ");
    EXPECT_EQ(mb::WindowSizeLabel(mb_window_sizes[0]), "Auto (the last window size)");
    EXPECT_EQ(mb::WindowSizeLabel(mb_window_sizes[4]), "1280 x 960");
}

TEST(DisplayHelpers, MonitorLabels) {
    // Displays are numbered from 1, so this list answers to 1 and 2. The second name is a generic
    // one, and its label leaves it out.
    const std::vector<mb_monitor_t> monitors = {
        Monitor(2560, 1440, 2560, 1400, true, "DELL U27"),
        Monitor(1920, 1080, 1920, 1080, false, "Generic PnP Monitor")};
    EXPECT_EQ(mb::MonitorLabel(1, monitors), "Display 1 (primary)   2560 x 1440   DELL U27");
    EXPECT_EQ(mb::MonitorLabel(2, monitors), "Display 2   1920 x 1080");
    EXPECT_EQ(mb::MonitorLabel(3, monitors), "Display 3 (not connected)");
    // Number 0 is treated like a number past the end, and an empty list must not be indexed.
    EXPECT_EQ(mb::MonitorLabel(0, {}), "Display 0 (not connected)");
}

TEST(DisplayHelpers, CardsAndControllers) {
    // The saved card is shown if it is among those found, otherwise the first one found. With no
    // cards the answer is empty even though a name is saved.
    EXPECT_EQ(mb::GraphicsCardToShow({}, "x"), "");
    EXPECT_EQ(mb::GraphicsCardToShow({"A", "B"}, "B"), "B");
    EXPECT_EQ(mb::GraphicsCardToShow({"A", "B"}, "Gone"), "A");
    EXPECT_EQ(mb::ControllersText({}), "None connected");
    // A controller that reports an empty name is still listed, under a general word.
    EXPECT_EQ(mb::ControllersText({"Xbox Controller", ""}), "Xbox Controller, Controller");
}

TEST(PadBindings, SwapRules) {
    // The number in changed is an index into mb_pad_actions, where 1 is right click and 2 is skip.
    // The expected words are those of four actions after the swap.
    struct Case {
        const char* name;
        int changed;
        const char* new_word;
        const char *expect_left, *expect_right, *expect_skip, *expect_enter;
    } cases[] = {
        // Right click takes X from left click, which gets right click's old A.
        {"takes a used button", 1, "x", "a", "x", "none", "none"},
        // Not bound moves nothing, not even other unbound actions.
        {"unbinding", 1, "none", "x", "none", "none", "none"},
        // Two unbound actions never swap: skip takes B, nobody had it.
        {"free button", 2, "b", "x", "a", "b", "none"},
    };
    for (const Case& c : cases) {
        qrv::MemorySettings store;
        const std::string key = std::string("input.") + mb_pad_actions[c.changed].key;
        // This has to run before the Set below, which overwrites the old word. The store is still
        // empty, so the action's default comes back, "a" for right click.
        const std::string previous =
            store.Get(key, mb_pad_control_keys[mb_pad_actions[c.changed].default_control]);
        store.Set(key, c.new_word);
        mb::SwapPadBinding(store, c.changed, previous);
        // The fallbacks repeat the defaults, so an action the swap did not touch in the store
        // still reads as its default.
        EXPECT_EQ(store.Get("input.pad_left_click", "x"), c.expect_left) << c.name;
        EXPECT_EQ(store.Get("input.pad_right_click", "a"), c.expect_right) << c.name;
        EXPECT_EQ(store.Get("input.pad_skip", "none"), c.expect_skip) << c.name;
        EXPECT_EQ(store.Get("input.pad_enter", "none"), c.expect_enter) << c.name;
    }
}

TEST(About, NotInstalledRowsAndEmptyVoice) {
    // With the game not installed, the folder stays blank and both facts say so, although a
    // folder, a version and languages were passed in.
    mb::AboutPageView none =
        mb::MirebrookAboutView(false, "/g", "GOG", "1.0", "English", "English", "libs");
    EXPECT_TRUE(none.game_folder.empty());
    EXPECT_EQ(none.facts[1].second, "Not installed");
    EXPECT_EQ(none.facts[4].second, "Not installed");
    // Even in an installed game an empty last language reads as not installed, while the other
    // language is shown as given.
    mb::AboutPageView ready =
        mb::MirebrookAboutView(true, "/g", "GOG", "1.0", "English", "", "libs");
    EXPECT_EQ(ready.game_folder, "/g");
    EXPECT_EQ(ready.facts[3].second, "English");
    EXPECT_EQ(ready.facts[4].second, "Not installed");
}

TEST(About, UpdateDescriptions) {
    mb::UpdateView u;
    u.state = 4;
    // The percentage is rounded to the nearest whole number: 99.4 gives 99 and 99.5 gives 100.
    u.fraction = 0.994f;
    EXPECT_EQ(mb::DescribeUpdate(u).status, "Downloading update 99%");
    u.fraction = 0.995f;
    EXPECT_EQ(mb::DescribeUpdate(u).status, "Downloading update 100%");
    // A negative fraction is shown as 0%, not as a negative percentage.
    u.fraction = -1;
    EXPECT_EQ(mb::DescribeUpdate(u).status, "Downloading update 0%");
    EXPECT_EQ(mb::DescribeUpdate(u).action, mb::kUpdateCancel);
    // In this state the error text is the whole status, and without a possible retry there is no
    // button.
    u.state = 7;
    u.error = "the checksum does not match";
    u.can_retry = false;
    EXPECT_FALSE(mb::DescribeUpdate(u).button.has_value());
    EXPECT_EQ(mb::DescribeUpdate(u).status, "the checksum does not match");
    // The error and can_retry of the previous step are still set, and this state ignores the
    // error. The reason follows the version sentence, and the action offered is another check.
    u.state = 3;
    u.latest_version = "0.2.0";
    u.reason = "This copy was installed by a package manager";
    EXPECT_EQ(mb::DescribeUpdate(u).status,
              "Version 0.2.0 is available. This copy was installed by a package manager");
    EXPECT_EQ(mb::DescribeUpdate(u).action, mb::kUpdateCheck);
    // A state number without a text of its own falls back to the text for not checked.
    u.state = 42;
    EXPECT_EQ(mb::DescribeUpdate(u).status, "Not checked yet.");
}

TEST(About, ReleaseNotesOnlyOverHttpsOnTheProjectsHosts) {
    // The scheme must be https and the host must match as a whole. A longer host that begins with
    // an accepted name is refused, and so is a user name in front of the host.
    EXPECT_TRUE(mb::ReleaseNotesAllowed("https://github.com/mirebrook/ravudiduze/releases/1"));
    EXPECT_FALSE(mb::ReleaseNotesAllowed("http://github.com/mirebrook/ravudiduze/releases/1"));
    EXPECT_FALSE(mb::ReleaseNotesAllowed("https://github.com.evil.example/x"));
    EXPECT_FALSE(mb::ReleaseNotesAllowed("https://user@github.com/x"));
    EXPECT_FALSE(mb::ReleaseNotesAllowed("file:///etc/passwd"));
    EXPECT_FALSE(mb::ReleaseNotesAllowed(""));
}

}  // namespace
}  // namespace mbtest
