// The request layer in front of the sound module: id checks and the choice of the module's
// entry, and the party's footsteps (one walk loop, a turn and a stop sound).
#include "game/sound/sound.h"
#include "game/sound/sound_addresses.h"
#include "game/system/neighbours.h"
#include "runtime/guest/routine.h"

namespace sound {
namespace {
using mb::guest::FuncScope;
using mb::guest::Watcom;

// Ids run from 0 to 811; 812 and negative ids are refused.
constexpr i32 kSoundIds = 812;
bool playable(i32 id) {
    return id >= 0 && id < kSoundIds;
}

// Rows of (walk, turn, stop): row 0 wading on level 3, rows 1..4 by the counted members.
constexpr i16 kFootstepSounds[5][3] = {
    {59, 58, 57}, {8, 9, 10}, {110, 111, 112}, {113, 114, 115}, {116, 117, 118}};
// The walk loop's volume by the party level word.
constexpr i16 kFootstepVolumes[5] = {8000, 16000, 25000, 25000, 25000};

// The value 1 in this word of the first party member silences the footsteps.
bool footsteps_sound() {
    return rd16(party_member_at(0) + 0x2F3) != 1;
}
void stop_if_busy(u32 word) {
    if (rd16(word)) s_stop_sound(static_cast<i16>(rd16(word)));
}
}  // namespace

u32 party_member_at(i32 slot) {
    return kPartyMembers + static_cast<u32>(slot) * kPartyMemberSize;
}

// The dry spot is asked for only on level 3 with the switch at 0. The routine there returns 0 on
// the spot, so a party at (27, 6) is not wading although the level is right.
bool wading_on_level_3() {
    if (current_level != 3 || level3_plain_switch != 0) return false;
    return sys::ext::call_at<Watcom, i32>(kPartyOutsideSpot26_6Va) != 0;
}

// Id 0 passes the range check but stands for a blank sound, so it is turned away separately. The 0
// passed on means that no handle word is bound.
void SFX_play_sound(i32 id) {
    FuncScope f(kSfxPlaySoundVa);
    if (!playable(id)) return;
    if (id == 0) {
        s_debug_print(0);  // "TRYING TO PLAY BLANK.CPR! FUNCTION: SFX_play_sound\n"
        return;
    }
    s_play_sound_id(id, 0);
}

void SFX_play_sound_at(i32 id, i32 x, i32 y, i32 sub_x, i32 sub_y) {
    FuncScope f(kSfxPlaySoundAtVa);
    if (!playable(id)) return;
    if (id == 0) {
        s_debug_print(0);  // "TRYING TO PLAY BLANK.CPR! FUNCTION: SFX_play_sound_at\n"
        return;
    }
    s_play_sound_at(id, x, y, sub_x, sub_y, 0);
}

// handle_at is the address of the caller's handle word. When the id is refused the word is left as
// it was.
void SFX_play_sound_and_bind_at(i32 id, i32 x, i32 y, i32 sub_x, i32 sub_y, u32 handle_at) {
    FuncScope f(kSfxPlaySoundAndBindAtVa);
    if (!playable(id)) return;
    if (id == 0) {
        s_debug_print(0);  // "TRYING TO PLAY BLANK.CPR! FUNCTION: SFX_play_sound_and_bind_at\n"
        return;
    }
    s_play_sound_at(id, x, y, sub_x, sub_y, handle_at);
}

// Does not turn id 0 away as the SFX_ functions do; the same holds for the two bound variants
// below.
void sfx_play_with_handle(i32 id, u32 handle_at) {
    FuncScope f(kSfxPlayWithHandleVa);
    if (!playable(id)) return;
    s_play_sound_id(id, handle_at);
}

void sfx_play_bound_to_creature(i32 id, i32 x, i32 y, i32 sub_x, i32 sub_y, i32 creature,
                                u32 handle_at) {
    FuncScope f(kSfxPlayBoundToCreatureVa);
    if (!playable(id)) return;
    s_play_sound_at_creature(id, x, y, sub_x, sub_y, creature, handle_at);
}

void sfx_play_bound_to_missile(i32 id, i32 x, i32 y, i32 sub_x, i32 sub_y, i32 missile,
                               u32 handle_at) {
    FuncScope f(kSfxPlayBoundToMissileVa);
    if (!playable(id)) return;
    s_play_sound_at_missile(id, x, y, sub_x, sub_y, missile, handle_at);
}

// Volumes above 0x7FFF are cut to it, so 40000 becomes 32767. Handle 0, or one for which no
// request record is found, is ignored.
void sfx_request_set_volume(i32 volume, i32 handle) {
    FuncScope f(kSfxRequestSetVolumeVa);
    if (volume > 0x7FFF) {
        volume = 0x7FFF;
        s_debug_print(0);  // "REQUESTED VOLUME ABOVE MAXIMUM!\n"
    }
    if (handle == 0) return;
    if (const u32 r = request_record(handle)) wr16(r + kReqVolume, static_cast<u16>(volume));
}

i32 sfx_footstep_id(i32 variant) {
    FuncScope f(kSfxFootstepIdVa);
    i32 row = 0;
    if (!wading_on_level_3()) {
        for (i32 m = 0; m < 4; ++m) {
            const i16 who = static_cast<i16>(rd16(party_member_at(m)));
            // A slot holding -1 or 13 is not counted, so the row stays within 0..4. Two counted
            // members pick row 2, and variant 1 then gives id 111; with none counted the wading
            // row 0 is used even on dry ground.
            if (who != -1 && who != 13) ++row;
        }
    }
    if (variant < 0 || variant > 2) return 0;
    return kFootstepSounds[row][variant];
}

// Meant to be called again and again while walking: the first call starts the loop, and later ones
// only adjust its volume while the handle is non-zero.
void sfx_footsteps_walk() {
    FuncScope f(kSfxFootstepsWalkVa);
    const bool audible = footsteps_sound();
    stop_if_busy(kFootstepTurn);
    if (rd16(kFootstepWalk) == 0) {
        // The id is chosen when the loop starts, so a change in the party or the ground is heard
        // only after the loop has been started anew.
        wr16(kFootstepWalkId, static_cast<u16>(sfx_footstep_id(0)));
        if (audible) sfx_play_with_handle(static_cast<i16>(rd16(kFootstepWalkId)), kFootstepWalk);
    } else if (rd16(kFootstepWalkId) != 0 && audible) {
        const i16 level = party_level;
        // The level is held to the table's 0..4: -1 gives 8000 and 7 gives 25000.
        sfx_request_set_volume(kFootstepVolumes[level < 0 ? 0 : level > 4 ? 4 : level],
                               static_cast<i16>(rd16(kFootstepWalk)));
    }
    // kFootstepLast holds the address of the handle word used last, which sfx_footsteps_stop
    // compares. It is left alone while footsteps are silenced.
    if (audible) wr32(kFootstepLast, kFootstepWalk);
}

// Cuts both the walk loop and a turn still sounding, even when silenced, so each audible turn
// starts its sound afresh.
void sfx_footsteps_turn() {
    FuncScope f(kSfxFootstepsTurnVa);
    const bool audible = footsteps_sound();
    stop_if_busy(kFootstepWalk);
    stop_if_busy(kFootstepTurn);
    if (!audible) return;
    sfx_play_with_handle(sfx_footstep_id(1), kFootstepTurn);
    wr32(kFootstepLast, kFootstepTurn);
}

void sfx_footsteps_stop() {
    FuncScope f(kSfxFootstepsStopVa);
    stop_if_busy(kFootstepWalk);
    stop_if_busy(kFootstepTurn);
    // Repeated calls while standing give one stop sound only, since the first marks the stop as
    // last. Walking or turning audibly changes the mark and allows the next one.
    if (rd16(kFootstepStop) == 0 && rd32(kFootstepLast) != kFootstepStop) {
        wr32(kFootstepLast, kFootstepStop);
        sfx_play_with_handle(sfx_footstep_id(2), kFootstepStop);
    }
}

// The footstep part of the sound module's start-up.
void footsteps_reset() {
    wr16(kFootstepTurn, 0);
    wr16(kFootstepWalk, 0);
    wr16(kFootstepStop, 0);
    // Marks the stop as already played, so a party that has not moved yet makes no stop sound.
    wr32(kFootstepLast, kFootstepStop);
}

MB_GUEST_ROUTINE(kSfxPlaySoundVa, SFX_play_sound, Watcom);
MB_GUEST_ROUTINE(kSfxPlaySoundAtVa, SFX_play_sound_at, Watcom);
MB_GUEST_ROUTINE(kSfxPlaySoundAndBindAtVa, SFX_play_sound_and_bind_at, Watcom);
MB_GUEST_ROUTINE(kSfxPlayWithHandleVa, sfx_play_with_handle, Watcom);
MB_GUEST_ROUTINE(kSfxPlayBoundToCreatureVa, sfx_play_bound_to_creature, Watcom);
MB_GUEST_ROUTINE(kSfxPlayBoundToMissileVa, sfx_play_bound_to_missile, Watcom);
MB_GUEST_ROUTINE(kSfxRequestSetVolumeVa, sfx_request_set_volume, Watcom);
MB_GUEST_ROUTINE(kSfxFootstepIdVa, sfx_footstep_id, Watcom);
MB_GUEST_ROUTINE(kSfxFootstepsWalkVa, sfx_footsteps_walk, Watcom);
MB_GUEST_ROUTINE(kSfxFootstepsTurnVa, sfx_footsteps_turn, Watcom);
MB_GUEST_ROUTINE(kSfxFootstepsStopVa, sfx_footsteps_stop, Watcom);

}  // namespace sound
