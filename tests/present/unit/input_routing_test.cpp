// Input routing driven by synthetic SDL events, without a window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "present/keys.h"
#include "present/presenter.h"
#include "present/presenter_state.h"

namespace {

using present_detail::route_input;

// Records what reaches the host callbacks. Keys hold scan code and press flag, mouse holds the
// picture position and button mask, overlay_keys hold key code, press and repeat flags, and
// overlay_pointer holds an event kind with its position. The last three fields are answers the
// callbacks give, which a test may change while it runs.
struct Calls {
    std::vector<std::pair<int, int>> keys;
    std::vector<std::tuple<int, int, int>> mouse;
    std::vector<int> actions;
    std::vector<std::tuple<unsigned, int, int>> overlay_keys;
    std::vector<std::tuple<int, int, int>> overlay_pointer;
    int changed = 0;
    int overlay_open = 0;
    int map = 1;
    int percent = 100;
};
// The host callbacks capture nothing and find the record through this pointer. It points into the
// running fixture, so the callbacks must be gone before the fixture is destroyed; TearDown sees to
// that.
Calls* g;

// Feeds hand-made SDL events to route_input and records where they end up. The routing state and
// g_present are global and outlive a test, so SetUp starts them afresh and TearDown resets the
// routing and puts the saved settings back.
class Routing : public ::testing::Test {
   protected:
    Calls calls;
    PresentSettings saved;
    void SetUp() override {
        g = &calls;
        saved = g_present;
        g_present = PresentSettings{};
        present_detail::reset_for_tests();
        // Runs before the recorder is installed, so keys still held from an earlier test are not
        // released into this one.
        present_release_held();
        present_title = PresenterHost{};
        present_title.GameKey = [](int c, int p) { g->keys.emplace_back(c, p); };
        present_title.GameMouse = [](int x, int y, int b) { g->mouse.emplace_back(x, y, b); };
        present_title.GameAction = [](int a) { g->actions.push_back(a); };
        present_title.GameChanged = [] { g->changed += 1; };
        present_title.GameOverlayOpen = [] { return g->overlay_open; };
        present_title.GameOverlayKey = [](unsigned vk, int d, int r) {
            g->overlay_keys.emplace_back(vk, d, r);
        };
        present_title.GameOverlayPointer = [](int k, int x, int y) {
            g->overlay_pointer.emplace_back(k, x, y);
        };
        present_title.MapAvailable = [] { return g->map; };
        present_title.PointerPercent = [] { return g->percent; };
        // A 320 x 200 picture shown at 2x from (100, 50).
        present_detail::s_frame.width = 320;
        present_detail::s_frame.height = 200;
        // 640 x 400 pixels, right and bottom edges exclusive: picture x is (window x - 100) / 2
        // and picture y is (window y - 50) / 2.
        present_detail::s_dst = {100, 50, 740, 450};
        calls.keys.clear();
    }
    void TearDown() override {
        present_title = PresenterHost{};
        g_present = saved;
        present_detail::reset_for_tests();
    }
    // The modifier bits are not derived from earlier Alt events, so a test has to pass KMOD_LALT
    // itself along with the combined key.
    static void key(bool down, SDL_Scancode sc, Uint16 mod = 0, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.type = e.type;
        e.key.keysym.scancode = sc;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat ? 1 : 0;
        route_input(e);
    }
    static void button(bool down, int b, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = Uint8(b);
        e.button.x = x;
        e.button.y = y;
        route_input(e);
    }
    static void motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        route_input(e);
    }
    static void window_event(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        route_input(e);
    }
};

