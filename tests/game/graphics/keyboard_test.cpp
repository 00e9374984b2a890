// The keyboard driver driven through the runtime's keyboard: scan codes queued on the host side
// reach the installed interrupt handler at the poll step.
#include "game/graphics/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "drawing_fixture.h"
#include "runtime/guest_call.h"
#include "runtime/guest_time.h"
#include "runtime/input.h"
#include "runtime/ports.h"

namespace {
using namespace draw_test;

// Key events: scan code (E0xx for an extended key) and pressed.
struct Ev {
    unsigned key;
    int pressed;
};
// Only queues the press and the release; the driver sees them at the next dos32_poll.
void tap(unsigned key) {
    dos32_key(key, 1);
    dos32_key(key, 0);
}

// Reads until the ring is empty. A key without a character comes out as two codes, a 0 and then
// its scan code.
std::vector<int> drain() {
    std::vector<int> out;
    while (gfx::kbd_key_available()) out.push_back(gfx::kbd_get_key());
    return out;
}

// Runs body with the driver installed.
void with_driver(const std::function<void()>& body) {
    // A failed ASSERT inside body returns from body alone, so the driver is still removed
    // afterwards.
    ASSERT_EQ(run_drawing([&] {
                  gfx::kbd_init();
                  body();
                  gfx::kbd_restore();
              }),
              0);
}

constexpr unsigned kShiftL = 0x2A, kShiftR = 0x36, kCtrl = 0x1D, kAlt = 0x38, kCaps = 0x3A,
                   kNum = 0x45;

TEST(Keyboard, TranslationOfPressesIntoCodes) {
    struct Case {
        const char* name;
        std::vector<Ev> events;
        // The expected codes show some rules of the driver. Caps lock affects letters but not
        // digits, and shift does not undo it. Under shift F1 keeps 3Bh, while F8 and F9 move up by
        // 19h, from 42h to 5Bh and from 43h to 5Ch. Releasing one shift key ends shift even if the
        // other is still down.
        std::vector<int> codes;
    } cases[] = {
        {"plain letters and digits", {{0x1E, 1}, {0x1E, 0}, {0x02, 1}, {0x02, 0}}, {'a', '1'}},
        {"releases queue nothing", {{0x9E & 0x7F, 0}}, {}},
        {"modifiers and locks queue nothing",
         {{kShiftL, 1}, {kShiftL, 0}, {kCtrl, 1}, {kCtrl, 0}, {kAlt, 1}, {kAlt, 0}},
         {}},
        {"shift", {{kShiftL, 1}, {0x1E, 1}, {0x02, 1}, {0x28, 1}, {kShiftL, 0}}, {'A', '!', '"'}},
        {"caps lock", {{kCaps, 1}, {kCaps, 0}, {0x1E, 1}, {0x02, 1}}, {'A', '1'}},
        {"caps lock and shift",
         {{kCaps, 1}, {kCaps, 0}, {kShiftR, 1}, {0x1E, 1}, {0x02, 1}},
         {'A', '!'}},
        {"shift F1, F8, F9",
         {{kShiftL, 1}, {0x3B, 1}, {0x42, 1}, {0x43, 1}},
         {0, 0x3B, 0, 0x5B, 0, 0x5C}},
        {"ctrl F1", {{kCtrl, 1}, {0x3B, 1}}, {0, 0x3B}},
        {"up, plain and extended",
         {{0x48, 1}, {0x48, 0}, {0xE048, 1}, {0xE048, 0}},
         {0, 0x48, 0, 0x48}},
        {"num lock keypad", {{kNum, 1}, {kNum, 0}, {0x48, 1}, {0x53, 1}, {0x3F, 1}}, {'8', '.'}},
        {"insert", {{0x52, 1}, {0x52, 0}, {kNum, 1}, {0x52, 1}}, {'0'}},
        {"ctrl A queues nothing", {{kCtrl, 1}, {0x1E, 1}}, {}},
        {"both shifts, one released", {{kShiftL, 1}, {kShiftR, 1}, {kShiftR, 0}, {0x1E, 1}}, {'a'}},
        {"special characters",
         {{0x01, 1}, {0x1C, 1}, {0x0E, 1}, {0x0F, 1}, {0x39, 1}},
         {0x1B, 0x0D, 0x08, 0x09, 0x20}},
    };
    for (const Case& c : cases) {
        std::vector<int> got;
        // The driver is installed anew for each case: several cases leave shift or ctrl down or a
        // lock on, and the next one expects to start without them.
        with_driver([&] {
            for (const Ev& e : c.events) dos32_key(e.key, e.pressed);
            dos32_poll();
            // Read before with_driver removes the driver and the run ends.
            got = drain();
        });
        EXPECT_EQ(got, c.codes) << c.name;
    }
}

// A chord counts only with exactly its own modifiers: alt x is ignored when shift is down or caps
// lock is on.
TEST(Keyboard, QuitChords) {
    struct Case {
        const char* name;
        std::vector<Ev> events;
        u16 quit;
    } cases[] = {
        {"alt x", {{kAlt, 1}, {0x2D, 1}}, 1},
        {"alt q", {{kAlt, 1}, {0x10, 1}}, 1},
        {"ctrl c", {{kCtrl, 1}, {0x2E, 1}}, 1},
        {"ctrl alt del", {{kCtrl, 1}, {kAlt, 1}, {0x53, 1}}, 1},
        {"alt x with caps lock", {{kCaps, 1}, {kCaps, 0}, {kAlt, 1}, {0x2D, 1}}, 0},
        {"alt shift x", {{kShiftL, 1}, {kAlt, 1}, {0x2D, 1}}, 0},
        {"ctrl a", {{kCtrl, 1}, {0x1E, 1}}, 0},
    };
    for (const Case& c : cases) {
        // A value that is neither answer, so a case whose body did not run cannot pass.
        u16 quit = 9;
        std::vector<int> got;
        with_driver([&] {
            wr16(0x4E4FD8, 0);
            for (const Ev& e : c.events) dos32_key(e.key, e.pressed);
            dos32_poll();
            quit = gfx::kbd_quit_request();
            got = drain();
        });
        EXPECT_EQ(quit, c.quit) << c.name;
        // Holds for the refused chords too: a letter under alt or ctrl queues no code, whether or
        // not it asks to quit.
        EXPECT_TRUE(got.empty()) << c.name;
    }
}

TEST(Keyboard, RingKeepsOneSlotFreeAndQueuesExtendedKeysWhole) {
    with_driver([] {
        EXPECT_EQ(gfx::kbd_key_available(), 0);
        // Releases take no slot, so 32 taps try to store 32 codes.
        for (int i = 0; i < 32; ++i) tap(0x1E);
        dos32_poll();
        std::vector<int> got = drain();
        EXPECT_EQ(got.size(), 31u);  // the 32nd is dropped
        // 30 codes leave one of the 31 usable slots. F1 needs two, for the 0 and for 3Bh, and is
        // dropped whole; the d then takes the last slot, which makes 31 again.
        for (int i = 0; i < 30; ++i) tap(0x1F);
        tap(0x3B);  // F1 needs two slots: only one is left
        tap(0x20);  // a character still fits
        dos32_poll();
        got = drain();
        ASSERT_EQ(got.size(), 31u);
        EXPECT_EQ(got.back(), 'd');
        // A 0 here would be the first half of an extended key, and the reader would take the code
        // after it for a scan code.
        for (int code : got) EXPECT_NE(code, 0);
    });
}

TEST(Keyboard, HeldDirectionsAndShift) {
    with_driver([] {
        EXPECT_EQ(gfx::kbd_held_direction(), 0);
        EXPECT_EQ(gfx::kbd_shift_down(), 0);
        struct Step {
            std::vector<Ev> events;
            // The scan code of the matching arrow key, so W and Up both give 48h; 0 means no
            // direction is held.
            int direction;
        } steps[] = {
            {{{0x11, 1}}, 0x48},               // W
            {{{0x11, 0}, {0x1F, 1}}, 0x50},    // S
            {{{0x1F, 0}, {0xE04D, 1}}, 0x4D},  // grey Right
            {{{0x48, 1}, {0x50, 1}}, 0x48},    // Up is tested first
            {{{0x48, 0}, {0x50, 0}, {0xE04D, 0}}, 0},
            {{{kNum, 1}, {kNum, 0}, {0x48, 1}}, 0},  // a keypad key never counts as held
        };
        // Keys stay down from one step to the next. In the fourth step grey Right is still held
        // along with Up and Down, and Up wins over both.
        for (const Step& s : steps) {
            for (const Ev& e : s.events) dos32_key(e.key, e.pressed);
            dos32_poll();
            EXPECT_EQ(gfx::kbd_held_direction(), s.direction);
        }
        dos32_key(kShiftL, 1);
        dos32_poll();
        EXPECT_EQ(gfx::kbd_shift_down(), 1);
        drain();
    });
}

// Bytes written to the keyboard's data port, in order. It is global because the port hook is a
// plain function without captures.
std::vector<u8> g_port60;

TEST(Keyboard, LockTogglesRequestTheLightsOnce) {
    g_port60.clear();
    dos32_port_out = [](u32 port, u8 value) {
        // Only port 60h is claimed, by returning 1; for other ports the hook answers 0.
        if (port != 0x60) return 0;
        g_port60.push_back(value);
        return 1;
    };
    with_driver([] {
        EXPECT_EQ(gfx::kbd_led_request(), 0);
        tap(kNum);
        dos32_poll();
        // The interrupt only notes that the lights are out of date; the bytes go out later, from
        // kbd_leds_update.
        EXPECT_EQ(gfx::kbd_led_request(), 1);
        EXPECT_EQ(gfx::kbd_flags() & 0x20, 0x20);
        gfx::kbd_leds_update();
        EXPECT_EQ(gfx::kbd_led_request(), 0);
        // EDh is the keyboard's command to set the lights, 02h the mask for num lock, and F4h
        // switches scanning on again.
        EXPECT_EQ(g_port60, (std::vector<u8>{0xED, 0x02, 0xF4}));
        gfx::kbd_leds_update();  // no toggle since: nothing sent
        EXPECT_EQ(g_port60.size(), 3u);
        tap(kCaps);
        dos32_poll();
        gfx::kbd_leds_update();
        // The mask carries all the lights and not just the changed one: num lock 02h with caps
        // lock 04h gives 06h.
        EXPECT_EQ(g_port60, (std::vector<u8>{0xED, 0x02, 0xF4, 0xED, 0x06, 0xF4}));
        tap(kCaps);
        dos32_poll();
        EXPECT_EQ(gfx::kbd_flags() & 0x40, 0);
        // Switching a lock off asks for an update just as switching it on does.
        EXPECT_EQ(gfx::kbd_led_request(), 1);
    });
    // The hook is global and would go on taking port writes in later tests.
    dos32_port_out = nullptr;
}

TEST(Keyboard, RestoreGivesKeysBackToTheBios) {
    u32 during = 0, after = 0;
    ASSERT_EQ(run_drawing([&] {
                  // Interrupt 9 is the keyboard's. The vector found here must be the one in place
                  // after the restore.
                  const u32 before = pmvec[9].off;
                  gfx::kbd_init();
                  during = pmvec[9].off;
                  gfx::kbd_restore();
                  after = pmvec[9].off;
                  EXPECT_EQ(after, before);
              }),
              0);
    EXPECT_EQ(during, gfx::kKbdIsrVa);
}

TEST(Keyboard, AlternativeHookRecordsKeysAndPassesThemOn) {
    ASSERT_EQ(run_drawing([&] {
                  gfx::kbd_hook_install();
                  // A key not yet seen reads as 80h, a value with the release bit set and no scan
                  // code.
                  EXPECT_EQ(gfx::hook_key_state(0x1E), 0x80);
                  dos32_key(0x1E, 1);
                  dos32_poll();
                  EXPECT_EQ(gfx::hook_key_state(0x1E), 0x1E);
                  // The hook only records the state of keys; the driver's ring gets nothing from
                  // it.
                  EXPECT_EQ(gfx::kbd_key_available(), 0);
                  dos32_key(0x1E, 0);
                  dos32_poll();
                  // The release is stored as the raw code, 1Eh with the top bit set, so that bit
                  // tells an released key from a held one.
                  EXPECT_EQ(gfx::hook_key_state(0x1E), 0x9E);
                  gfx::kbd_hook_remove();
              }),
              0);
}

}  // namespace
