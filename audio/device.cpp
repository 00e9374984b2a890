/*
 * Plays the mixer's output through an SDL queue that a dedicated thread keeps filled. Opening
 * creates the mutexes, mixer, device and pacer before starting that thread; closing joins it
 * before destroying anything it uses. On each round the thread asks the pacer how much silence and
 * mixed sound to send, queues it, then sleeps until the next deadline. All of this state sits in
 * one global record, and its state mutex lets rate changes, the tap and the statistics calls run
 * beside the thread.
 */
#include "audio/device.h"

#include <SDL.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio/log.h"

namespace {

constexpr u32 kChunk = 1024;
constexpr u32 kFrameBytes = 8;  // stereo 32-bit float

// mixer_mutex is lent to the mixer through the lock callbacks, while state_mutex covers the
// stream, pacer, tap and timing. The producer calls the mixer with state_mutex held, so code
// holding mixer_mutex must not wait for state_mutex.
struct SdlAudioDevice {
    SDL_mutex* mixer_mutex;
    SDL_mutex* state_mutex;
    SDL_AudioDeviceID stream;
    AudioMixer* mixer;
    SDL_Thread* producer;
    SDL_atomic_t running;
    AudioPacer pacer;
    i32 subsystem_started;
    i32 stats;
    u64 last_underruns, last_backlog_drops;
    u64 last_report;
    AudioTap tap;
    void* tap_context;
    AudioMixTiming timing;
    u32 rate;
    float buffer[kChunk * 2];
};

SdlAudioDevice g_dev;

// A steady clock keeps deadlines and intervals unaffected by changes to the system time.
i64 now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void mixer_lock(void*) {
    SDL_LockMutex(g_dev.mixer_mutex);
}
void mixer_unlock(void*) {
    SDL_UnlockMutex(g_dev.mixer_mutex);
}

// Opens the playback device: float32 stereo at rate, fed through SDL_QueueAudio.
SDL_AudioDeviceID open_stream(u32 rate, SDL_AudioSpec* have) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_F32LSB;
    want.channels = 2;
    want.samples = kChunk;
    want.callback = nullptr;
    // The last argument allows no format changes, so SDL converts for the hardware itself and the
    // queue keeps taking stereo floats at the requested rate.
    return SDL_OpenAudioDevice(nullptr, 0, &want, have, 0);
}

const char* format_name(SDL_AudioFormat f) {
    switch (f) {
        case AUDIO_F32LSB:
            return "f32le";
        case AUDIO_S16LSB:
            return "s16le";
        case AUDIO_S32LSB:
            return "s32le";
        case AUDIO_U8:
            return "u8";
        default:
            return "other";
    }
}

u32 queued_bytes() {
    return g_dev.stream ? SDL_GetQueuedAudioSize(g_dev.stream) : 0;
}

bool push(const float* frames, u32 n) {
    // The tap runs on the producer thread with state_mutex held, so a slow tap delays queuing. It
    // sees a block even when SDL then refuses it.
    if (g_dev.tap) g_dev.tap(frames, n, g_dev.tap_context);
    return SDL_QueueAudio(g_dev.stream, frames, n * kFrameBytes) == 0;
}

int producer(void*) {
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    while (SDL_AtomicGet(&g_dev.running) == 1) {
        const i64 now = now_ns();
        SDL_LockMutex(g_dev.state_mutex);
        const AudioPacerPlan plan = audio_pacer_tick(&g_dev.pacer, now, queued_bytes());
        // Clearing comes first, otherwise it would also discard the silence and sound queued
        // below.
        if (plan.clear) SDL_ClearQueuedAudio(g_dev.stream);
        for (u32 left = plan.silence_frames; left > 0;) {
            const u32 n = std::min(left, kChunk);
            std::memset(g_dev.buffer, 0, sizeof(float) * 2 * n);
            // When the queue refuses a block, the rest of this part of the plan is dropped and the
            // pacer decides again on the next round.
            if (!push(g_dev.buffer, n)) break;
            left -= n;
        }
        for (u32 left = plan.mix_frames; left > 0;) {
            const u32 n = std::min(left, kChunk);
            // Times only the mixing; tap and queue costs stay out of the figures.
            const i64 t0 = now_ns();
            audio_mixer_mix(g_dev.mixer, g_dev.buffer, n);
            const u64 elapsed = static_cast<u64>(now_ns() - t0);
            ++g_dev.timing.chunks;
            g_dev.timing.total_ns += elapsed;
            g_dev.timing.longest_ns = std::max(g_dev.timing.longest_ns, elapsed);
            if (!push(g_dev.buffer, n)) break;
            left -= n;
        }
        const bool changed = g_dev.pacer.underruns != g_dev.last_underruns ||
                             g_dev.pacer.backlog_drops != g_dev.last_backlog_drops;
        const u64 interval = g_dev.stats ? 5000000000ull : 30000000000ull;
        // With statistics on, a report is due every 5 seconds; otherwise at most every 30, and
        // only if underruns or backlog drops changed. The remembered counters move only when a
        // report is written, so trouble inside an interval is still reported later.
        if (static_cast<u64>(now) - g_dev.last_report >= interval && (changed || g_dev.stats)) {
            g_dev.last_report = static_cast<u64>(now);
            char report[320];
            audio_pacer_report(&g_dev.pacer, report, sizeof report);
            host_log("audio", "%s: %s", changed ? "queue trouble" : "queue", report);
            g_dev.last_underruns = g_dev.pacer.underruns;
            g_dev.last_backlog_drops = g_dev.pacer.backlog_drops;
        }
        // Unlocks before sleeping, so that rate, tap and statistics calls can get in between
        // rounds.
        SDL_UnlockMutex(g_dev.state_mutex);
        // The deadline is an absolute time, so work already done shortens the sleep: with 10 ms to
        // the deadline and 3 ms spent, 7 ms remain. A missed deadline means no sleep.
        const i64 wait = plan.next_deadline - now_ns();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
    }
    return 0;
}

}  // namespace

