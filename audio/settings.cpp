/*
 * Combines the host's volume settings with the 0 to 9 option words read from guest memory, and
 * turns them into levels for the MIDI output, effects and speech. Host percentages sit in atomics
 * and reach the other code through mb_audio_gain. For music, each song's volume is stored with the
 * option in force when it was set, so a later option change can rescale it. sync_music_volume then
 * moves the output there, at once when a song starts and in steps on each tick.
 */
#include "audio/settings.h"

#include <algorithm>
#include <atomic>

#include "audio/channels.h"
#include "audio/diagnostics.h"
#include "audio/frontend.h"
#include "audio/log.h"
#include "audio/midi_output.h"
#include "audio/speech_player.h"
#include "audio/synth.h"
#include "runtime/cpu_state.h"
#include "runtime/guest/routine.h"

namespace {

struct Settings {
    std::atomic<i32> muted{0};
    std::atomic<i32> master{100}, music{100}, effects{100}, voices{100};
} g_settings;

std::atomic<i32> g_options_changed{0};

// Spin lock around g_music_level, g_music_setting and the MIDI volume call, so a song start and a
// tick can't interleave their updates.
std::atomic_flag g_music_lock = ATOMIC_FLAG_INIT;
std::atomic<i32> g_current_song{-1};
i32 g_music_level = 127;
i32 g_music_setting = -1;
std::atomic<i32> g_song_volume[16];
std::atomic<i32> g_song_option[16];
i32 g_sfx_logged = -1;

constexpr i32 kMouseRatio[10] = {200, 180, 160, 140, 120, 100, 90, 80, 70, 50};

// Reads the word as signed, so 0xFFFF becomes -1 and clamps to 0. Without guest memory it gives
// the full setting, 9.
i32 option_word(u32 address) {
    if (!g_mem_base) return 9;
    return mb_option_clamp(static_cast<i16>(rd16(address)));
}

}  // namespace

int mb_audio_start(int headless, const char* path) {
    return headless ? audio_init_headless(path) : audio_init(0);
}

void mb_audio_shutdown() {
    if (mb_synth_active()) {
        u64 frames = 0;
        i32 voices = 0;
        mb_synth_counters(&frames, &voices);
        host_log("music", "synthesized %llu frames, at most %d voices at once",
                 static_cast<unsigned long long>(frames), voices);
    }
    // The sources stop before audio_shutdown, and the synth's counters are read above while it is
    // still active.
    mb_synth_stop();
    mb_speech_stop_engine();
    audio_stop_all();
    audio_shutdown();
    mb_audio_diag_close();
}

mb_audio_settings_t* mb_audio_default_settings(mb_audio_settings_t* record) {
    *record = {0, 100, 100, 100, 100};
    return record;
}

void mb_audio_configure(const mb_audio_settings_t* r) {
    g_settings.muted = r->muted != 0;
    g_settings.master = std::clamp(r->master, 0, 100);
    g_settings.music = std::clamp(r->music, 0, 100);
    g_settings.effects = std::clamp(r->effects, 0, 100);
    g_settings.voices = std::clamp(r->voices, 0, 100);
    audio_master(g_settings.muted ? 0 : g_settings.master * 127 / 100);
}

// Returns 0 to 127 with the master percentage already included: 50 % of a 50 % master gives 31.
// Any group other than 0 or 1 counts as voices.
i32 mb_audio_gain(i32 group) {
    if (g_settings.muted) return 0;
    const i32 percent = group == 0   ? g_settings.music.load()
                        : group == 1 ? g_settings.effects.load()
                                     : g_settings.voices.load();
    return percent * g_settings.master * 127 / 10000;
}

i32 mb_option_clamp(i32 value) {
    return std::clamp(value, 0, 9);
}
i32 mb_music_midi_volume(i32 o) {
    return mb_option_clamp(o) * 127 / 9;
}
i32 mb_effect_percent(i32 o) {
    return mb_option_clamp(o) * 100 / 9;
}
// Spans 3283 at option 0 to 32767 at option 9, the largest signed 16-bit value.
i32 mb_speech_volume_word(i32 o) {
    return 3276 * mb_option_clamp(o) + 3283;
}
// Whole percent and remainder of 10000 / ratio: option 3 has ratio 140 and gives 71 remainder 60.
MousePercent mb_mouse_percent(i32 o) {
    const i32 ratio = kMouseRatio[mb_option_clamp(o)];
    return {10000 / ratio, 10000 % ratio};
}

