/*
 * Plays MIDI messages as stereo float audio through one FluidSynth instance kept in a shared state
 * record. Start-up builds the settings, the synthesizer, its SoundFont and last a mixer channel
 * that pulls frames back through the render function; a failed step unwinds what exists and leaves
 * an error text. Messages arrive as raw MIDI bytes and are dropped while no synthesizer exists.
 * Shutdown stops the channel first, then deletes the synthesizer under the MIDI lock. Session
 * start-up picks the SoundFont path and falls back to a MIDI device or silence.
 */
#include "audio/synth.h"

#include <fluidsynth.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "audio/channels.h"
#include "audio/frontend.h"
#include "audio/log.h"
#include "audio/midi_output.h"

namespace {

// A null synth means not running, and channel 0 means no mixer channel. The frames and most_voices
// counters are not cleared by a start or stop, so they run on across restarts.
struct SynthState {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    i32 channel = 0;
    i32 most_voices = 0;
    u64 frames = 0;
    char error[256] = {};
    char description[256] = {};
} g_synth;

void log_fluid(int level, const char* message, void*) {
    // FluidSynth numbers panic 0, error 1 and warning 2, so a level below 2 is logged as an error.
    host_log("music", "FluidSynth %s: %s", level < 2 ? "error" : "warning", message);
}

void pull(float* frames, i32 count, void*) {
    mb_synth_render(frames, count);
}

// Undoes a partial start in reverse order: the channel that pulls from the synthesizer, the
// synthesizer, then the settings it was built from. Returns 0 so that a failing step can return
// this call directly.
i32 fail(const char* text) {
    std::snprintf(g_synth.error, sizeof g_synth.error, "%s", text);
    if (g_synth.channel) audio_stop(g_synth.channel);
    if (g_synth.synth) delete_fluid_synth(g_synth.synth);
    if (g_synth.settings) delete_fluid_settings(g_synth.settings);
    g_synth.synth = nullptr;
    g_synth.settings = nullptr;
    g_synth.channel = 0;
    return 0;
}

// Follows Linux's /proc/self/exe link; if that cannot be read, the current directory stands in.
std::string executable_dir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec).string() : exe.parent_path().string();
}

}  // namespace

// Returns 1 when running and 0 on failure, with the reason in mb_synth_error. A call while already
// running returns 1 and ignores the new path.
i32 mb_synth_start(const char* path) {
    g_synth.error[0] = 0;
    if (g_synth.synth) return 1;
    fluid_set_log_function(FLUID_PANIC, log_fluid, nullptr);
    fluid_set_log_function(FLUID_ERR, log_fluid, nullptr);
    fluid_set_log_function(FLUID_WARN, log_fluid, nullptr);
    // A null handler silences the info and debug levels.
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    g_synth.settings = new_fluid_settings();
    if (!g_synth.settings) return fail("FluidSynth settings could not be created");
    fluid_settings_setnum(g_synth.settings, "synth.sample-rate", audio_rate());
    fluid_settings_setint(g_synth.settings, "synth.polyphony", 128);
    fluid_settings_setnum(g_synth.settings, "synth.gain", 0.4);
    fluid_settings_setint(g_synth.settings, "synth.reverb.active", 1);
    fluid_settings_setint(g_synth.settings, "synth.chorus.active", 1);
    // In gm mode FluidSynth disregards bank-select controllers, so a song cannot switch to another
    // bank.
    fluid_settings_setstr(g_synth.settings, "synth.midi-bank-select", "gm");
    g_synth.synth = new_fluid_synth(g_synth.settings);
    if (!g_synth.synth) return fail("FluidSynth could not create the synthesizer");
    if (!path || !*path) return fail("no SoundFont was found next to the game");
    if (fluid_synth_sfload(g_synth.synth, path, 1) == FLUID_FAILED)
        return fail("the SoundFont could not be loaded");
    // Here and in the effect calls below, -1 addresses all channels or effect groups at once.
    fluid_synth_set_interp_method(g_synth.synth, -1, FLUID_INTERP_4THORDER);
    fluid_synth_set_reverb_group_roomsize(g_synth.synth, -1, 0.4);
    fluid_synth_set_reverb_group_damp(g_synth.synth, -1, 0.3);
    fluid_synth_set_reverb_group_width(g_synth.synth, -1, 0.5);
    fluid_synth_set_reverb_group_level(g_synth.synth, -1, 0.45);
    fluid_synth_set_chorus_group_nr(g_synth.synth, -1, 3);
    fluid_synth_set_chorus_group_level(g_synth.synth, -1, 1.2);
    fluid_synth_set_chorus_group_speed(g_synth.synth, -1, 0.3);
    fluid_synth_set_chorus_group_depth(g_synth.synth, -1, 6.0);
    fluid_synth_set_chorus_group_type(g_synth.synth, -1, FLUID_CHORUS_MOD_SINE);
    // The channel is opened last, so the mixer cannot pull frames before the SoundFont and effects
    // are in place.
    g_synth.channel = audio_play_synth(pull, nullptr, 127);
    if (!g_synth.channel) return fail("the mixer has no room for the synthesizer");
    char version[32];
    std::snprintf(version, sizeof version, "%s", fluid_version_str());
    std::snprintf(g_synth.description, sizeof g_synth.description,
                  "FluidSynth %s, %d voices, 4th-order interpolation, reverb and chorus on, "
                  "SoundFont %s",
                  version, 128, path);
    return 1;
}

