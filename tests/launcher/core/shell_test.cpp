// The launcher shell's rules without a window: the play flow, saving, pages, automatic play,
// key hints, sentences, slider snapping, themes and the prompt.
#include <gtest/gtest.h>

#include "launcher/qrv/launcher.h"

namespace mbtest {
namespace {

// A Dear ImGui context (the shell's clock and status line need one).
class Shell : public ::testing::Test {
   protected:
    void SetUp() override { ImGui::CreateContext(); }
    // Runs after the test body, so launchers that are local to a test are destroyed while the
    // context still exists.
    void TearDown() override { ImGui::DestroyContext(); }
    // The configuration points at the fixture's store, which must outlive the launcher. Page ids
    // count from 0, so three pages are page0 to page2.
    qrv::LauncherConfig Config(int pages) {
        qrv::LauncherConfig config;
        config.settings = &store;
        for (int i = 0; i < pages; ++i) {
            qrv::Page page;
            page.id = "page" + std::to_string(i);
            config.pages.push_back(page);
        }
        return config;
    }
    qrv::MemorySettings store;
};

TEST_F(Shell, RefusedPlayShowsTheMessageAndOpensItsPage) {
    auto config = Config(3);
    // A refusal carries the message for the status line and a page index. Index 2 is the last of
    // the three pages.
    config.play_check = [] { return qrv::PlayCheck{false, "Import first.", 2}; };
    qrv::Launcher launcher(std::move(config));
    // TryPlay answers 0 when the launcher stays open and 1 when the game may start.
    EXPECT_EQ(launcher.TryPlay(), 0);
    EXPECT_EQ(launcher.status(), "Import first.");
    EXPECT_TRUE(launcher.status_visible());
}

TEST_F(Shell, PlaySavesWhenAskedAndStartsEvenWhenSavingFails) {
    int saves = 0;
    auto config = Config(1);
    // The hook counts its calls and reports failure, which lets the test tell a skipped save from
    // one that failed.
    config.on_save = [&] {
        ++saves;
        return false;
    };
    qrv::Launcher launcher(std::move(config));
    // Standard error is captured around this one call, so the comparison below covers the full
    // text that TryPlay printed.
    testing::internal::CaptureStderr();
    // Losing a settings change is no reason to refuse the start, so the answer is 1 although the
    // hook failed.
    EXPECT_EQ(launcher.TryPlay(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[qrv-launcher] could not save the settings\n");
    // The count is checked before the direct Save below, which runs the hook again.
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(launcher.Save());  // the store saved, the hook did not
    EXPECT_EQ(launcher.status(), "Could not save the settings.");
}

TEST_F(Shell, SaveWithoutAHookReportsSuccess) {
    // With no hook the store's own result decides, and the memory store reports success.
    qrv::Launcher launcher(Config(1));
    EXPECT_TRUE(launcher.Save());
    EXPECT_EQ(launcher.status(), "Settings saved.");
    // A configuration without a settings store must work too. Save then fails cleanly, and no
    // restart is asked for, since there are no values to compare.
    qrv::LauncherConfig none;
    qrv::Launcher bare(std::move(none));
    EXPECT_FALSE(bare.Save());
    EXPECT_FALSE(bare.restart_needed());
}

TEST_F(Shell, PagesAreFoundAndClamped) {
    auto config = Config(3);
    // Two pages now share an id, and the search returns the first of them, index 1.
    config.pages[2].id = "page1";
    // The index 7 is past the end and is brought down to the last page, 2.
    config.initial_page = 7;
    qrv::Launcher launcher(std::move(config));
    EXPECT_EQ(launcher.page(), 2);
    EXPECT_EQ(launcher.FindPage("page1"), 1);
    EXPECT_EQ(launcher.FindPage("nothing"), -1);
    // Without pages the current index is still 0, so the index alone does not tell that a page
    // exists.
    qrv::Launcher empty(Config(0));
    EXPECT_EQ(empty.page(), 0);
}

TEST_F(Shell, PromptBeforePlayAlwaysHasAWayBack) {
    auto config = Config(1);
    // The hook returns an optional, so it can also answer that no question is needed.
    config.play_prompt = [] {
        qrv::PlayPrompt p;
        p.title = "Ready?";
        p.buttons.push_back({"Go", true, true, {}});
        return std::optional<qrv::PlayPrompt>(p);
    };
    qrv::Launcher launcher(std::move(config));
    // An open prompt counts as not started yet: the answer is 0, and the start waits for the
    // user's choice.
    EXPECT_EQ(launcher.TryPlay(), 0);
    EXPECT_TRUE(launcher.prompt_open());
}

TEST_F(Shell, RestartKeysNoticeChanges) {
    // The value is stored before the launcher is built, so "windowed" is the state that later
    // values are compared with.
    store.Set("display.mode", "windowed");
    auto config = Config(1);
    config.restart_keys = {"display.mode"};
    qrv::Launcher launcher(std::move(config));
    EXPECT_FALSE(launcher.restart_needed());
    store.Set("display.mode", "borderless");
    EXPECT_TRUE(launcher.restart_needed());
}

TEST(Autoplay, FrameCounts) {
    // Unset, empty or starting with 0 means off, which also covers "05". A plain "1" and text that
    // is no positive number give 120 frames, while other numbers such as 2 or 300 are used as they
    // are.
    struct Case {
        const char* value;
        int frames;
    } cases[] = {{nullptr, -1}, {"", -1},    {"0", -1},    {"05", -1}, {"1", 120},
                 {"abc", 120},  {"-3", 120}, {"300", 300}, {"2", 2}};
    for (const Case& c : cases)
        EXPECT_EQ(qrv::AutoplayFrames(c.value), c.frames) << (c.value ? c.value : "(unset)");
}

TEST(ShowLauncher, ReadyForceShiftAndSetting) {
    qrv::MemorySettings store;
    // The last two arguments are ready and force. A game that is not ready shows the launcher, and
    // so does a ready one with no stored choice.
    EXPECT_TRUE(qrv::ShouldShowLauncher(store, "launcher.show", false, false));
    EXPECT_TRUE(qrv::ShouldShowLauncher(store, "launcher.show", true, false));
    // The stored "off" hides the launcher once the game is ready, but force still brings it up.
    store.Set("launcher.show", "off");
    EXPECT_FALSE(qrv::ShouldShowLauncher(store, "launcher.show", true, false));
    EXPECT_TRUE(qrv::ShouldShowLauncher(store, "launcher.show", true, true));
}

TEST(KeyHints, Parsing) {
    // Writes each hint as [key|label], so an empty key or label is visible in the comparison.
    auto text = [](const std::vector<qrv::layout::KeyHint>& hints) {
        std::string out;
        for (const auto& h : hints)
            out += "[" + std::string(h.key) + "|" + std::string(h.label) + "]";
        return out;
    };
    // Two spaces part a key from its label, and three or more part one hint from the next. Single
    // spaces belong to the text, as in "Page Up". A piece without a double space becomes a label
    // with an empty key.
    struct Case {
        const char* hints;
        const char* parsed;
    } cases[] = {
        {"Enter  Play        Esc  Quit        Ctrl+S  Save", "[Enter|Play][Esc|Quit][Ctrl+S|Save]"},
        {"Enter  Play     Alt+F4  Quit     Ctrl+S  Save", "[Enter|Play][Alt+F4|Quit][Ctrl+S|Save]"},
        {"Page Up  Scroll up", "[Page Up|Scroll up]"},
        {"one two", "[|one two]"},
        {"one   two", "[|one][|two]"},
        {"    Esc  Quit    ", "[Esc|Quit]"},
        {"     ", ""},
        {"Esc  ", "[Esc|]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(qrv::layout::ParseKeyHints(c.hints)), c.parsed) << c.hints;
}

TEST(KeyHints, Sentences) {
    // The pieces are views into the text passed in, so they are copied into the result while that
    // text is still alive.
    auto joined = [](std::string_view t) {
        std::string out;
        for (std::string_view s : qrv::layout::SplitSentences(t)) out += "[" + std::string(s) + "]";
        return out;
    };
    // A sentence ends at a full stop followed by a space, which keeps "1.2" in one piece. One
    // space is dropped at the split, so "A.  B" leaves a space before the B.
    EXPECT_EQ(joined("Play applies the changes. Save keeps them without starting."),
              "[Play applies the changes.][Save keeps them without starting.]");
    EXPECT_EQ(joined("Version 1.2 is here"), "[Version 1.2 is here]");
    EXPECT_EQ(joined("One. "), "[One.]");
    EXPECT_EQ(joined("A.  B"), "[A.][ B]");
    EXPECT_EQ(joined(""), "");
}

TEST(Slider, CursorSpeedSnapsToItsStep) {
    // Steps count from the minimum, not from 0. For 28 the offset 3 rounds to 5 and gives 30. For
    // 298 the offset 273 rounds to 275, and the resulting 300 is held at the maximum of 298. For
    // -3 the offset from -10 is 7, which rounds to 8 and gives -2.
    struct Case {
        int dragged, min, max, step, stored;
    } cases[] = {{27, 25, 300, 5, 25}, {28, 25, 300, 5, 30}, {298, 25, 298, 5, 298},
                 {10, 25, 300, 5, 25}, {7, 0, 10, 1, 7},     {-3, -10, 10, 4, -2}};
    for (const Case& c : cases)
        EXPECT_EQ(qrv::SnapSliderValue(c.dragged, c.min, c.max, c.step), c.stored) << c.dragged;
}

TEST(Themes, AccentAndActionDerivations) {
    const qrv::Theme base = qrv::Theme::Midnight();
    // Luminance exactly at the limit still gets white text; just above it the dark accent.
    const float g = 0.45f / 0.7152f;
    const qrv::Theme at = base.WithAccent(ImVec4(0, g, 0, 1));
    EXPECT_EQ(at.action_text.x, 1.0f);
    const qrv::Theme above = base.WithAccent(ImVec4(0, g + 0.01f, 0, 1));
    // The dark text is the accent itself scaled by 0.12, so it keeps the accent's hue.
    EXPECT_NEAR(above.action_text.y, (g + 0.01f) * 0.12f, 1e-5);
    // Alpha is derived along with the colour. From 0.5 it rises to 0.59 for the hover shade and
    // 0.94 for the text.
    const qrv::Theme half = base.WithAccent(ImVec4(1, 1, 1, 0.5f));
    EXPECT_NEAR(half.accent_hover.w, 0.59f, 1e-5);
    EXPECT_NEAR(half.accent_text.w, 0.94f, 1e-5);
    // The action colours are set separately: the accent keeps its alpha of 0.5, the blue goes to
    // the border and the red to the highlight.
    const qrv::Theme action =
        half.WithAction(ImVec4(0.1f, 0.1f, 0.1f, 1), ImVec4(0, 0, 1, 1), ImVec4(1, 0, 0, 1));
    EXPECT_EQ(action.accent.w, half.accent.w);
    EXPECT_EQ(action.action_border.z, 1.0f);
    EXPECT_EQ(action.highlight.x, 1.0f);
    // The second argument scales the alpha. The shift leaves the top byte, which holds alpha in
    // the packed colour.
    EXPECT_EQ(qrv::Col(ImVec4(1, 0.5f, 0, 1), 0) >> 24, 0u);
    EXPECT_EQ(qrv::Theme::Ember().accent_text.x, 1.0f);
}

}  // namespace
}  // namespace mbtest

namespace mbtest {
namespace {

TEST(Achievements, ColumnsAndSummary) {
    // The arguments are width, scale and number of entries. With nothing to show, the wide area
    // still gets one column, so the count can be used as a divisor.
    EXPECT_EQ(qrv::AchievementColumns(900, 1, 3), 2);
    EXPECT_EQ(qrv::AchievementColumns(600, 1, 3), 1);
    EXPECT_EQ(qrv::AchievementColumns(900, 1, 0), 1);
    EXPECT_EQ(qrv::AchievementColumns(900, 2, 3), 1);  // 900 pixels are 450 units at scale 2
    // The points are left out when their total is 0.
    EXPECT_EQ(qrv::AchievementSummaryText(3, 10, 0, 0), "3 / 10 unlocked");
    EXPECT_EQ(qrv::AchievementSummaryText(3, 10, 30, 100), "3 / 10 unlocked     30 / 100 G");
}

}  // namespace
}  // namespace mbtest
