#include "guest_fixture.h"

namespace audio_test {
u32 g_heap_next = 0x0A00000;
namespace {
recomp_fn resolve(u32 va) {
    auto it = host_calls().find(va);
    return it == host_calls().end() ? nullptr : it->second;
}
}  // namespace

std::map<u32, recomp_fn>& host_calls() {
    static std::map<u32, recomp_fn> calls;
    return calls;
}
void reset_heap() {
    g_heap_next = 0x0A00000;
}

}  // namespace audio_test

// The host-call table of the hooks module, as far as these tests need it.
void mb_host_call_register(u32 va, recomp_fn fn) {
    audio_test::host_calls()[va] = fn;
    dos32_resolve_hook = audio_test::resolve;
}

u32 dos32_heap_alloc(u32 bytes) {
    const u32 at = audio_test::g_heap_next;
    audio_test::g_heap_next += (bytes + 4095) & ~4095u;
    return at;
}
