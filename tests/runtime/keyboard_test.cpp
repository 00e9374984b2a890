/*
 * Checks the path of a scancode from the host into the guest. dos32_key() queues codes, and a poll
 * step either hands them to the guest's keyboard handler, which reads port 0x60, or translates
 * them into key words in the BIOS buffer, which INT 16h reads. The tests cover the limits of both
 * queues, the shift state, and the clearing of all of it when a new run starts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pc_fixture.h"
#include "runtime/bios_keyboard.h"
#include "runtime/dispatch.h"
#include "runtime/flags.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_time.h"
#include "runtime/input.h"
#include "support/guest_fixture.h"

namespace {
using guest_test::run_guest;
using pc_test::call_int;

constexpr u32 kKeyHandler = 0x07000500;
constexpr u32 kChainingHandler = 0x07000510;
// Filled by the guest handlers in order of arrival. It is global because handlers take no
// arguments, and SetUp() empties it.
std::vector<u8> seen;
u8 isr_in_handler;

// A guest keyboard handler: takes the code from the data port.
void key_handler() {
    seen.push_back(recomp_in8(0x60));
    isr_in_handler = pic_isr[0];
}
MB_GUEST_RAW(kKeyHandler, key_handler);

// A guest handler that chains to the vector it found before installing itself.
void chaining_handler() {
    seen.push_back(recomp_in8(0x60));
    // Default vectors have entry points 16 bytes apart, so this one is vector 9. The port has been
    // read by now, and the default handler must still find the same code.
    recomp_icall(kHostVectorBase + 16 * 9);
}
MB_GUEST_RAW(kChainingHandler, chaining_handler);

struct KeyboardTest : testing::Test {
    void SetUp() override { seen.clear(); }
};

TEST_F(KeyboardTest, ExtendedKeysArriveWithTheirPrefix) {
    run_guest([] {
        pmvec[9].off = kKeyHandler;
        // The high byte is the prefix and travels as a code of its own. A release sets bit 7 of
        // the low byte, turning 0x48 into 0xC8.
        dos32_key(0xE048, 1);
        dos32_key(0xE048, 0);
        dos32_key(0x1E, 1);
        dos32_poll();
        EXPECT_EQ(seen, (std::vector<u8>{0xE0, 0x48, 0xE0, 0xC8, 0x1E}));
        EXPECT_EQ(isr_in_handler & 0x02, 0x02);  // delivered as IRQ1
        EXPECT_EQ(pic_isr[0], 0);
        // This handler does not chain to the default one, so no key word is stored.
        EXPECT_TRUE(bios_kb_empty());
    });
}

TEST_F(KeyboardTest, APollStepHandsOverAtMost64Codes) {
    run_guest([] {
        pmvec[9].off = kKeyHandler;
        for (int i = 0; i < 70; ++i) dos32_key(static_cast<unsigned>(i & 0x7F), 1);
        dos32_poll();
        EXPECT_EQ(seen.size(), 64u);
        dos32_poll();
        ASSERT_EQ(seen.size(), 70u);
        EXPECT_EQ(seen[69], 69);
    });
}

// More than 256 codes left undrained: the oldest go, the guest sees the newest once, in order.
TEST_F(KeyboardTest, AFullRingDropsItsOldestCodes) {
    run_guest([] {
        pmvec[9].off = kKeyHandler;
        for (int i = 0; i < 300; ++i) dos32_key(static_cast<unsigned>(i % 100), 1);
        // Five polls can hand over 5 * 64 = 320 codes, more than the ring holds, so it is surely
        // drained.
        for (int i = 0; i < 5; ++i) dos32_poll();
        ASSERT_EQ(seen.size(), 256u);
        // Of 300 codes the first 300 - 256 = 44 are lost, so the sequence starts at 44 and wraps
        // to 0 at index 56.
        for (int i = 0; i < 256; ++i) ASSERT_EQ(seen[i], (i + 44) % 100) << i;
    });
}

TEST_F(KeyboardTest, KeysGoToTheBiosBufferWhenTheGuestCannotTakeThem) {
    run_guest([] {
        dos32_key(0x1E, 1);  // no guest handler
        dos32_poll();
        pmvec[9].off = kKeyHandler;
        g_if = 0;  // a handler, but interrupts disabled
        dos32_key(0xE048, 1);
        dos32_poll();
        g_if = 1;
        EXPECT_TRUE(seen.empty());
        // The scancode is in the high byte and the ASCII code in the low byte: 0x1E with 0x61,
        // 'a'.
        EXPECT_EQ(call_int(0x16, 0x0000).eax & 0xFFFF, 0x1E61u);
        EXPECT_EQ(call_int(0x16, 0x0000).eax & 0xFFFF, 0x4800u);  // extended: ASCII 0
        // The port keeps the last code even though no guest handler read it.
        EXPECT_EQ(dos32_port60_last(), 0x48);
    });
}

TEST_F(KeyboardTest, AHandlerChainingToTheDefaultVectorFillsTheBiosBuffer) {
    run_guest([] {
        pmvec[9].off = kChainingHandler;
        dos32_key(0x30, 1);
        dos32_poll();
        EXPECT_EQ(seen, (std::vector<u8>{0x30}));
        EXPECT_EQ(bios_kb_pop(), 0x3062);
    });
}

TEST_F(KeyboardTest, ShiftStates) {
    run_guest([] {
        struct Step {
            u8 code;
            u8 flags;  // shift byte afterwards
            u16 key;   // key word stored, 0 for none
        };
        // The steps share one shift state, so their order matters. Bit 0 is right shift, bit 1
        // left shift, bit 2 Ctrl and bit 3 Alt, and releasing either shift key clears both shift
        // bits. Ctrl does not change the stored word: 0x1E still gives 0x1E61.
        const Step steps[] = {
            {0x2A, 0x02, 0},      {0x36, 0x03, 0},      {0xB6, 0x00, 0},  // both cleared
            {0x1E, 0x00, 0x1E61}, {0x36, 0x01, 0},      {0x1E, 0x01, 0x1E41},
            {0x02, 0x01, 0x0221}, {0xAA, 0x00, 0},      {0x1D, 0x04, 0},
            {0x1E, 0x04, 0x1E61}, {0x38, 0x0C, 0},      {0x9D, 0x08, 0},
            {0xB8, 0x00, 0},      {0x39, 0x00, 0x3920}, {0x3B, 0x00, 0x3B00},  // F1
            {0x9E, 0x00, 0},
        };
        for (const Step& s : steps) {
            bios_key(s.code);
            EXPECT_EQ(shift_flags, s.flags) << std::hex << int(s.code);
            // The state is also mirrored in guest memory, where a program may read it without a
            // call.
            EXPECT_EQ(rd8(kShiftFlagsAddress), s.flags);
            // Popping an empty buffer gives 0, so a key of 0 in the table means that nothing was
            // stored.
            EXPECT_EQ(bios_kb_pop(), s.key) << std::hex << int(s.code);
        }
    });
}

TEST_F(KeyboardTest, BiosBufferHoldsAtMost63Keys) {
    run_guest([] {
        EXPECT_NE(call_int(0x16, 0x0100).eflags & 0x40, 0u);  // empty: ZF set
        for (int i = 0; i < 70; ++i) bios_key(0x10 + i % 12);
        const dos32_regs peek = call_int(0x16, 0x12340100);
        EXPECT_EQ(peek.eflags & 0x40, 0u);
        // The first key pressed is still in front after 70 presses, so a full buffer refuses new
        // keys and does not push out old ones.
        EXPECT_EQ(peek.eax, 0x12341071u);  // 'q', left in the buffer, upper half kept
        int keys = 0;
        while (!bios_kb_empty()) keys += bios_kb_pop() != 0;
        EXPECT_EQ(keys, 63);
        shift_flags = 0x0A;
        // Function 0x12 replaces just the low byte with the shift state, 0x77 becoming 0x0A.
        EXPECT_EQ(call_int(0x16, 0xABCD1277).eax, 0xABCD120Au);
    });
}

int polls_until_key;
TEST_F(KeyboardTest, ReadKeyWaitsThroughPollStepsUntilAKeyArrives) {
    dos32_on_poll = [] {
        // The counter passes zero once, so a single key is sent. Later polls take it below zero,
        // hence the loose check afterwards.
        if (--polls_until_key == 0) dos32_key(0x2C, 1);
    };
    run_guest([] {
        polls_until_key = 3;
        // from translated code: the flags come back as a stored flags word
        g_eax = 0x1000;
        recomp_int(0x16);
        EXPECT_EQ(g_eax & 0xFFFF, 0x2C7Au);
        EXPECT_LE(polls_until_key, 0);
        EXPECT_EQ(g_flag_k, kFlagStored);
    });
    // This fixture has no TearDown(), so the hook must be removed here or later tests would call
    // it.
    dos32_on_poll = nullptr;
}

TEST_F(KeyboardTest, UnlistedFunctionsAreReportedOnce) {
    run_guest([] {
        g_cur_func = 0x00402000;
        testing::internal::CaptureStderr();
        const dos32_regs r = call_int(0x16, 0x0555, 1, 2, 3);
        // The second call has the same key as the first and stays silent. Function 3 is accepted
        // without a message, so one line is expected in all.
        call_int(0x16, 0x0555);
        call_int(0x16, 0x0300);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "dos32: unhandled int 16h 0x5 0 (from 0x00402000)\n");
        EXPECT_EQ(r.eax, 0x0555u);
        EXPECT_EQ(r.ebx, 1u);
    });
}

TEST_F(KeyboardTest, ANewRunStartsWithEmptyQueues) {
    run_guest([] {
        bios_key(0x1E);
        // Left in the queue without a poll, so the next run has to discard it itself.
        dos32_key(0x1F, 1);
        shift_flags = 3;
    });
    run_guest([] {
        EXPECT_TRUE(bios_kb_empty());
        EXPECT_FALSE(dos32_scancodes_waiting());
        EXPECT_EQ(dos32_port60_last(), 0);
        EXPECT_EQ(shift_flags, 0);
    });
}

}  // namespace
