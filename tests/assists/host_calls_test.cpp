/*
 * Covers the table that maps guest addresses to host functions, the fallback to the sprite
 * resolver, and two session trackers for menus and movies. Distinct instantiations of one template
 * serve as host functions, so comparing pointers shows which registration answered. The table,
 * resolver and hook are process-wide, which is why the fixture clears them around each test. Guest
 * registers and memory are touched only inside run_guest.
 */
#include <gtest/gtest.h>

#include "assists/hooks/host_calls.h"
#include "support/guest_fixture.h"

namespace {
using guest_test::run_guest;

int hits[40];
template <int N>
void call() {
    ++hits[N];
}

// Registers one function per index, 16 bytes apart: index 2 goes to 0x7F000020. The fold over the
// comma operator keeps the registrations in index order, so index 32 comes last and is the one
// dropped.
template <int... I>
void register_many(std::integer_sequence<int, I...>) {
    (mb_host_call_register(0x7F000000 + 16 * I, &call<I>), ...);
}

struct HostCalls : testing::Test {
    void SetUp() override {
        mb_host_calls_clear();
        for (int& h : hits) h = 0;
    }
    void TearDown() override {
        mb_host_calls_clear();
        mb_sprite_resolver = nullptr;
        dos32_resolve_hook = nullptr;
    }
};

TEST_F(HostCalls, LaterRegistrationReplacesAndA33rdIsDropped) {
    mb_host_call_register(0x7F000000, &call<0>);
    mb_host_call_register(0x7F000000, &call<1>);
    EXPECT_EQ(mb_host_call_resolve(0x7F000000), &call<1>);
    mb_host_calls_clear();
    register_many(std::make_integer_sequence<int, 33>{});
    for (int i = 0; i < 32; ++i) EXPECT_NE(mb_host_call_resolve(0x7F000000 + 16 * i), nullptr) << i;
    EXPECT_EQ(mb_host_call_resolve(0x7F000000 + 16 * 32), nullptr);
}

TEST_F(HostCalls, TableAnswersBeforeTheSpriteResolver) {
    // Static, so the captureless lambda below can count calls and still convert to a plain
    // function pointer.
    static int sprite_asked;
    sprite_asked = 0;
    mb_sprite_resolver = [](u32) -> recomp_fn {
        ++sprite_asked;
        return &call<39>;
    };
    mb_host_call_register(0x4C07E0, &call<2>);
    EXPECT_EQ(mb_host_call_resolve(0x4C07E0), &call<2>);
    EXPECT_EQ(sprite_asked, 0);
    EXPECT_EQ(mb_host_call_resolve(0x00800000), &call<39>);
    EXPECT_EQ(sprite_asked, 1);
}

TEST_F(HostCalls, InstalledResolverServesIndirectGuestCalls) {
    static u32 configured[2];
    // Must be set before the install call, which passes its two arguments on to it.
    mb_sprite_configurer = [](u32 end, u32 size) {
        configured[0] = end;
        configured[1] = size;
    };
    mb_host_call_register(0x7F000010, [] {
        ++hits[3];
        g_esp += 4;  // a host call pops its own return address
    });
    mb_host_calls_install(0x6A5D30, 0x10000000);
    EXPECT_EQ(configured[0], 0x6A5D30u);
    EXPECT_EQ(configured[1], 0x10000000u);
    run_guest([] {
        const u32 esp = g_esp;
        recomp_icall(0x7F000010);
        EXPECT_EQ(hits[3], 1);
        EXPECT_EQ(g_esp, esp);
    });
    mb_sprite_configurer = nullptr;
}

TEST(MenuCounter, NestedMenuRunsKeepItOpenUntilTheOuterEnds) {
    static int inner_open, after_inner;
    mb_menu_session([] {
        // Two sessions are open here. Ending the inner one must leave the menu reported as open,
        // which a plain flag cleared on exit would get wrong.
        mb_menu_session([] { inner_open = mb_game_menu_open(); });
        after_inner = mb_game_menu_open();
    });
    EXPECT_EQ(inner_open, 1);
    EXPECT_EQ(after_inner, 1);
    EXPECT_EQ(mb_game_menu_open(), 0);
}

TEST(MovieClock, SerialsFramesAndFailedFirstStep) {
    run_guest([] {
        // Serials keep counting across movie runs, so the test compares with the starting value
        // instead of assuming zero.
        const u32 before = mb_movie_clock().serial;
        static mb_movie_clock_t during_fail, during_ok;
        mb_movie_run([] {
            g_eax = 1;  // the first frame step fails
            mb_movie_frame();
            during_fail = mb_movie_clock();
        });
        EXPECT_EQ(during_fail.running, 1u);
        EXPECT_EQ(during_fail.frame, 0u);
        EXPECT_EQ(during_fail.serial, before + 1);
        mb_movie_clock_t after = mb_movie_clock();
        EXPECT_EQ(after.running, 0u);
        EXPECT_EQ(after.serial, before + 1);

        mb_movie_run([] {
            // The frame number is read from this guest word after a successful step, so the 17
            // written here comes back in the clock.
            wr32(0x69D848, 17);
            g_eax = 0;
            mb_movie_frame();
            during_ok = mb_movie_clock();
        });
        EXPECT_EQ(during_ok.frame, 17u);
        after = mb_movie_clock();
        EXPECT_EQ(after.running, 0u);
        EXPECT_EQ(after.serial, before + 2);
        EXPECT_EQ(after.frame, 0u);
    });
}

}  // namespace
