// Bound sounds: at most one copy of each positional sound id, playing at the source nearest to
// the party. Slots 1..9 hold sounds; slot 0 is cleared with the others but never taken.
#include "game/sound/sound.h"
#include "game/sound/sound_addresses.h"
#include "runtime/guest/routine.h"

namespace sound {
namespace {
using mb::guest::FuncScope;

constexpr u32 kSlotSize = 22;
enum : u32 { kId = 0x00, kY = 0x04, kX = 0x08, kSubY = 0x0C, kSubX = 0x10, kHandle = 0x14 };

u32 slot_at(i32 n) {
    return kBoundSlots + static_cast<u32>(n) * kSlotSize;
}
i32 distance(i32 x, i32 y) {
    const i32 dy = party_cell_y - y, dx = party_cell_x - x;
    return dy * dy + dx * dx;
}
void stop_and_clear(u32 s) {
    if (rd16(s + kHandle)) s_stop_sound(static_cast<i16>(rd16(s + kHandle)));
    wr32(s + kId, 0);
    wr16(s + kHandle, 0);
}
}  // namespace

u32 bound_slot_record(i32 n) {
    return (n >= 0 && n < kBoundSlotCount) ? slot_at(n) : 0;
}

i32 sfx_bound_play(i32 id, i32 x, i32 y, i32 sub_x, i32 sub_y, i32 missile) {
    FuncScope f(kSfxBoundPlayVa);
    i32 chosen = 0, first_free = 0;
    for (i32 n = 1; n < kBoundSlotCount; ++n) {
        const u32 s = slot_at(n);
        const i32 held = static_cast<i32>(rd32(s + kId));
        if (held == 0) {
            if (!first_free) first_free = n;
            continue;
        }
        if (held != id) continue;
        const i32 stored_x = static_cast<i32>(rd32(s + kX)), stored_y = static_cast<i32>(rd32(s + kY));
        if (distance(x, y) < distance(stored_x, stored_y)) {
            if (rd16(s + kHandle)) s_stop_sound(static_cast<i16>(rd16(s + kHandle)));
        } else if (rd16(s + kHandle)) {
            return 0;
        } else {
            x = stored_x;
            y = stored_y;
            sub_x = static_cast<i32>(rd32(s + kSubX));
            sub_y = static_cast<i32>(rd32(s + kSubY));
        }
        chosen = n;
        break;
    }
    if (!chosen) chosen = first_free;
    if (!chosen) return 0;
    const u32 s = slot_at(chosen);
    if (missile != -1)
        sfx_play_bound_to_missile(id, x, y, sub_x, sub_y, missile, s + kHandle);
    else
        SFX_play_sound_and_bind_at(id, x, y, sub_x, sub_y, s + kHandle);
    wr32(s + kId, static_cast<u32>(id));
    wr32(s + kY, static_cast<u32>(y));
    wr32(s + kX, static_cast<u32>(x));
    wr32(s + kSubY, static_cast<u32>(sub_y));
    wr32(s + kSubX, static_cast<u32>(sub_x));
    return chosen;
}

i32 sfx_bound_play_at(i32 id, i32 x, i32 y, i32 sub_x, i32 sub_y) {
    FuncScope f(kSfxBoundPlayAtVa);
    return sfx_bound_play(id, x, y, sub_x, sub_y, -1);
}

// A slot number outside 0..9 (a missile record that never held a bound slot) is refused.
void sfx_bound_stop_slot(i32 n) {
    FuncScope f(kSfxBoundStopSlotVa);
    if (const u32 s = bound_slot_record(n)) stop_and_clear(s);
}

void sfx_bound_stop_id(i32 id) {
    FuncScope f(kSfxBoundStopIdVa);
    for (i32 n = 1; n < kBoundSlotCount; ++n) {
        if (static_cast<i32>(rd32(slot_at(n) + kId)) != id) continue;
        stop_and_clear(slot_at(n));
        return;
    }
}

void sfx_bound_stop_all() {
    FuncScope f(kSfxBoundStopAllVa);
    for (i32 n = 1; n < kBoundSlotCount; ++n) stop_and_clear(slot_at(n));
}

// Clearing a slot without stopping its sound would leave a loop sounding that nothing can
// reach any more (its handle word is gone), so the reset stops what the slots still play.
void sfx_bound_reset() {
    FuncScope f(kSfxBoundResetVa);
    for (i32 n = 0; n < kBoundSlotCount; ++n) stop_and_clear(slot_at(n));
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kSfxBoundPlayVa, sfx_bound_play, Watcom);
MB_GUEST_ROUTINE(kSfxBoundPlayAtVa, sfx_bound_play_at, Watcom);
MB_GUEST_ROUTINE(kSfxBoundStopSlotVa, sfx_bound_stop_slot, Watcom);
MB_GUEST_ROUTINE(kSfxBoundStopIdVa, sfx_bound_stop_id, Watcom);
MB_GUEST_ROUTINE(kSfxBoundStopAllVa, sfx_bound_stop_all, Watcom);
MB_GUEST_ROUTINE(kSfxBoundResetVa, sfx_bound_reset, Watcom);

}  // namespace sound
