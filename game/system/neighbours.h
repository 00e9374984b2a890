// Routines of other guest modules that the system services call: start-up and shutdown, the 2D
// layer's keyboard queue, BIOS text helpers and interval timers, the memory cache, saved-game
// file helpers, speech-module file prompts, items, the maze, view refresh and combat. They are
// reached through the runtime's resolver at their guest addresses, so that this module calls
// whatever the program registers there.
#pragma once
#include <cstdio>

#include "game/crt/strings.h"
#include "runtime/guest/routine.h"
#include "runtime/run.h"

namespace sys::ext {

using crt::gstr;

// Guest addresses the routines are registered at; the last group has no address of its own in
// the guest program and takes one from the block set aside for them.
enum : u32 {
    kGameExit = 0x4262F2,
    kVideoModeRestore = 0x499AD0,
    kStorageFree = 0x499A60,
    kKbdGetKey = 0x43C478,
    kFileOpenRetry = 0x430A9D,
    kFileReadRetry = 0x430AF8,
    kFileWriteRetry = 0x430BAF,
    kSpriteRender = 0x419DB0,
    kSpriteImage = 0x416500,
    kSpriteDrawWhole = 0x45C851,
    kCursorGetHotPoint = 0x469458,
    kMakeSpriter = 0x469B72,
    kItemImageLoad = 0x46DFB0,
    kItemTypeFieldGet = 0x46EE34,
    kMazeCellSideGet = 0x42C2F4,
    kViewRefresh = 0x49CD48,
    kPartyMemberAttackRating = 0x41521A,
    kTextScreenClear = 0x7E180000,
    kBiosCursorSet = 0x7E180010,
    kTextModeSet = 0x7E180020,
    kIntervalTimerStart = 0x7E180030,
    kDosMemAlloc = 0x7E180040,
    kDosMemFree = 0x7E180050,
    kFileCacheCloseAll = 0x7E180060,
    kFileCopyRemaining = 0x7E180070,
    kFileListCopy = 0x7E180080,
};

namespace detail {
template <typename R, typename... A>
R unbound(A...) {
    std::abort();
}
}  // namespace detail

// Calls the routine registered at va with convention C.
template <typename C, typename R, typename... A>
R call_at(u32 va, A... args) {
    const recomp_fn fn = recomp_resolve(va);
    if (!fn) {
        std::fprintf(stderr, "system: no routine at 0x%08X (called from 0x%08X)\n", va, g_cur_func);
        dos32_terminate(255);
    }
    return mb::guest::Routine<&detail::unbound<R, A...>, C>::call_through(fn, args...);
}

using mb::guest::Watcom;

[[noreturn]] inline void game_exit(i32 code) {
    call_at<Watcom, void>(kGameExit, code);
    dos32_terminate(code);
}
inline void video_mode_restore(i16 mode, i16 force) {
    call_at<Watcom, void>(kVideoModeRestore, mode, force);
}
inline u32 dos_mem_alloc(u32 size, u32 selector_at) {
    return call_at<Watcom, u32>(kDosMemAlloc, size, selector_at);
}
inline u32 dos_mem_free(u32 selector) {
    return call_at<Watcom, u32>(kDosMemFree, selector);
}
inline void storage_free(u32 handle) {
    call_at<Watcom, void>(kStorageFree, handle);
}
inline i32 kbd_get_key() {
    return call_at<Watcom, i32>(kKbdGetKey);
}
inline void text_screen_clear() {
    call_at<Watcom, void>(kTextScreenClear);
}
inline void bios_cursor_set(i32 column, i32 row) {
    call_at<Watcom, void>(kBiosCursorSet, column, row);
}
inline void text_mode_set() {
    call_at<Watcom, void>(kTextModeSet);
}
inline void interval_timer_start(i32 slot, u32 period_us, i32 mode) {
    call_at<Watcom, void>(kIntervalTimerStart, slot, period_us, mode);
}
inline void file_cache_close_all() {
    call_at<Watcom, void>(kFileCacheCloseAll);
}
inline void file_copy_remaining(u32 destination, u32 source) {
    call_at<Watcom, void>(kFileCopyRemaining, destination, source);
}
inline u32 file_list_copy(gstr path) {
    return call_at<Watcom, u32>(kFileListCopy, path);
}
inline u32 file_open_retry(gstr name, gstr mode) {
    return call_at<Watcom, u32>(kFileOpenRetry, name, mode);
}
inline u32 file_read_retry(u32 buffer, u32 size, u32 count, u32 stream) {
    return call_at<Watcom, u32>(kFileReadRetry, buffer, size, count, stream);
}

}  // namespace sys::ext
