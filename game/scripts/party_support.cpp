// Script support routines that the 2D layer relies on: a party member's health in percent and
// the plain-creature-files switch of maze 3.
#include "game/scripts/scripts.h"
#include "runtime/guest/routine.h"

namespace scripts {

i16 party_character_health_percent(i16 member) {
    mb::guest::FuncScope f(0x45AF9F);
    const u32 record = kPartyMembers + kPartyMemberSize * static_cast<u32>(member & 3);
    const i32 health = static_cast<i16>(rd16(record + kHealthOffset));
    const i32 maximum = static_cast<i16>(rd16(record + kHealthOffset + 2));
    if (maximum == 0) return 0;
    return static_cast<i16>(100 * health / maximum);
}

void creature_files_plain_set(i16 value) {
    mb::guest::FuncScope f(0x45C805);
    creature_files_plain = value;
}

MB_GUEST_ROUTINE(0x45AF9F, party_character_health_percent, mb::guest::Watcom);
MB_GUEST_ROUTINE(0x45C805, creature_files_plain_set, mb::guest::Watcom);

}  // namespace scripts
