#include <gtest/gtest.h>

#include "runtime/flags.h"

namespace {

struct CondCase {
    u32 kind, a, b, cc, expected;
};

TEST(Flags, ConditionCodesAfterOperations) {
    const CondCase cases[] = {
        // 1 - 2: borrow, not zero, less, negative
        {1, 1, 2, kCondB, 1}, {1, 1, 2, kCondNE, 1}, {1, 1, 2, kCondL, 1},
        {1, 1, 2, kCondS, 1}, {1, 1, 2, kCondA, 0}, {1, 1, 2, kCondE, 0},
        {1, 1, 2, kCondG, 0},
        // 8-bit compare 0x80 with 1: overflow set
        {0x1801, 0x80u << 24, 0x01u << 24, kCondGE, 0},
        {0x1801, 0x80u << 24, 0x01u << 24, kCondG, 0},
        {0x1801, 0x80u << 24, 0x01u << 24, kCondB, 0},
        // stored flags 0x841: zero, carry, overflow
        {8, 0x0841, 0, kCondE, 1}, {8, 0x0841, 0, kCondB, 1}, {8, 0x0841, 0, kCondBE, 1},
        {8, 0x0841, 0, kCondGE, 0},
        // logic: never carry
        {3, 0xF0, 0x0F, kCondE, 1}, {3, 0xF0, 0x0F, kCondB, 0}, {3, 0x80000000, ~0u, kCondS, 1},
        // equal compare
        {1, 5, 5, kCondE, 1}, {1, 5, 5, kCondAE, 1}, {1, 5, 5, kCondLE, 1}, {1, 5, 5, kCondBE, 1},
        // unsigned above, signed less: 0xFFFFFFFF vs 1
        {1, 0xFFFFFFFF, 1, kCondA, 1}, {1, 0xFFFFFFFF, 1, kCondL, 1}, {1, 0xFFFFFFFF, 1, kCondNS, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recomp_cond(c.kind, c.a, c.b, c.cc), c.expected)
            << "kind " << std::hex << c.kind << " a " << c.a << " b " << c.b << " cc " << c.cc;
    }
}

TEST(Flags, IncrementAndDecrementKeepTheRecordedCarry) {
    // INC of 0xFFFFFFFF: the recorded carry (0) decides B, the zero flag is the result's
    EXPECT_EQ(recomp_cond_cf(6, 0xFFFFFFFF, 1, kCondB, 0), 0u);
    EXPECT_EQ(recomp_cond_cf(6, 0xFFFFFFFF, 1, kCondE, 0), 1u);
    // without the record's carry the addition's own carry counts
    EXPECT_EQ(recomp_cond(6, 0xFFFFFFFF, 1, kCondB), 1u);
    // DEC of 1 with carry kept set
    EXPECT_EQ(recomp_cond_cf(7, 1, 1, kCondBE, 1), 1u);
    EXPECT_EQ(recomp_cond_cf(7, 1, 1, kCondAE, 1), 0u);
    // other kinds ignore cf
    EXPECT_EQ(recomp_cond_cf(1, 1, 2, kCondB, 0), 1u);
}

TEST(Flags, MaterialisedEflags) {
    EXPECT_EQ(recomp_eflags(3, 0, 0, 0), 0x246u);
    EXPECT_EQ(recomp_eflags(8, 0xFFFFFFFF, 0, 0), 0x240AD7u);
    EXPECT_EQ(recomp_eflags(0x1802, 0x7Fu << 24, 0x01u << 24, 0), 0xA92u);
    // 16-bit 0x0001 - 0x0002: borrow, sign, auxiliary; parity of 0xFF is even
    EXPECT_EQ(recomp_eflags(0x1001, 1u << 16, 2u << 16, 0), 0x297u);
    // decrement keeps the recorded carry in the word
    EXPECT_EQ(recomp_eflags(7, 1, 1, 1) & 1u, 1u);
    EXPECT_EQ(recomp_eflags(6, 0xFFFFFFFF, 1, 0) & 1u, 0u);
}

}  // namespace