// Extended keys carry E0 in the high byte. Both Enter keys have scan code 1C, and this prefix
// alone tells 0xE01C from 0x1C.
TEST_F(Routing, ExtendedKeysReachTheGameWithTheirCodes) {
    key(true, SDL_SCANCODE_KP_ENTER);
    key(false, SDL_SCANCODE_KP_ENTER);
    key(true, SDL_SCANCODE_RETURN);
    key(true, SDL_SCANCODE_RETURN, 0, true);  // auto-repeat: another press
    key(false, SDL_SCANCODE_RETURN);
    key(true, SDL_SCANCODE_RALT);
    std::vector<std::pair<int, int>> want = {{0xE01C, 1}, {0xE01C, 0}, {0x1C, 1},
                                             {0x1C, 1},   {0x1C, 0},   {0xE038, 1}};
    EXPECT_EQ(calls.keys, want);
}

// The press that toggles is swallowed, and the routing has to remember that: when Enter is let go
// the Alt bit is already gone, and without the memory the game would get a release with no press
// before it. Alt itself still reaches the game.
TEST_F(Routing, AltEnterTogglesOnceAndItsReleaseNeverReachesTheGame) {
    key(true, SDL_SCANCODE_LALT);
    key(true, SDL_SCANCODE_RETURN, KMOD_LALT);
    key(true, SDL_SCANCODE_RETURN, KMOD_LALT, true);
    key(false, SDL_SCANCODE_LALT);
    key(false, SDL_SCANCODE_RETURN);  // Alt already let go
    EXPECT_EQ(g_present.borderless, 1);
    EXPECT_EQ(calls.changed, 1);
    std::vector<std::pair<int, int>> want = {{0x38, 1}, {0x38, 0}};
    EXPECT_EQ(calls.keys, want);
    // Keypad Enter with Right Alt toggles as well.
    key(true, SDL_SCANCODE_KP_ENTER, KMOD_RALT);
    key(false, SDL_SCANCODE_KP_ENTER, KMOD_RALT);
    EXPECT_EQ(g_present.borderless, 0);
    EXPECT_EQ(calls.keys, want);
}

// 0x7A is the Windows virtual key code of F11. The press that toggles is passed to nobody; with
// the menu open, its repeat and release do go to the menu.
TEST_F(Routing, HeldF11TogglesOnceWithOrWithoutTheMenu) {
    key(true, SDL_SCANCODE_F11);
    key(true, SDL_SCANCODE_F11, 0, true);
    key(false, SDL_SCANCODE_F11);
    EXPECT_EQ(g_present.borderless, 1);
    EXPECT_TRUE(calls.keys.empty());
    EXPECT_TRUE(calls.overlay_keys.empty());
    calls.overlay_open = 1;
    key(true, SDL_SCANCODE_F11);
    key(true, SDL_SCANCODE_F11, 0, true);
    key(false, SDL_SCANCODE_F11);
    EXPECT_EQ(g_present.borderless, 0);
    std::vector<std::tuple<unsigned, int, int>> want = {{0x7A, 1, 1}, {0x7A, 0, 0}};
    EXPECT_EQ(calls.overlay_keys, want);
}

TEST_F(Routing, OverlayTakesKeysButNotCloseFullScreenOrCounter) {
    calls.overlay_open = 1;
    key(true, SDL_SCANCODE_F10);
    key(true, SDL_SCANCODE_A);
    // F6 gives action 2 even with the overlay open, so the overlay has received two keys, F10
    // (0x79) and A.
    key(true, SDL_SCANCODE_F6);
    EXPECT_TRUE(calls.keys.empty());
    std::vector<int> actions = {2};
    EXPECT_EQ(calls.actions, actions);
    ASSERT_EQ(calls.overlay_keys.size(), 2u);
    EXPECT_EQ(std::get<0>(calls.overlay_keys[0]), 0x79u);
    // The release of a key the overlay took goes to the overlay after it closed.
    calls.overlay_open = 0;
    key(false, SDL_SCANCODE_A);
    EXPECT_TRUE(calls.keys.empty());
    EXPECT_EQ(calls.overlay_keys.size(), 3u);
    key(true, SDL_SCANCODE_LALT);
    key(true, SDL_SCANCODE_F4, KMOD_LALT);
    EXPECT_TRUE(present_detail::s_closing.load());
}