// Handles are tested before use, so a call after a failed start or an earlier stop finds nothing
// to delete.
void mb_synth_stop() {
    if (g_synth.channel) audio_stop(g_synth.channel);  // no render runs after this
    // Senders test for the synthesizer under the MIDI lock: delete it under the same lock.
    mb_midi_locked([] {
        if (g_synth.synth) delete_fluid_synth(g_synth.synth);
        if (g_synth.settings) delete_fluid_settings(g_synth.settings);
        g_synth.synth = nullptr;
        g_synth.settings = nullptr;
    });
    g_synth.channel = 0;
}

i32 mb_synth_active() {
    return g_synth.synth != nullptr;
}

// Takes one complete message with its status byte first; running status is not handled. Missing
// data bytes count as 0.
void mb_synth_message(const u8* b, i32 length) {
    fluid_synth_t* s = g_synth.synth;
    if (length < 1 || !s) return;
    if (b[0] == 0xF0) {
        // FluidSynth wants the body without its F0 and F7 framing: for F0 7E 7F 09 01 F7, n goes
        // from 5 to 4 and 7E 7F 09 01 is passed.
        i32 n = length - 1;
        if (n > 0 && b[length - 1] == 0xF7) --n;
        fluid_synth_sysex(s, reinterpret_cast<const char*>(b + 1), n, nullptr, nullptr, nullptr, 0);
        return;
    }
    const int d1 = length > 1 ? (b[1] & 0x7F) : 0;
    const int d2 = length > 2 ? (b[2] & 0x7F) : 0;
    const int n = b[0] & 0x0F;
    switch (b[0] & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(s, n, d1);
            break;
        case 0x90:
            // MIDI treats a note-on with velocity 0 as a note-off.
            if (d2 == 0)
                fluid_synth_noteoff(s, n, d1);
            else
                fluid_synth_noteon(s, n, d1, d2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(s, n, d1, d2);
            break;
        case 0xB0:
            fluid_synth_cc(s, n, d1, d2);
            break;
        case 0xC0:
            fluid_synth_program_change(s, n, d1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(s, n, d1);
            break;
        case 0xE0:
            // The bend is 14 bits, low 7 first: d1 = 0 and d2 = 64 give 8192, the centre.
            fluid_synth_pitch_bend(s, n, d2 * 128 + d1);
            break;
        default:
            break;
    }
}

// Without a synthesizer, or with no frames asked for, the buffer is left untouched.
void mb_synth_render(float* frames, i32 count) {
    if (!g_synth.synth || count <= 0) return;
    // Left starts at float 0 and right at float 1, both with a stride of 2, so frame 3 lands in
    // floats 6 and 7.
    fluid_synth_write_float(g_synth.synth, count, frames, 0, 2, frames, 1, 2);
    g_synth.frames += static_cast<u64>(count);
    const int voices = fluid_synth_get_active_voice_count(g_synth.synth);
    if (voices > g_synth.most_voices) g_synth.most_voices = voices;
}

void mb_synth_counters(u64* frames, i32* most_voices) {
    if (frames) *frames = g_synth.frames;
    if (most_voices) *most_voices = g_synth.most_voices;
}

const char* mb_synth_error() {
    return g_synth.error;
}
const char* mb_synth_description() {
    return g_synth.description;
}

// An empty environment variable counts as unset. The path is returned unchecked; StartMusic tests
// that it is a file.
std::string FindSoundFont(const std::string& setting) {
    const char* env = std::getenv("MIREBROOK_SOUNDFONT");
    if (env && *env) return env;
    if (!setting.empty()) return setting;
    return (std::filesystem::path(executable_dir()) / "soundfonts" / "GeneralUser-GS.sf2").string();
}

// Both a missing SoundFont and a failed start reach the fallback at the end. A null log is
// allowed.
void StartMusic(bool headless, const std::string& setting,
                void (*log)(const char* level, const char* text)) {
    const std::string path = FindSoundFont(setting);
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        if (mb_synth_start(path.c_str())) {
            if (log) log("info", (std::string("music: ") + mb_synth_description()).c_str());
            return;
        }
        if (log)
            log("error",
                (std::string("music: the synthesizer could not start: ") + mb_synth_error())
                    .c_str());
    } else if (log) {
        log("error", ("music: the SoundFont " + path + " is missing").c_str());
    }
    if (!headless) mb_midi_open_device();
    if (log) log("warn", "music: no synthesizer, the songs are silent");
}
