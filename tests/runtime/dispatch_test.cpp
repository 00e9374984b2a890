/*
 * Checks how guest addresses become host functions: first the search in a sorted table, then the
 * active table, the manual lookup of vectors and interrupt stubs, a resolve hook, and last the
 * indirect calls, jumps and returns built on them. Tests that need guest memory or registers run
 * their body inside run_guest. The active table, the hooks and g_cur_func are process-wide, so a
 * test that changes one puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/guest_fixture.h"
#include "runtime/dispatch.h"
#include "runtime/guest/routine_registry.h"

namespace {
using guest_test::run_guest;

int calls_a, calls_b;
void fn_a() { ++calls_a; }
void fn_b() { ++calls_b; }

// Addresses must ascend, because the table is searched by halving. The entry at 0x402000 has a key
// but no function, so finding the key must still count as a miss.
const recomp_dispatch_entry kTable[] = {
    {0x400000, fn_a}, {0x401000, fn_b}, {0x402000, nullptr}, {0x4C3D07, fn_b}};

TEST(Dispatch, BinarySearchFindsEdgesAndTreatsNullAsAbsent) {
    EXPECT_EQ(recomp_table_search(kTable, 4, 0x400000), fn_a);
    EXPECT_EQ(recomp_table_search(kTable, 4, 0x4C3D07), fn_b);
    EXPECT_EQ(recomp_table_search(kTable, 4, 0x4C3D08), nullptr);
    EXPECT_EQ(recomp_table_search(kTable, 4, 0x3FFFFF), nullptr);
    EXPECT_EQ(recomp_table_search(kTable, 4, 0x402000), nullptr);
    EXPECT_EQ(recomp_table_search(kTable, 0, 0x400000), nullptr);
    EXPECT_EQ(recomp_table_search(nullptr, 4, 0x400000), nullptr);
}

TEST(Dispatch, LookupInTheActiveTable) {
    recomp_select_dispatch(kTable, 4);
    EXPECT_EQ(recomp_lookup(0x400000), fn_a);
    EXPECT_EQ(recomp_lookup(0x401000), fn_b);
    EXPECT_EQ(recomp_lookup(0x4C3D07), fn_b);
    EXPECT_EQ(recomp_lookup(0x4C3D08), nullptr);
    EXPECT_EQ(recomp_lookup(0x400001), nullptr);
    EXPECT_EQ(recomp_lookup(0), nullptr);
    EXPECT_EQ(recomp_lookup(0x402000), nullptr);
    // A count of 0 with a real table hides every entry, while a null table selects a default one
    // that knows kEntry. Ending on null also leaves that default in place for later tests.
    recomp_select_dispatch(kTable, 0);
    EXPECT_EQ(recomp_lookup(0x400000), nullptr);
    recomp_select_dispatch(nullptr, 0);
    EXPECT_NE(recomp_lookup(guest_test::kEntry), nullptr);
}

TEST(Dispatch, BuildingTheTableSortsAndRefusesDuplicates) {
    std::vector<recomp_dispatch_entry> out;
    std::string error;
    // The function fn_a appears at two addresses and that is accepted: only a repeated address is
    // a duplicate.
    ASSERT_TRUE(mb::guest::build_dispatch_table(
        {{0x500, fn_b, "b"}, {0x100, fn_a, "a"}, {0x300, fn_a, "a2"}}, out, error));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].va, 0x100u);
    EXPECT_EQ(out[2].va, 0x500u);

    EXPECT_FALSE(mb::guest::build_dispatch_table({{0x100, fn_a, "first"}, {0x100, fn_b, "second"}},
                                                 out, error));
    EXPECT_NE(error.find("0x00000100"), std::string::npos);
    EXPECT_NE(error.find("first"), std::string::npos);
    EXPECT_NE(error.find("second"), std::string::npos);

    EXPECT_FALSE(mb::guest::build_dispatch_table({{0x100, nullptr, "empty"}}, out, error));
}

TEST(Dispatch, TheBuiltInTableIsSortedWithoutDuplicates) {
    const auto& table = mb::guest::builtin_dispatch_table();
    ASSERT_FALSE(table.empty());
    // Strictly less covers both order and uniqueness, as equal neighbours would fail.
    for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].va, table[i].va);
}

TEST(Dispatch, ManualLookupOfDefaultVectorsAndInterruptStubs) {
    run_guest([] {
        // Vectors lie 16 bytes apart: 0x90 / 16 = 9. One host function serves them all, and the
        // lookup leaves the number in hostvec_n, so it must be read before the next lookup.
        // 0xFFF01000 would be number 256, one past the last.
        EXPECT_EQ(recomp_lookup_manual(0xFFF00090), hostvec_default);
        EXPECT_EQ(hostvec_n, 9u);
        EXPECT_EQ(recomp_lookup_manual(0xFFF00000), hostvec_default);
        EXPECT_EQ(hostvec_n, 0u);
        EXPECT_EQ(recomp_lookup_manual(0xFFF01000), nullptr);

        const u8 stub[] = {0xCD, 0x21, 0xC3};
        for (u32 at : {0x5000u, 0x0800u}) std::memcpy(dos32_mem(at), stub, 3);
        EXPECT_EQ(recomp_lookup_manual(0x5000), int_stub);
        EXPECT_EQ(stub_n, 0x21u);
        EXPECT_EQ(recomp_lookup_manual(0x0800), nullptr);  // below 0x1000
    });
}

TEST(Dispatch, ResolveHookComesAfterTheRuntimesOwnTargets) {
    static int hooked;
    dos32_resolve_hook = [](u32 va) -> recomp_fn {
        return va == 0x7F000000 ? static_cast<recomp_fn>([] { ++hooked; }) : nullptr;
    };
    run_guest([] {
        EXPECT_NE(recomp_resolve(0x7F000000), nullptr);
        EXPECT_EQ(recomp_resolve(0xFFF00090), hostvec_default);
        EXPECT_EQ(recomp_resolve(0x7F000004), nullptr);
    });
    dos32_resolve_hook = nullptr;
}

TEST(Dispatch, IndirectTransfersFollowTheProtocol) {
    run_guest([] {
        const u32 before = g_icall_trace_idx;
        const u32 esp = g_esp;

        // a jump to the return marker that no table covers ends silently
        testing::internal::CaptureStderr();
        recomp_ijump(kReturnMarker);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(g_icall_trace_idx, before + 1);

        // an unresolved call is reported and the guest goes on; nothing is pushed
        g_cur_func = 0x401234;
        testing::internal::CaptureStderr();
        recomp_icall(0x00ABCDEF);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "ICALL: unresolved VA 0x00ABCDEF from 0x00401234\n");
        EXPECT_EQ(g_esp, esp);
        // The index names the next slot of a 128-entry ring. The jump to the marker took slot
        // `before`, so this call is in the one after it.
        EXPECT_EQ(g_icall_trace[(before + 1) & 127], 0x00ABCDEFu);
        EXPECT_EQ(g_icall_from[(before + 1) & 127], 0x401234u);

        // an unresolved jump writes the ITAIL line
        testing::internal::CaptureStderr();
        recomp_ijump(0x00ABCDEF);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "ITAIL: unresolved VA 0x00ABCDEF from 0x00401234\n");

        // a return through the marker never touches the ring
        const u32 idx = g_icall_trace_idx;
        guest_push32(kReturnMarker);
        recomp_ret();
        EXPECT_EQ(g_icall_trace_idx, idx);
        EXPECT_EQ(g_esp, esp);

        // a return to an address the guest pushed is an indirect transfer: recorded and resolved
        const u8 stub[] = {0xCD, 0x99, 0xC3};  // INT 99h; RET
        std::memcpy(dos32_mem(0x6000), stub, 3);
        // Two copies are needed: recomp_ret pops the first as its target, and the RET inside the
        // stub pops the second. ESP goes from esp-8 to esp-4 and back to esp.
        guest_push32(0x6000);
        guest_push32(0x6000);
        testing::internal::CaptureStderr();
        recomp_ret();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_icall_trace_idx, idx + 1);
        EXPECT_EQ(g_icall_trace[idx & 127], 0x6000u);
        EXPECT_EQ(g_esp, esp);  // the stub removed its own return address
        g_cur_func = 0;
    });
}

TEST(Dispatch, BackEdgesCallTheYieldHookEvery65536) {
    static int yields;
    auto* saved = recomp_yield_hook;
    recomp_yield_hook = [] { ++yields; };
    g_backedges = 0;
    yields = 0;
    // The hook runs on the 65536th call, which also brings the counter back to 0. Another 65535
    // calls stay one short of the next yield.
    for (int i = 0; i < 65536; ++i) recomp_backedge();
    EXPECT_EQ(yields, 1);
    EXPECT_EQ(g_backedges, 0u);
    for (int i = 0; i < 65535; ++i) recomp_backedge();
    EXPECT_EQ(yields, 1);
    recomp_yield_hook = saved;
}

}  // namespace
