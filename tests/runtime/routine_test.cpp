// The guest-code mechanism: typed routines, their generated translated forms, hooks, typed
// globals and records.
#include <gtest/gtest.h>

#include "support/guest_fixture.h"
#include "runtime/guest/memory_view.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_call.h"

namespace {
using guest_test::run_guest;
using namespace mb::guest;

constexpr u32 kScaleVa = 0x07000300;
constexpr u32 kScaleAliasVa = 0x07000308;
constexpr u32 kSumVa = 0x07000310;
constexpr u32 kSumCalleeVa = 0x07000320;
constexpr u32 kHookedVa = 0x07000330;
constexpr u32 kRecordVa = 0x07000340;
constexpr u32 kSiteVa = 0x07000350;

// Five arguments: four in registers, the fifth on the stack (removed by the routine).
i32 scale(i32 a, u16 b, i8 c, u32 d, i32 e) {
    FuncScope f(kScaleVa);
    g_ebx = 0xBAD;  // clobbers a preserved register
    return a * b + c + static_cast<i32>(d) - e;
}
MB_GUEST_ROUTINE(kScaleVa, scale, Watcom);
MB_GUEST_ALIAS(kScaleAliasVa, scale, Watcom);

// All on the stack, removed by the caller.
u32 sum3(u32 a, u32 b, u32 c) { return a + b + c; }
MB_GUEST_ROUTINE(kSumVa, sum3, StackCaller);
MB_GUEST_ROUTINE(kSumCalleeVa, sum3, StackCallee);

// A hooked routine: the hook sees its arguments and may change the result.
i32 damage_body(i32 amount, i32 target) { return amount * 2 + target; }
MB_GUEST_HOOKED(kHookedVa, damage, damage_body, Watcom)
i32 damage(i32 amount, i32 target) { return damage_through(amount, target); }

int hook_calls;
void damage_hook(recomp_fn unhooked) {
    ++hook_calls;
    g_eax *= 10;  // first argument, in EAX
    unhooked();
    g_eax += 1;
}

#pragma pack(push, 1)
struct Party {
    u16 hp;
    u8 flags;
    u32 gold;
    char name[5];
};
#pragma pack(pop)
MB_RECORD_SIZE(Party, 12);
MB_FIELD_AT(Party, gold, 3);
MB_FIELD_AT(Party, name, 7);

struct Pair {
    u32 lo, hi;
};
// A record passed by value on the stack, a record returned through ESI.
Pair swap_pair(Pair p) { return {p.hi, p.lo}; }
MB_GUEST_ROUTINE(kRecordVa, swap_pair, Watcom);

InlineSite door_site{kSiteVa};
u32 site_body(u32 ax) {
    g_eax = ax;
    door_site();
    return g_eax;
}

constexpr Global<u16> kCounter{0x00600000};
constexpr GlobalArray<u32, 4> kTable{0x00600010};

TEST(GuestRoutine, SameResultDirectlyThroughDispatchDosCallAndAHandlerTable) {
    run_guest([] {
        const i32 direct = scale(3, 4, -1, 10, 2);
        EXPECT_EQ(direct, 19);

        // through the dispatch table, as an indirect call of translated code
        const u32 esp = g_esp;
        guest_push32(2);  // stack argument
        g_eax = 3, g_edx = 4, g_ebx = 0xFF, g_ecx = 10;
        g_esi = 0x5E5E;
        recomp_icall(kScaleVa);
        EXPECT_EQ(static_cast<i32>(g_eax), direct);
        EXPECT_EQ(g_esp, esp);            // return address and stack argument removed
        EXPECT_EQ(g_ebx, 0xFFu);          // preserved despite the body's clobber
        EXPECT_EQ(g_esi, 0x5E5Eu);

        // through a handler address stored in guest memory
        wr32(0x00600100, kScaleAliasVa);
        guest_push32(2);
        g_eax = 3, g_edx = 4, g_ebx = 0xFF, g_ecx = 10;
        recomp_icall(rd32(0x00600100));
        EXPECT_EQ(static_cast<i32>(g_eax), direct);
        EXPECT_EQ(g_esp, esp);

        // through dos32_call: everything on the stack, so use the stack-convention form
        const u32 args[] = {5, 6, 7};
        EXPECT_EQ(dos32_call(kSumVa, 3, args), sum3(5, 6, 7));
        EXPECT_EQ(g_esp, esp);
    });
}

TEST(GuestRoutine, StackArgumentsAreRemovedByWhomTheConventionSays) {
    run_guest([] {
        const u32 esp = g_esp;
        for (u32 v : {3u, 2u, 1u}) guest_push32(v);
        recomp_icall(kSumVa);
        EXPECT_EQ(g_eax, 6u);
        EXPECT_EQ(g_esp, esp - 12);  // caller removes
        g_esp = esp;

        for (u32 v : {3u, 2u, 1u}) guest_push32(v);
        recomp_icall(kSumCalleeVa);
        EXPECT_EQ(g_eax, 6u);
        EXPECT_EQ(g_esp, esp);  // routine removed them
    });
}

TEST(GuestRoutine, HookedRoutineReachesItsHookFromDirectAndIndirectCallers) {
    run_guest([] {
        EXPECT_EQ(damage(3, 1), 7);  // no hook installed: the routine runs as is
        hook_calls = 0;
        ASSERT_TRUE(install_hook(kHookedVa, damage_hook));
        EXPECT_EQ(damage(3, 1), 62);  // (3*10)*2 + 1, then + 1
        const u32 esp = g_esp;
        g_eax = 3, g_edx = 1;
        recomp_icall(kHookedVa);
        EXPECT_EQ(g_eax, 62u);
        EXPECT_EQ(g_esp, esp);
        EXPECT_EQ(hook_calls, 2);
        EXPECT_FALSE(install_hook(0x07000334, damage_hook));
        clear_hooks();
        EXPECT_EQ(damage(3, 1), 7);
    });
}

TEST(GuestRoutine, InlineSitesCallTheirHook) {
    run_guest([] {
        EXPECT_EQ(site_body(0), 0u);
        ASSERT_TRUE(install_inline_hook(kSiteVa, [] { g_eax = 1; }));
        EXPECT_EQ(site_body(0), 1u);
        EXPECT_FALSE(install_inline_hook(kSiteVa + 1, [] {}));
        clear_hooks();
        EXPECT_EQ(site_body(0), 0u);
    });
}

TEST(GuestRoutine, RecordsByValueAndResultsThroughEsi) {
    run_guest([] {
        const u32 esp = g_esp;
        guest_push32(0x22222222);  // hi
        guest_push32(0x11111111);  // lo: lowest address
        g_esi = 0x00600200;
        recomp_icall(kRecordVa);
        EXPECT_EQ(g_eax, 0x00600200u);
        EXPECT_EQ(rd32(0x00600200), 0x22222222u);
        EXPECT_EQ(rd32(0x00600204), 0x11111111u);
        EXPECT_EQ(g_esp, esp);
    });
}

TEST(GuestViews, GlobalsAndRecordsLiveInGuestMemory) {
    run_guest([] {
        kCounter = 0xFFFF;
        kCounter += 1;  // wraps as the guest's 16-bit arithmetic does
        EXPECT_EQ(kCounter.get(), 0);
        EXPECT_EQ(rd16(0x00600000), 0);
        kTable[3] = 99;
        EXPECT_EQ(rd32(0x0060001C), 99u);

        GuestPtr<Party> p(0x00600031);  // unaligned on purpose
        p->hp = 120;
        p->gold = 0xA0B0C0D0;
        std::memcpy(p->name, "Ayla", 5);
        EXPECT_EQ(rd16(0x00600031), 120);
        EXPECT_EQ(rd32(0x00600034), 0xA0B0C0D0u);
        EXPECT_STREQ(reinterpret_cast<const char*>(dos32_mem(0x00600038)), "Ayla");

        GuestPtr<u16> words(0x00600040);
        words[2] = 7;
        EXPECT_EQ(rd16(0x00600044), 7);
        EXPECT_EQ((words + 2).addr(), 0x00600044u);
    });
}

}  // namespace