// The tests run in order of priority: a driver set in the environment beats headless mode, which
// beats the default. A null driver means no hint is set. sdl_open passes 1 for default_wanted, so
// it never reaches the last choice.
AudioDriverChoice audio_choose_driver(int default_wanted, const char* env_driver, bool headless) {
    if (env_driver && *env_driver) return {nullptr, 2};
    if (headless) return {"dummy", 3};
    if (default_wanted) return {nullptr, 1};
    return {"wasapi", 0};
}

bool audio_stats_requested(const char* value) {
    // Only the first character is examined, so "0" and "01" are off while "1" and "yes" are on.
    return value && *value && value[0] != '0';
}

bool audio_headless_requested(const char* value) {
    if (!value) return false;
    return std::strcmp(value, "1") == 0 || strcasecmp(value, "true") == 0;
}

void audio_backend_line(char* buffer, size_t size, u32 rate, const char* driver) {
    std::snprintf(buffer, size, "Audio: SDL2 backend initialized, %u Hz, stereo, driver %s", rate,
                  driver && *driver ? driver : "unknown");
}

const AudioBackend* sdl_audio_backend() {
    static const AudioBackend backend{sdl_open, sdl_set_rate, sdl_close, sdl_name};
    return &backend;
}

const char* sdl_name() {
    const char* name = g_dev.subsystem_started ? SDL_GetCurrentAudioDriver() : nullptr;
    return name ? name : "none";
}

AudioMixer* sdl_open(u32 rate) {
    const char* stats_env = std::getenv("MB_AUDIO_STATS");
    // A second open without a close is refused, because it would overwrite the running device's
    // handles.
    if (rate == 0 || g_dev.mixer) return nullptr;
    const AudioDriverChoice choice =
        audio_choose_driver(1, std::getenv("SDL_AUDIODRIVER"),
                            audio_headless_requested(std::getenv("MB_AUDIO_HEADLESS")));
    // The hint must be set before the subsystem starts, since SDL picks its driver there.
    if (choice.driver) SDL_SetHint(SDL_HINT_AUDIODRIVER, choice.driver);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        host_log("audio", "SDL2 audio could not start: %s", SDL_GetError());
        return nullptr;
    }
    g_dev.subsystem_started = 1;
    g_dev.mixer_mutex = SDL_CreateMutex();
    g_dev.state_mutex = SDL_CreateMutex();
    SDL_AudioSpec have{};
    if (g_dev.mixer_mutex && g_dev.state_mutex) {
        const AudioMixerLocks locks{nullptr, mixer_lock, mixer_unlock};
        g_dev.mixer = audio_mixer_create(rate, &locks);
        if (g_dev.mixer) g_dev.stream = open_stream(rate, &have);
    }
    // A missing mutex, mixer or device all end up here with no stream, and sdl_close releases
    // whatever was created.
    if (!g_dev.stream) {
        host_log("audio", "SDL2 audio device could not be opened (driver %s): %s", sdl_name(),
                 SDL_GetError());
        sdl_close();
        return nullptr;
    }
    // SDL opens devices paused; without this call the queue would never drain.
    SDL_PauseAudioDevice(g_dev.stream, 0);
    g_dev.rate = rate;
    g_dev.stats = audio_stats_requested(stats_env);
    audio_pacer_init(&g_dev.pacer, rate, kFrameBytes);
    // The pacer and this flag must be ready before the thread exists: the producer reads both at
    // once and would exit on a flag of 0.
    SDL_AtomicSet(&g_dev.running, 1);
    g_dev.producer = SDL_CreateThread(producer, "mirebrook-audio", nullptr);
    if (!g_dev.producer) {
        host_log("audio", "SDL2 audio thread could not start: %s", SDL_GetError());
        SDL_AtomicSet(&g_dev.running, 0);
        sdl_close();
        return nullptr;
    }
    // Converts the queue target to milliseconds by way of bytes: 3 periods of 480 frames would be
    // 11520 bytes, or 30 ms at 48000 Hz.
    const double target_ms =
        audio_pacer_bytes_to_ms(&g_dev.pacer, static_cast<double>(g_dev.pacer.queue_target) *
                                                  g_dev.pacer.period_frames * kFrameBytes);
    host_log("audio",
             "SDL2 pacer active (policy %d): source %d Hz %d ch %s, device %d Hz %d ch %s, driver "
             "%s, %u-frame periods, queue target %u periods (%.1f ms), device buffer %s frames",
             1, static_cast<int>(rate), 2, format_name(AUDIO_F32LSB), have.freq, have.channels,
             format_name(have.format), sdl_name(), g_dev.pacer.period_frames,
             g_dev.pacer.queue_target, target_ms, "1024");
    return g_dev.mixer;
}

