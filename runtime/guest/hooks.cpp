/*
 * Maps guest addresses to hook slots and inline sites, which enter themselves on construction, so
 * that hooks can be installed, queried or cleared by address. The maps hold raw pointers, so a
 * registered object must outlive every later lookup.
 */
#include <map>
#include <vector>

#include "runtime/guest/routine.h"

namespace mb::guest {
namespace {
std::map<u32, HookSlot*>& hook_slots() {
    static std::map<u32, HookSlot*> slots;
    return slots;
}
std::multimap<u32, InlineSite*>& inline_sites() {
    static std::multimap<u32, InlineSite*> sites;
    return sites;
}
}  // namespace

// A later slot with the same address takes over the map entry.
HookSlot::HookSlot(u32 va) : va_(va) { hook_slots()[va] = this; }

bool install_hook(u32 va, HookFn hook) {
    auto it = hook_slots().find(va);
    if (it == hook_slots().end()) return false;
    it->second->set(hook);
    return true;
}

HookFn installed_hook(u32 va) {
    auto it = hook_slots().find(va);
    return it == hook_slots().end() ? nullptr : it->second->get();
}

InlineSite::InlineSite(u32 site) : site_(site) { inline_sites().emplace(site, this); }

bool install_inline_hook(u32 site, InlineHookFn hook) {
    auto [first, last] = inline_sites().equal_range(site);
    if (first == last) return false;
    // Several sites may share one address, and all of them get the hook.
    for (auto it = first; it != last; ++it) it->second->set(hook);
    return true;
}

void clear_hooks() {
    for (auto& [va, slot] : hook_slots()) slot->set(nullptr);
    for (auto& [site, s] : inline_sites()) s->set(nullptr);
}

}  // namespace mb::guest
