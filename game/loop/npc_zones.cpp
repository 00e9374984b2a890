// The interaction zone of a non-player character (hot zone 1) kept aside while the zone table is
// rebuilt.
#include <cstring>

#include "game/loop/main_loop.h"
#include "runtime/guest/routine.h"

namespace loop {
namespace {
constexpr u32 kNpcZone = 0x69BB2D;  // hot zone 1
constexpr u32 kNpcZoneSaveArea = 0x69CAD9;
constexpr u32 kZoneSize = 27;
}  // namespace

void npc_zone_save() {
    mb::guest::FuncScope f(0x42B9C3);
    std::memmove(dos32_mem(kNpcZoneSaveArea), dos32_mem(kNpcZone), kZoneSize);
}

void npc_zone_restore() {
    mb::guest::FuncScope f(0x42BA00);
    std::memmove(dos32_mem(kNpcZone), dos32_mem(kNpcZoneSaveArea), kZoneSize);
}

MB_GUEST_ROUTINE(0x42B9C3, npc_zone_save, mb::guest::Watcom);
MB_GUEST_ROUTINE(0x42BA00, npc_zone_restore, mb::guest::Watcom);

}  // namespace loop
