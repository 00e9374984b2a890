// Combat and missiles as far as the new-game reset and the level entry rely on them. Until the
// combat modules land these hold only the least behaviour.
#pragma once
#include "runtime/guest/memory_view.h"

namespace combat {

void hand_delays_reset();
i32 scale_context_get();
void missiles_reset_all();

}  // namespace combat
