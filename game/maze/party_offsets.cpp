// Where each party member stands inside the party's cell, in eighths of a cell from its centre.
// Until the party movement lands every member stands at the centre: the least that sounds
// placed at a member need.
#include "game/maze/maze.h"
#include "runtime/guest/routine.h"

namespace maze {

i16 party_member_offset_x(i16) {
    mb::guest::FuncScope f(kPartyMemberOffsetXVa);
    return 0;
}

i16 party_member_offset_y(i16) {
    mb::guest::FuncScope f(kPartyMemberOffsetYVa);
    return 0;
}

MB_GUEST_ROUTINE(kPartyMemberOffsetXVa, party_member_offset_x, mb::guest::Watcom);
MB_GUEST_ROUTINE(kPartyMemberOffsetYVa, party_member_offset_y, mb::guest::Watcom);

}  // namespace maze
