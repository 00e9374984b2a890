#include "assists/hooks/hook_table.h"

#include "assists/hooks/gfx_hooks.h"
#include "assists/hooks/host_calls.h"
#include "runtime/guest/routine.h"

namespace {
struct WrappedHook {
    u32 va;
    mb::guest::HookFn hook;
};
struct SiteHook {
    u32 site;
    mb::guest::InlineHookFn hook;
};

// Wrapped guest functions: the hook receives the unhooked translation.
const WrappedHook kWrapped[] = {
    {0x45D0DE, mb_menu_session},     // the game's menu loop
    {0x4AEFC0, mb_movie_run},        // the movie play loop
    {0x4005E0, gfx_present_screen},  // screen copy by double-word pairs
    {0x400610, gfx_present_screen},  // screen copy by words
    {0x400660, gfx_present_screen},  // screen copy by string move
    {0x418750, gfx_blit_build},      // the sprite drawer's table builder
    {0x418EA0, gfx_blit_prepare},    // the sprite drawer's set-up
    {0x419DB0, gfx_draw_sprite},     // the sprite draw
};

// Inline sites: the hook runs just before the guest instruction at the site.
const SiteHook kSites[] = {
    {0x4AEFEF, mb_movie_frame},  // after each stepped movie frame
};
}  // namespace

int mb_hooks_install() {
    int connected = 0;
    for (const WrappedHook& h : kWrapped) connected += mb::guest::install_hook(h.va, h.hook);
    for (const SiteHook& s : kSites) connected += mb::guest::install_inline_hook(s.site, s.hook);
    return connected;
}
