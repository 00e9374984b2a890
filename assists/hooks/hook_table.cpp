#include "assists/hooks/hook_table.h"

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
    {0x45D0DE, mb_menu_session},  // the game's menu loop
    {0x4AEFC0, mb_movie_run},     // the movie play loop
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
