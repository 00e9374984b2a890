// Host calls: guest addresses that the guest program calls indirectly and that resolve to
// native functions, plus the two small states several hooks share (menus up, movie clock).
#pragma once
#include <atomic>

#include "runtime/dispatch.h"

// Adds or replaces the host call at a guest address; a 33rd distinct address is ignored.
// Called during start-up only, before the game thread exists.
void mb_host_call_register(u32 guest_address, recomp_fn function);

// Gives the generated sprite code its range and installs the resolver as the runtime's resolve
// hook. Called once, after the guest image copy was patched.
void mb_host_calls_install(u32 image_end, u32 guest_size);

// The resolver: the host-call table first, then the generated sprite code.
recomp_fn mb_host_call_resolve(u32 guest_address);

// Forgets every registered host call (tests and a fresh start).
void mb_host_calls_clear();

// Resolver of the generated sprite code, set by its module; null while there is none.
extern recomp_fn (*mb_sprite_resolver)(u32 guest_address);
// Range set up by mb_host_calls_install for the sprite code.
extern void (*mb_sprite_configurer)(u32 image_end, u32 guest_size);

// Wrapper hook of the game's menu loop: counts the runs in progress around the callback.
void mb_menu_session(recomp_fn unhooked);
// 1 while a run of the game's menu loop is in progress.
int mb_game_menu_open();

// Wrapper hook of the movie play loop and inline hook after each stepped frame.
void mb_movie_run(recomp_fn unhooked);
void mb_movie_frame();

struct mb_movie_clock_t {
    u32 running;
    u32 serial;
    u32 frame;
};
mb_movie_clock_t mb_movie_clock();
