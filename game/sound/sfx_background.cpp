// Random background sounds: a one-shot game timer of 360..1799 frames whose callback plays one
// of the current level's eight background sounds at the lead member and starts the next timer.
#include "game/sound/sfx_tables.h"
#include "game/sound/sound.h"
#include "game/system/neighbours.h"
#include "runtime/guest/routine.h"

namespace sound {
namespace {
using mb::guest::FuncScope;
using mb::guest::Watcom;
using sys::ext::call_at;

// Eight background sounds of each level 0..22.
constexpr i16 kBackgroundSounds[23][8] = {{0, 0, 0, 0, 0, 0, 0, 0},                   // 0
                                          {602, 603, 605, 606, 604, 740, 604, 735},   // 1
                                          {605, 603, 604, 735, 741, 602, 606, 744},   // 2
                                          {605, 606, 606, 743, 761, 743, 744, 761},   // 3
                                          {604, 754, 754, 735, 763, 740, 741, 763},   // 4
                                          {604, 754, 754, 735, 763, 740, 741, 763},   // 5
                                          {604, 754, 754, 735, 763, 740, 741, 763},   // 6
                                          {604, 755, 754, 735, 763, 740, 741, 763},   // 7
                                          {604, 765, 766, 735, 763, 740, 733, 763},   // 8
                                          {604, 765, 766, 735, 763, 740, 741, 763},   // 9
                                          {604, 765, 766, 735, 763, 740, 741, 763},   // 10
                                          {765, 754, 754, 735, 763, 740, 741, 763},   // 11
                                          {604, 756, 766, 735, 763, 740, 741, 763},   // 12
                                          {765, 756, 754, 735, 763, 740, 741, 763},   // 13
                                          {604, 754, 754, 735, 763, 740, 741, 763},   // 14
                                          {603, 602, 605, 606, 604, 735, 604, 741},   // 15
                                          {604, 754, 754, 735, 763, 734, 733, 763},   // 16
                                          {604, 754, 754, 735, 763, 734, 733, 763},   // 17
                                          {604, 755, 754, 735, 763, 734, 733, 763},   // 18
                                          {604, 754, 754, 735, 763, 734, 733, 763},   // 19
                                          {604, 755, 754, 735, 763, 734, 733, 763},   // 20
                                          {604, 754, 754, 735, 763, 734, 733, 763},   // 21
                                          {604, 754, 754, 735, 763, 734, 733, 763}};  // 22

constexpr i32 kDelayMin = 360;      // frames
constexpr i32 kDelaySpread = 1440;  // the delay is kDelayMin + random(kDelaySpread)
}  // namespace

i32 sfx_background_sound(i32 level, i32 n) {
    if (level < 0 || level >= 23 || n < 0 || n >= 8) return 0;
    return kBackgroundSounds[level][n];
}

void sfx_background_schedule() {
    FuncScope f(kSfxBackgroundScheduleVa);
    const i32 delay = kDelayMin + sfx_random(kDelaySpread);
    s_debug_print(0);  // "NEXT BACKGROUND SOUND IN %ld FRAMES\n " with the delay
    // A flag-0 timer: it does not count while the game is paused or in screen modes 4 and 5.
    call_at<Watcom, i16>(kTimerStartVa, delay, kBackgroundTimerCallback, i32{0});
}

i32 sfx_background_tick() {
    FuncScope f(kSfxBackgroundTickVa);
    sfx_background_play();
    sfx_background_schedule();
    return 1;
}

void sfx_background_play() {
    FuncScope f(kSfxBackgroundPlayVa);
    if (call_at<Watcom, i32>(kMusicAmbienceFlagGetVa) == 0 || pause_word != 0) return;
    // Levels outside the table have no background sounds.
    const i16 level = current_level;
    if (level < 0 || level >= 23) return;
    const i32 id = sfx_background_sound(level, sfx_random(8));
    if (id == 0) {
        s_debug_print(0);  // "RANDOM BACKGROUND SFX NOT IN TABLE\n"
        return;
    }
    sfx_play_at_member(id, 0);
}

// The game's start-up starts the first background timer under this name.
void background_sound_schedule() {
    sfx_background_schedule();
}

MB_GUEST_ROUTINE(kSfxBackgroundScheduleVa, sfx_background_schedule, Watcom);
MB_GUEST_ROUTINE(kSfxBackgroundTickVa, sfx_background_tick, Watcom);
MB_GUEST_ROUTINE(kSfxBackgroundPlayVa, sfx_background_play, Watcom);

}  // namespace sound
