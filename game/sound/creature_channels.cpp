// Creature sound channels: four channels shared by the creatures' turn, stop and walk sounds,
// each tied to its creature so that the sound follows it; and the two game-busy counters.
#include "game/crt/rand.h"
#include "game/sound/sound.h"
#include "runtime/guest/routine.h"

namespace sound {
namespace {
using mb::guest::FuncScope;

// The owner word holds the owner's slot + 1, so that the zeroed block gives every channel
// free and unowned (-1) at program start.

u32 handle_word(i32 c) {
    // A channel takes four bytes, the handle word first and the owner word two bytes on, so
    // channel 3 has its words at offsets 12 and 14. The index is not checked.
    return kCreatureChannels + 4 * static_cast<u32>(c);
}
u32 owner_word(i32 c) {
    return handle_word(c) + 2;
}
i16 owner(i32 c) {
    // Undoes the + 1 of set_owner: a stored 0 reads as -1 (nobody) and a stored 1 as creature slot
    // 0.
    return static_cast<i16>(rd16(owner_word(c)) - 1);
}
void set_owner(i32 c, i32 slot) {
    wr16(owner_word(c), static_cast<u16>(slot + 1));
}
i16 field(u32 creature, u32 offset) {
    return static_cast<i16>(rd16(creature + offset));
}
bool off_map(u32 creature) {
    // Both coordinates must be zero or less; a creature at x 0, y 5 still counts as on the map.
    return field(creature, 0x10) <= 0 && field(creature, 0x12) <= 0;
}
i32 random(i32 n) {
    // The result runs from 0 to n - 1; n must not be 0.
    return crt::rand() % n;
}

// Turn, stop and walk ids by kind.
constexpr i16 kKindEventSounds[50][3] = {
    {99, 100, 98},    {0, 0, 0},       {121, 120, 119}, {0, 0, 0},       {558, 558, 552},
    {501, 501, 502},  {519, 518, 517}, {0, 0, 0},       {75, 76, 74},    {557, 557, 506},
    {716, 715, 717},  {0, 0, 0},       {0, 0, 0},       {527, 526, 528}, {527, 526, 528},
    {527, 526, 528},  {75, 76, 74},    {0, 0, 0},       {539, 540, 538}, {105, 106, 104},
    {519, 518, 517},  {108, 109, 107}, {0, 0, 0},       {133, 134, 132}, {0, 0, 0},
    {0, 0, 0},        {0, 0, 0},       {0, 0, 0},       {90, 91, 89},    {527, 526, 528},
    {514, 513, 515},  {0, 0, 599},     {96, 97, 95},    {0, 0, 0},       {0, 0, 0},
    {0, 0, 399},      {0, 0, 0},       {539, 540, 538}, {539, 540, 538}, {539, 540, 538},
    {539, 540, 538},  {0, 0, 0},       {0, 0, 0},       {0, 0, 0},       {657, 656, 658},
    {494, 495, 493},  {93, 94, 92},    {0, 0, 0},       {108, 109, 107}, {514, 513, 515},
};

// The highest index read is 2 + spread - 1 (the walk event), so with six ids the spread may not
// pass 4: kWet11 with spread 4 just reaches ids[5]. The trailing zeros of the shorter lists lie
// beyond what their spread can reach. A walk event on kWet1 gives 84 or 85.
struct Variants {
    i16 ids[6];
    i32 spread;
};
constexpr Variants kDry11{{758, 470, 760, 760, 760, 0}, 3};
constexpr Variants kWet11{{458, 457, 80, 81, 82, 83}, 4};
constexpr Variants kDry1{{492, 491, 77, 78, 79, 0}, 3};
constexpr Variants kWet1{{456, 455, 84, 85, 0, 0}, 2};
constexpr Variants kWet8{{130, 131, 128, 0, 0, 0}, 1};
constexpr Variants kWet24{{460, 459, 461, 462, 0, 0}, 2};
constexpr Variants kDry24{{88, 463, 86, 87, 0, 0}, 2};

// Callers test the handle word for non-zero first. Only the owner word is written here, which
// releases the channel from its creature.
void stop_channel(i32 c) {
    s_stop_sound(static_cast<i16>(rd16(handle_word(c))));
    set_owner(c, -1);
}
}  // namespace

u32 creature_at(i32 slot) {
    return kCreatures + static_cast<u32>(slot) * kCreatureSize;
}
u32 creature_kind_at(i32 kind) {
    return kCreatureKinds + static_cast<u32>(kind) * kCreatureKindSize;
}
u32 creature_channel(i32 c) {
    return handle_word(c);
}
i32 creature_channel_owner(i32 c) {
    return owner(c);
}

// Gives the sound id for event 0 (turn), 1 (stop) or 2 (walk) of the creature in the slot, or 0
// when there is none. The kind is read from the creature record, so the slot must be valid.
i32 sfx_creature_event_sound(i32 event, i32 slot) {
    FuncScope f(kSfxCreatureEventSoundVa);
    const i16 kind = field(creature_at(slot), 0);
    if (kind < 0 || kind >= 50 || event < 0 || event > 2) return 0;  // outside the tables
    // Judged by level and switch alone; the dry spot that wading_on_level_3 allows for the party
    // plays no part for creatures.
    const bool wading = current_level == 3 && level3_plain_switch == 0;
    const Variants* v = nullptr;
    // Kinds 1, 11, 24 and 42 have a list both wet and dry, so their all-zero rows in the table are
    // not used. Kind 8 has only a wet list and falls back to its row 75, 76, 74 when dry.
    switch (kind) {
        case 11:
        case 42: v = wading ? &kWet11 : &kDry11; break;
        case 1: v = wading ? &kWet1 : &kDry1; break;
        case 8: v = wading ? &kWet8 : nullptr; break;
        case 24: v = wading ? &kWet24 : &kDry24; break;
        default: break;
    }
    if (!v) return kKindEventSounds[kind][event];
    return v->ids[event + random(v->spread)];
}

// Stops the channels this creature owns, and also busy channels without an owner. Channels whose
// handle word is 0 are passed over, so an owner may stay noted on a silent channel until
// sfx_creature_request releases it.
i32 sfx_creature_stop(i32 slot) {
    FuncScope f(kSfxCreatureStopVa);
    for (i32 c = 0; c < 4; ++c) {
        if (rd16(handle_word(c)) && (owner(c) == slot || owner(c) == -1)) stop_channel(c);
    }
    return 0;
}

void sfx_creature_channels_stop_all() {
    FuncScope f(kSfxCreatureChannelsStopAllVa);
    for (i32 c = 0; c < 4; ++c)
        if (rd16(handle_word(c))) stop_channel(c);
}

// Starts a turn, stop or walk sound on a channel and returns 1, or returns 0 when nothing was
// started. An id other than 0 is played as given; 0 has the id looked up from the creature's kind.
i32 sfx_creature_request(i32 event, i32 slot, i32 id) {
    FuncScope f(kSfxCreatureRequestVa);
    const u32 cr = creature_at(slot);
    if (off_map(cr)) {
        sfx_creature_stop(slot);
        return 0;
    }
    // Turn and stop cut the creature's running sound first. Walk does not, so a walk sound already
    // playing goes on and the repeated request ends in the loop below.
    if (event == 0 || event == 1) sfx_creature_stop(slot);
    // Offset 0xF5 keeps the last event granted a channel, so a stop sound is heard only after a
    // walk (2), not after a turn or a second stop.
    if (event == 1 && field(cr, 0xF5) != 2) return 0;
    const i16 kind = field(cr, 0);
    if (kind < 0 || kind >= 50) return 0;  // no kind record to read the class from
    const i16 sound_class = field(creature_kind_at(kind), 0x23);
    i32 first = 0, last = 3;
    // The class splits the four channels: kind 18 and class 1 share channels 0 and 1, class 2 has
    // 2 and 3, and the others may use all four. One group therefore cannot crowd out the other
    // completely.
    if (kind == 18 || sound_class == 1) last = 1;
    else if (sound_class == 2) first = 2;
    // A channel this creature owns blocks the request while its handle is non-zero; with a zero
    // handle the sound is over and the stale ownership is dropped.
    for (i32 c = first; c <= last; ++c) {
        if (owner(c) != slot) continue;
        if (rd16(handle_word(c))) return 0;
        set_owner(c, -1);
    }
    // Takes the first channel with a zero handle, whoever is still noted as its owner. When all in
    // the range are busy the request is dropped, not queued.
    for (i32 c = first; c <= last; ++c) {
        if (rd16(handle_word(c))) continue;
        set_owner(c, slot);
        wr16(cr + 0xF5, static_cast<u16>(event));
        // The event is already recorded at this point, so it stands even if no id is found. The
        // owner set above then remains on a silent channel, which the next request may take.
        if (id == 0) id = sfx_creature_event_sound(event, slot);
        if (id == 0) {
            s_debug_print(0);  // "Sound for %s not in table\n"
            return 0;
        }
        s_debug_print(0);  // "%s requesting sound\n"
        sfx_play_bound_to_creature(id, field(cr, 0x10), field(cr, 0x12), field(cr, 0x14),
                                   field(cr, 0x16), slot, handle_word(c));
        return 1;
    }
    return 0;
}

// Plays a one-off sound at the creature's present position, without a channel: it does not follow
// the creature, and sfx_creature_stop cannot reach it later. The creature's channel sounds are
// stopped first, even when the id is 0.
i32 sfx_creature_play(i32 id, i32 slot) {
    FuncScope f(kSfxCreaturePlayVa);
    const u32 cr = creature_at(slot);
    if (off_map(cr)) {
        sfx_creature_stop(slot);
        return 0;
    }
    sfx_creature_stop(slot);
    if (id == 0) {
        s_debug_print(0);  // "%s CANT PLAY SFX\n"
        return 0;
    }
    SFX_play_sound_at(id, field(cr, 0x10), field(cr, 0x12), field(cr, 0x14), field(cr, 0x16));
    return 1;
}

namespace {
// Only the sign of delta counts. A step up from 25 or down from 0 leaves the word as it is, and
// the value after the step is returned, so a caller cannot tell a refused step from the result
// alone.
i32 step_counter(u32 at, i32 delta) {
    const i16 v = static_cast<i16>(rd16(at));
    if (delta > 0 && v < 25) wr16(at, static_cast<u16>(v + 1));
    if (delta < 0 && v > 0) wr16(at, static_cast<u16>(v - 1));
    return static_cast<i16>(rd16(at));
}
}  // namespace

i32 busy_counter_inc() {
    FuncScope f(kBusyCounterIncVa);
    return step_counter(kBusyCounters, 1);
}
i32 busy_counter_dec() {
    FuncScope f(kBusyCounterDecVa);
    return step_counter(kBusyCounters, -1);
}
i32 busy_counter2_inc() {
    FuncScope f(kBusyCounter2IncVa);
    // The second counter is the word right after the first, with the same limits of 0 and 25.
    return step_counter(kBusyCounters + 2, 1);
}
i32 busy_counter2_dec() {
    FuncScope f(kBusyCounter2DecVa);
    return step_counter(kBusyCounters + 2, -1);
}
i32 busy_counter2_get() {
    FuncScope f(kBusyCounter2GetVa);
    return static_cast<i16>(rd16(kBusyCounters + 2));
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kSfxCreatureEventSoundVa, sfx_creature_event_sound, Watcom);
MB_GUEST_ROUTINE(kSfxCreatureStopVa, sfx_creature_stop, Watcom);
MB_GUEST_ROUTINE(kSfxCreatureChannelsStopAllVa, sfx_creature_channels_stop_all, Watcom);
MB_GUEST_ROUTINE(kSfxCreatureRequestVa, sfx_creature_request, Watcom);
MB_GUEST_ROUTINE(kSfxCreaturePlayVa, sfx_creature_play, Watcom);
MB_GUEST_ROUTINE(kBusyCounterIncVa, busy_counter_inc, Watcom);
MB_GUEST_ROUTINE(kBusyCounterDecVa, busy_counter_dec, Watcom);
MB_GUEST_ROUTINE(kBusyCounter2IncVa, busy_counter2_inc, Watcom);
MB_GUEST_ROUTINE(kBusyCounter2DecVa, busy_counter2_dec, Watcom);
MB_GUEST_ROUTINE(kBusyCounter2GetVa, busy_counter2_get, Watcom);

}  // namespace sound
