// The music and sound-effects module's request entries, as far as the sound glue relies on
// them. Until the module lands they hold only the least behaviour: sixteen request slots whose
// handles are written into the callers' handle words and cleared again when a request is
// stopped; nothing is mixed.
#include "game/sound/sound.h"
#include "game/sound/sound_addresses.h"
#include "game/system/config.h"
#include "runtime/guest/routine.h"

namespace sound {
namespace {
using mb::guest::FuncScope;

// Handles run from 1, so handle 1 is the record at the start of kRequestTable and handle 16 the
// one 15 * 0x20 = 0x1E0 bytes further on. The handle is not checked here; request_record does that
// for handles that come from callers.
u32 request_at(u32 handle) {
    return kRequestTable + (handle - 1) * kRequestSize;
}

// Takes the lowest-numbered free slot and hands its number back through handle_at, the guest
// address of the caller's 16-bit handle word, or 0 when the caller wants no handle. The address is
// kept in the slot because s_stop_sound writes to it later, so the word must stay in place while
// the request is busy.
void queue(i16 id, u8 kind, i16 x, i16 y, i16 sub_x, i16 sub_y, i16 source, u32 handle_at) {
    // With effects switched off the caller's word is cleared, so it cannot go on naming an older
    // request.
    if (!sys::cfg_sfx_on) {
        if (handle_at) wr16(handle_at, 0);
        return;
    }
    // While a spoken line plays, requests are dropped and the handle word keeps its old value. The
    // same happens when all sixteen slots are busy and the loop runs out.
    if (speech_line_flag) return;
    for (u32 h = 1; h <= kRequestSlots; ++h) {
        const u32 r = request_at(h);
        if (rd8(r + kReqBusy)) continue;
        wr8(r + kReqBusy, 1);
        wr8(r + kReqKind, kind);
        wr16(r + kReqId, static_cast<u16>(id));
        wr32(r + kReqHandleAt, handle_at);
        wr16(r + kReqX, static_cast<u16>(x));
        wr16(r + kReqY, static_cast<u16>(y));
        wr16(r + kReqSubX, static_cast<u16>(sub_x));
        wr16(r + kReqSubY, static_cast<u16>(sub_y));
        wr16(r + kReqVolume, 0x7FFF);
        wr16(r + kReqSource, static_cast<u16>(source));
        if (handle_at) wr16(handle_at, static_cast<u16>(h));
        return;
    }
}
}  // namespace

// Returns 0 for a handle outside 1 to 16, which covers the 0 that marks a cleared handle word.
u32 request_record(i32 handle) {
    if (handle < 1 || handle > static_cast<i32>(kRequestSlots)) return 0;
    return request_at(static_cast<u32>(handle));
}

void s_play_sound_id(i32 id, u32 handle_at) {
    FuncScope f(kSPlaySoundIdVa);
    queue(static_cast<i16>(id), kRequestUnpositioned, 0, 0, 0, 0, -1, handle_at);
}

void s_play_sound_at(i32 id, i32 x, i32 y, i32 sub_x, i32 sub_y, u32 handle_at) {
    FuncScope f(kSPlaySoundAtVa);
    queue(static_cast<i16>(id), kRequestPositioned, static_cast<i16>(x), static_cast<i16>(y),
          static_cast<i16>(sub_x), static_cast<i16>(sub_y), -1, handle_at);
}

void s_play_sound_at_creature(i32 id, i32 x, i32 y, i32 sub_x, i32 sub_y, i32 creature,
                              u32 handle_at) {
    FuncScope f(kSPlaySoundAtCreatureVa);
    queue(static_cast<i16>(id), kRequestCreature, static_cast<i16>(x), static_cast<i16>(y),
          static_cast<i16>(sub_x), static_cast<i16>(sub_y), static_cast<i16>(creature), handle_at);
}

void s_play_sound_at_missile(i32 id, i32 x, i32 y, i32 sub_x, i32 sub_y, i32 missile,
                             u32 handle_at) {
    FuncScope f(kSPlaySoundAtMissileVa);
    queue(static_cast<i16>(id), kRequestMissile, static_cast<i16>(x), static_cast<i16>(y),
          static_cast<i16>(sub_x), static_cast<i16>(sub_y), static_cast<i16>(missile), handle_at);
}

// Frees the slot and clears the word that queue filled, so the owner sees that its sound is gone.
// A handle whose slot is already free is ignored, so stopping twice does no harm.
void s_stop_sound(i32 handle) {
    FuncScope f(kSStopSoundVa);
    if (!sys::cfg_sfx_on) return;
    const u32 r = request_record(handle);
    if (!r || !rd8(r + kReqBusy)) return;
    const u32 handle_at = rd32(r + kReqHandleAt);
    wr8(r + kReqBusy, 0);
    if (handle_at) wr16(handle_at, 0);
}

void s_debug_print(u32) {}
void music_duck(i32) {}
i32 music_ambience_flag_get() {
    return 0;
}

using mb::guest::StackCaller;
using mb::guest::Watcom;
MB_GUEST_ROUTINE(kSPlaySoundIdVa, s_play_sound_id, Watcom);
MB_GUEST_ROUTINE(kSPlaySoundAtVa, s_play_sound_at, Watcom);
MB_GUEST_ROUTINE(kSPlaySoundAtCreatureVa, s_play_sound_at_creature, Watcom);
MB_GUEST_ROUTINE(kSPlaySoundAtMissileVa, s_play_sound_at_missile, Watcom);
MB_GUEST_ROUTINE(kSStopSoundVa, s_stop_sound, Watcom);
// Unlike the other entries here, this one is registered for StackCaller; the convention has to
// match the way guest code passes the arguments.
MB_GUEST_ROUTINE(kSDebugPrintVa, s_debug_print, StackCaller);
MB_GUEST_ROUTINE(kMusicDuckVa, music_duck, Watcom);
MB_GUEST_ROUTINE(kMusicAmbienceFlagGetVa, music_ambience_flag_get, Watcom);

}  // namespace sound
