/*
 * Checks that the guest address windows can be read and written up to their last bytes, that the
 * addresses behind them fault, and that loading a selector caches the base of its descriptor. The
 * faulting accesses run in child processes because a guest fault ends the process.
 */
#include <gtest/gtest.h>

#include "support/guest_fixture.h"
#include "runtime/cpu_state.h"
#include "runtime/guest_memory.h"

namespace {
using guest_test::run_guest;

TEST(GuestMemory, WindowsAreUsable) {
    run_guest([] {
        EXPECT_EQ(rd32(0x05000000), 0u);
        // The last word of the low window, which ends at 0x10000000.
        wr32(0x0FFFFFFC, 0x12345678);
        EXPECT_EQ(rd32(0x0FFFFFFC), 0x12345678u);
        wr32(kFrameBufferBase + kFrameBufferSize - 4, 7);
        EXPECT_EQ(rd32(kFrameBufferBase + kFrameBufferSize - 4), 7u);
        wr8(0xFFF0FFFF, 1);
        EXPECT_EQ(rd8(0xFFF0FFFF), 1);
    });
}

TEST(GuestMemoryDeathTest, AddressesOutsideTheWindowsFault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (u32 addr : {0x10000000u, 0xE0400000u, 0xFFF10000u}) {
        // The volatile access makes the read happen although its value is discarded.
        EXPECT_EXIT(run_guest([addr] { (void)*reinterpret_cast<volatile u8*>(dos32_mem(addr)); }),
                    testing::ExitedWithCode(3), "guest fault")
            << std::hex << addr;
    }
}

TEST(Segments, LoadingSelectorsCachesBases) {
    run_guest([] {
        const u32 cs_base = g_cs_base;
        // CS and SS do not take the new selector: they keep their flat values, and the code base
        // stays as it was.
        recomp_set_seg(kSegCS, 0x0024);
        recomp_set_seg(kSegSS, 0x0024);
        EXPECT_EQ(g_seg_cs, kFlatCodeSelector);
        EXPECT_EQ(g_seg_ss, kFlatDataSelector);
        EXPECT_EQ(g_cs_base, cs_base);

        // privilege and table bits are ignored: 0x27 names the program segment prefix entry
        recomp_set_seg(kSegES, 0x0027);
        // The register keeps the full value 0x27, while the lookup uses the index 0x27 >> 3 = 4,
        // the same entry as 0x24.
        EXPECT_EQ(g_seg_es, 0x0027);
        EXPECT_EQ(g_es_base, 0x100u);

        recomp_set_seg(kSegFS, 0x0040);
        EXPECT_EQ(g_fs_base, 0x400u);
        recomp_set_seg(kSegGS, 0x0178);
        EXPECT_EQ(g_gs_base, 0u);

        sel[1023].base = 0xABCD;
        // The index in 0xFFFF is 8191, yet the lookup must land on entry 1023 and not read far
        // behind it.
        EXPECT_EQ(recomp_sel_base(0xFFFF), 0xABCDu);
        // an absent entry still yields its (stale) base
        recomp_set_seg(kSegDS, 0xFFFF);
        EXPECT_EQ(g_ds_base, 0xABCDu);
    });
}

}  // namespace
