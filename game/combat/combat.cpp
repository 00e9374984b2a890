/*
 * Placeholders: the resets do nothing and the scale context is 0.
 */
#include "game/combat/combat.h"

namespace combat {

void hand_delays_reset() {}
i32 scale_context_get() {
    return 0;
}
void missiles_reset_all() {}

}  // namespace combat