// Scales the game's volume by the new option over the one it was set under: 60 set at 6 becomes 30
// at option 3. Equal options return the volume untouched, and a stored option of 0 has no ratio to
// scale by, so the option alone decides. The cap matters when the option rises: 100 set at 5 would
// reach 180 at 9.
i32 mb_music_target(i32 game_volume, i32 game_option, i32 option) {
    option = mb_option_clamp(option);
    game_option = mb_option_clamp(game_option);
    game_volume = std::clamp(game_volume, 0, 127);
    if (option == game_option) return game_volume;
    if (game_option <= 0) return option * 127 / 9;
    return std::min(127, option * game_volume / game_option);
}

i32 mb_music_ramp(i32 current, i32 target, i32 step) {
    const i32 s = step >= 2 ? step : 1;
    if (target > current + s) return current + s;
    // Also covers a target less than a step above: from 20 towards 25 with step 8, max(12, 25)
    // lands exactly on 25.
    return std::max(current - s, target);
}

void mb_option_adjusted(recomp_fn changer) {
    changer();
    // Set after the changer has run, so whoever takes the flag finds the change already made.
    g_options_changed.exchange(1);
}

void mb_option_hooks_install() {
    for (u32 va : {0x422D69u, 0x422D9Fu, 0x422E2Fu})
        mb::guest::install_hook(va, mb_option_adjusted);
}

i32 mb_options_take_changed() {
    // Reads and clears in one atomic step, so a change arriving meanwhile isn't lost; several
    // changes before a call merge into one.
    return g_options_changed.exchange(0);
}

void mb_music_song_registered(i32 handle) {
    if (handle < 0 || handle > 15) return;
    g_song_volume[handle] = 127;
    g_song_option[handle] = 9;
}

void mb_music_song_volume_set(i32 handle, i32 volume) {
    if (handle < 0 || handle > 15) return;
    g_song_volume[handle] = std::min(volume, 127);
    g_song_option[handle] = option_word(kMusicOptionWord);
}

void mb_music_song_started(i32 handle) {
    g_current_song = handle;
    sync_music_volume(1);
}

void sync_music_volume(int immediate) {
    while (g_music_lock.test_and_set(std::memory_order_acquire)) {
    }
    const i32 option = option_word(kMusicOptionWord);
    // The initial handle -1 turns into a huge unsigned value, so one test rejects both negative
    // and too large handles and falls back to 127 at setting 9.
    const u32 song = static_cast<u32>(g_current_song.load());
    const i32 game_volume = song < 16 ? g_song_volume[song].load() : 127;
    const i32 game_option = song < 16 ? g_song_option[song].load() : 9;
    const i32 target = mb_music_target(game_volume, game_option, option);
    const i32 level = immediate ? target : mb_music_ramp(g_music_level, target, 8);
    if (option != g_music_setting) {
        host_log_perf("audio",
                      "Music volume %d -> %d: level %d of 127 (the game set %d at setting %d), "
                      "output gain %d%%",
                      g_music_setting, option, target, game_volume, game_option,
                      mb_audio_gain(0) * 100 / 127);
        g_music_setting = option;
    }
    // A song start sends the volume even if the level is unchanged; a tick sends it just when the
    // ramp moved.
    if (immediate || level != g_music_level) {
        g_music_level = level;
        mb_midi_set_volume(level * mb_audio_gain(0) / 127);
    }
    g_music_lock.clear(std::memory_order_release);
}

void mb_sos_audio_tick() {
    // Each call moves the music level by at most 8, so a fade from 127 to 0 takes 16 calls.
    sync_music_volume(0);
    const i32 option = option_word(kSfxOptionWord);
    if (option != g_sfx_logged) {
        host_log_perf("audio",
                      "Sound FX volume %d -> %d: effects %d%% of the game's volume (0x470715), "
                      "speech table scale %d of 32768, output gain effects %d%% voices %d%%",
                      g_sfx_logged, option, mb_effect_percent(option),
                      mb_speech_volume_word(option), mb_audio_gain(1) * 100 / 127,
                      mb_audio_gain(2) * 100 / 127);
        g_sfx_logged = option;
    }
}