// A release goes to whoever took the press, whatever the overlay's state is by then. Otherwise the
// game would see an Enter release without a press, and the overlay would go on thinking the key is
// down.
TEST_F(Routing, EnterTakenByTheOverlayIsReleasedToTheOverlay) {
    calls.overlay_open = 1;
    key(true, SDL_SCANCODE_RETURN);
    calls.overlay_open = 0;
    key(false, SDL_SCANCODE_RETURN);
    ASSERT_EQ(calls.overlay_keys.size(), 2u);
    EXPECT_EQ(std::get<1>(calls.overlay_keys[1]), 0);
    // The next Enter belongs to the game again, press and release.
    key(true, SDL_SCANCODE_RETURN);
    key(false, SDL_SCANCODE_RETURN);
    std::vector<std::pair<int, int>> want = {{0x1C, 1}, {0x1C, 0}};
    EXPECT_EQ(calls.keys, want);
}

TEST_F(Routing, HotkeyActions) {
    key(true, SDL_SCANCODE_F12);
    key(true, SDL_SCANCODE_F12);
    key(true, SDL_SCANCODE_F12);
    EXPECT_EQ(g_present.filter, 0);
    key(true, SDL_SCANCODE_F9);
    EXPECT_EQ(g_present.vivid, 1);
    key(true, SDL_SCANCODE_LALT);
    key(true, SDL_SCANCODE_F8, KMOD_LALT);
    key(false, SDL_SCANCODE_LALT);
    key(true, SDL_SCANCODE_F8);  // without Alt: an ordinary key
    key(true, SDL_SCANCODE_F1);
    key(true, SDL_SCANCODE_F10);
    std::vector<int> actions = {3, 4, 1};
    EXPECT_EQ(calls.actions, actions);
    // Three F12 presses and one F9 change settings; the keys that raise actions are not counted
    // here.
    EXPECT_EQ(calls.changed, 4);
    // F1 releases held input first, so the ordinary F8 comes back released.
    std::vector<std::pair<int, int>> want = {{0x38, 1}, {0x38, 0}, {0x42, 1}, {0x42, 0}};
    EXPECT_EQ(calls.keys, want);
}

// Without a map F1 loses its action and passes to the game as 0x3B, repeats included.
TEST_F(Routing, F1IsAnOrdinaryKeyWithoutTheMap) {
    calls.map = 0;
    key(true, SDL_SCANCODE_F1);
    key(true, SDL_SCANCODE_F1, 0, true);
    key(false, SDL_SCANCODE_F1);
    std::vector<std::pair<int, int>> want = {{0x3B, 1}, {0x3B, 1}, {0x3B, 0}};
    EXPECT_EQ(calls.keys, want);
    EXPECT_TRUE(calls.actions.empty());
}

TEST_F(Routing, SyntheticKeysAreCountedAndDropped) {
    key(true, SDL_SCANCODE_PAUSE);
    key(false, SDL_SCANCODE_PAUSE);
    key(true, SDL_SCANCODE_LGUI);
    key(true, SDL_SCANCODE_APPLICATION);
    calls.overlay_open = 1;
    key(true, SDL_SCANCODE_VOLUMEUP);
    // Pause counts twice, once for its press and once for its release; the other three keys add
    // one each.
    EXPECT_EQ(present_synthetic_keys(), 5u);
    EXPECT_TRUE(calls.keys.empty());
    EXPECT_TRUE(calls.overlay_keys.empty());
}

