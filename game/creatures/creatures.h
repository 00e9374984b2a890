// Creature instances as far as the start-up and the level entry rely on them. Until the
// creature modules land these hold only the least behaviour.
#pragma once
#include "runtime/guest/memory_view.h"

namespace creatures {

void creatures_update_active_lists();
void creature_kind_file_names_tmp(u32 buf, i32 kind);
void creatures_reset();
void creatures_remove_all();

}  // namespace creatures
