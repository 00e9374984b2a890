#include "guest_fixture.h"

#include "assists/hooks/host_calls.h"

namespace audio_test {
u32 g_heap_next = 0x0A00000;

void reset_heap() {
    g_heap_next = 0x0A00000;
}

void install_host_calls() {
    mb_host_calls_clear();
    mb_host_calls_install(0x6A5D30, 0);
}

}  // namespace audio_test

// The guest heap, as far as these tests need it: whole pages, never given back.
u32 dos32_heap_alloc(u32 bytes) {
    const u32 at = audio_test::g_heap_next;
    audio_test::g_heap_next += (bytes + 4095) & ~4095u;
    return at;
}