TEST_F(Routing, MouseInsideThePictureCapturesAndReports) {
    double vx, vy;
    EXPECT_EQ(present_visual_pointer(&vx, &vy), 0);
    button(true, SDL_BUTTON_LEFT, 50, 100);  // in the bar, nothing held: ignored
    EXPECT_TRUE(calls.mouse.empty());
    button(true, SDL_BUTTON_LEFT, 110, 70);
    EXPECT_EQ(present_detail::s_captured, 1);
    ASSERT_EQ(calls.mouse.size(), 1u);
    // (110 - 100) / 2 = 5 and (70 - 50) / 2 = 10; the 1 is the left button's bit. The middle
    // button adds 4, which makes the 5 below.
    EXPECT_EQ(calls.mouse[0], std::make_tuple(5, 10, 1));
    button(true, SDL_BUTTON_MIDDLE, 110, 70);
    EXPECT_EQ(std::get<2>(calls.mouse.back()), 5);
    button(true, SDL_BUTTON_X1, 110, 70);  // buttons 4 and 5 are ignored
    EXPECT_EQ(calls.mouse.size(), 2u);
    button(false, SDL_BUTTON_MIDDLE, 110, 70);
    // A release outside the picture is delivered with the position clamped.
    button(false, SDL_BUTTON_LEFT, 900, 500);
    EXPECT_EQ(calls.mouse.back(), std::make_tuple(319, 199, 0));
    // Capture lasts until no button is held, so a drag that leaves the picture still delivers its
    // release.
    EXPECT_EQ(present_detail::s_captured, 0);
    EXPECT_EQ(present_visual_pointer(&vx, &vy), 1);
    EXPECT_NEAR(vx, 320 - 0.001, 1e-9);
}

TEST_F(Routing, PointerFollowsAtTheGamesSpeed) {
    calls.percent = 50;
    motion(300, 250);  // picture (100, 100), taken directly
    // The window distance of 20 is halved by the 2x scale and again by the 50 %, so x goes from
    // 100 to 105.
    motion(320, 250);  // 10 picture pixels right at 50 %
    EXPECT_EQ(calls.mouse.back(), std::make_tuple(105, 100, 0));
}

TEST_F(Routing, OverlayGetsPointerAndWheelTheGameDoesNot) {
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = 1;
    w.wheel.mouseX = 10;
    w.wheel.mouseY = 20;
    route_input(w);  // no overlay: nothing
    EXPECT_TRUE(calls.overlay_pointer.empty());
    calls.overlay_open = 1;
    route_input(w);
    // A flipped wheel reports the opposite sign, so the same y = 1 now counts as the other
    // direction.
    w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    route_input(w);
    motion(5, 6);
    button(true, SDL_BUTTON_LEFT, 7, 8);
    button(true, SDL_BUTTON_RIGHT, 7, 8);
    button(false, SDL_BUTTON_LEFT, 7, 8);
    button(true, SDL_BUTTON_MIDDLE, 7, 8);
    // Kinds are 0 for motion, 1 and 2 for a left and a right press, 3 and 4 for the two wheel
    // directions. Positions are window pixels, not mapped into the picture; the left release and
    // the middle button are not reported.
    std::vector<std::tuple<int, int, int>> want = {
        {3, 10, 20}, {4, 10, 20}, {0, 5, 6}, {1, 7, 8}, {2, 7, 8}};
    EXPECT_EQ(calls.overlay_pointer, want);
    EXPECT_TRUE(calls.mouse.empty());
}

TEST_F(Routing, FocusLossReleasesKeysAndButtons) {
    key(true, SDL_SCANCODE_UP);
    button(true, SDL_BUTTON_RIGHT, 200, 100);
    calls.keys.clear();
    // Without focus the real releases may go to another window, so the routing has to make them
    // up; otherwise the key and the button would stay held in the game.
    window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(std::get<2>(calls.mouse.back()), 0);
    std::vector<std::pair<int, int>> want = {{0xE048, 0}};
    EXPECT_EQ(calls.keys, want);
    EXPECT_EQ(present_detail::s_captured, 0);
    EXPECT_EQ(present_detail::s_pointer.tracking, 0);
}

}  // namespace