void sdl_close() {
    if (g_dev.producer) {
        SDL_AtomicSet(&g_dev.running, 0);
        // Waits for the producer to leave its loop, after which the pacer can be read without the
        // lock and the device and mixer can go.
        SDL_WaitThread(g_dev.producer, nullptr);
        g_dev.producer = nullptr;
        if (g_dev.stream && g_dev.pacer.wakeups > 0) {
            char report[320];
            audio_pacer_report(&g_dev.pacer, report, sizeof report);
            host_log("audio", "%s: %s", "shutdown", report);
            g_dev.last_underruns = g_dev.pacer.underruns;
            g_dev.last_backlog_drops = g_dev.pacer.backlog_drops;
        }
    }
    if (g_dev.stream) SDL_CloseAudioDevice(g_dev.stream);
    // The mixer goes before its mutex, because its lock callbacks use that mutex.
    audio_mixer_destroy(g_dev.mixer);
    if (g_dev.mixer_mutex) SDL_DestroyMutex(g_dev.mixer_mutex);
    if (g_dev.state_mutex) SDL_DestroyMutex(g_dev.state_mutex);
    if (g_dev.subsystem_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Clearing the record lets sdl_open run again. It also removes the tap, which has to be set
    // anew after each open.
    g_dev = SdlAudioDevice{};
}

// SDL2's queue-fed device has a fixed input format: a new rate reopens the device.
void sdl_set_rate(u32 rate) {
    if (rate == 0 || !g_dev.stream) return;
    SDL_LockMutex(g_dev.state_mutex);
    SDL_AudioSpec have{};
    // The new device is opened before the old one is closed, so a failure leaves playback running
    // at the old rate. On success, sound still queued on the old device is lost.
    const SDL_AudioDeviceID reopened = open_stream(rate, &have);
    if (reopened) {
        SDL_CloseAudioDevice(g_dev.stream);
        g_dev.stream = reopened;
        SDL_PauseAudioDevice(g_dev.stream, 0);
        g_dev.rate = rate;
        // Mixer and pacer change under the same lock as the stream, so the producer never mixes at
        // one rate for a device running at another.
        audio_mixer_set_rate(g_dev.mixer, rate);
        audio_pacer_set_rate(&g_dev.pacer, rate);
    }
    SDL_UnlockMutex(g_dev.state_mutex);
}

void sdl_audio_set_tap(AudioTap tap, void* context) {
    // The mutex exists only while the device is open, so an earlier call has no effect. Setting
    // both fields under it stops the producer from pairing a new tap with an old context.
    if (!g_dev.state_mutex) return;
    SDL_LockMutex(g_dev.state_mutex);
    g_dev.tap = tap;
    g_dev.tap_context = context;
    SDL_UnlockMutex(g_dev.state_mutex);
}

// Copies the counters under the lock, so they all belong to the same moment; without an open
// device they are all zero.
void sdl_audio_stats(AudioDeviceStats* out) {
    *out = AudioDeviceStats{};
    if (!g_dev.state_mutex) return;
    SDL_LockMutex(g_dev.state_mutex);
    const AudioPacer& p = g_dev.pacer;
    *out = {p.wakeups,         p.underruns,      p.backlog_drops, p.dropped_frames,
            p.producer_stalls, p.silence_frames, p.mixed_frames,  p.longest_gap,
            p.queued_minimum,  p.queued_maximum, p.queue_target,  p.peak_target};
    SDL_UnlockMutex(g_dev.state_mutex);
}

void sdl_audio_mix_stats(AudioMixTiming* out) {
    *out = AudioMixTiming{};
    if (!g_dev.state_mutex) return;
    SDL_LockMutex(g_dev.state_mutex);
    *out = g_dev.timing;
    SDL_UnlockMutex(g_dev.state_mutex);
}

u32 sdl_audio_device_queued_frames() {
    if (!g_dev.state_mutex) return 0;
    SDL_LockMutex(g_dev.state_mutex);
    // Converts bytes to stereo float frames: 8192 queued bytes are 1024 frames.
    const u32 frames = queued_bytes() / kFrameBytes;
    SDL_UnlockMutex(g_dev.state_mutex);
    return frames;
}
