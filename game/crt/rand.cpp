/*
 * Keeps one seed in guest memory, starting at 1, for the guest's random draws.
 */
#include "game/crt/rand.h"

#include "game/crt/crt_addresses.h"
#include "runtime/guest/image.h"
#include "runtime/guest/memory_view.h"
#include "runtime/guest/routine.h"

namespace crt {
namespace {
constexpr mb::guest::Global<u32> rand_seed{kRandSeed};
MB_GUEST_DATA(kRandSeed, u32, rand_seed_start, 1u);
}  // namespace

i32 rand() {
    // Wraps modulo 2^32; seed 1 steps to 1103527590 and draws 16838.
    const u32 next = rand_seed.get() * 1103515245u + 12345u;
    rand_seed = next;
    return static_cast<i32>((next >> 16) & 0x7FFF);
}

void srand(u32 seed) { rand_seed = seed; }

// Unsigned negation avoids overflow: the lowest i32 comes back unchanged, still negative.
i32 abs(i32 v) { return v < 0 ? static_cast<i32>(0u - static_cast<u32>(v)) : v; }

MB_GUEST_ROUTINE(kRandVa, rand, mb::guest::Watcom);
MB_GUEST_ROUTINE(kAbsVa, abs, mb::guest::Watcom);
MB_GUEST_ROUTINE(routine_va(0), srand, mb::guest::Watcom);

}  // namespace crt
