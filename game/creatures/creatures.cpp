/*
 * Placeholders that leave the creature state untouched; the only effect is an empty text written
 * for a kind's file names.
 */
#include "game/creatures/creatures.h"

#include "runtime/guest/routine.h"

namespace creatures {

void creatures_update_active_lists() {}
void creature_kind_file_names_tmp(u32 buf, i32) {
    wr8(buf, 0);
}
void creatures_reset() {}
void creatures_remove_all() {}

using mb::guest::Watcom;
// creatures_remove_all gets no guest address here, so only host code calls it by name.
MB_GUEST_ROUTINE(0x465E50, creatures_update_active_lists, Watcom);
MB_GUEST_ROUTINE(0x466410, creature_kind_file_names_tmp, Watcom);
MB_GUEST_ROUTINE(0x466200, creatures_reset, Watcom);

}  // namespace creatures
