/*
 * Owns the mixer for the process and decides what drives it: the SDL backend when it opens,
 * otherwise a thread that renders against a clock and discards the result. Both paths leave their
 * mixer in g_state, which the channel operations reach through audio_host_state under the front
 * mutex. A WAV capture hangs on the backend's tap and so needs a device. Shut-down first withdraws
 * the mixer from g_state, then stops whatever renders it, and completes the capture file last.
 */
#include "audio/frontend.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "audio/host_state.h"
#include "audio/log.h"
#include "audio/wav_capture.h"

namespace {

constexpr u32 kRate = 48000;
constexpr u32 kChunk = 1024;

AudioHostState g_state;

SDL_mutex* front_mutex() {
    return audio_front_mutex();
}

// Without a device nothing would pull the plain mixer, and a sound (a speech line, a movie's
// audio) that is waited for would never end. The plain clock renders it in real time and drops
// the result.
struct PlainClock {
    SDL_mutex* lock = nullptr;
    std::thread thread;
    std::atomic<bool> running{false};
} g_plain;

void plain_lock(void*) {
    SDL_LockMutex(g_plain.lock);
}
void plain_unlock(void*) {
    SDL_UnlockMutex(g_plain.lock);
}

i64 steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
std::atomic<i64 (*)()> g_plain_now{steady_ns};

// Renders whole 512-frame periods as the clock passes them; a clock that jumps more than
// eight periods ahead is followed without rendering the gap twice over.
void plain_clock_run(AudioMixer* mixer, i64 next) {
    // Static, so only one clock thread may run at a time; plain_mixer_stop joins the old one.
    static float buffer[kChunk * 2];
    constexpr u32 kPeriod = 512;
    // Comes to 10666666 ns, so 32 ms on the clock render three periods.
    constexpr i64 kPeriodNs = 1000000000LL * kPeriod / kRate;
    while (g_plain.running.load()) {
        const i64 now = g_plain_now.load()();
        int periods = 0;
        while (now >= next + kPeriodNs && periods < 8 * 4) {
            audio_mixer_mix(mixer, buffer, kPeriod);
            next += kPeriodNs;
            ++periods;
        }
        // Time still owed after the loop is given up except for one period, which the next turn
        // renders.
        if (now >= next + kPeriodNs) next = now - kPeriodNs;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

AudioMixer* plain_mixer_start() {
    if (!g_plain.lock) g_plain.lock = SDL_CreateMutex();
    const AudioMixerLocks locks{nullptr, plain_lock, plain_unlock};
    AudioMixer* mixer = audio_mixer_create(kRate, g_plain.lock ? &locks : nullptr);
    // The flag must be set before the thread starts, or the thread could see false and leave at
    // once. Without a lock no thread is started and nothing renders this mixer.
    if (mixer && g_plain.lock) {
        g_plain.running = true;
        // The start time is read here and not in the thread, so time that passes before the thread
        // first runs still counts.
        g_plain.thread = std::thread(plain_clock_run, mixer, g_plain_now.load()());
    }
    return mixer;
}

void plain_mixer_stop(AudioMixer* mixer) {
    // The thread must have ended before the mixer it renders is destroyed; without a thread there
    // is nothing to join.
    if (g_plain.thread.joinable()) {
        g_plain.running = false;
        g_plain.thread.join();
    }
    audio_mixer_destroy(mixer);
}

void wav_tap(const float* frames, u32 count, void*) {
    i16 run[kChunk * 2];
    // Works in pieces that fit the buffer: 2500 frames go out as 1024, 1024 and 452. A frame is 4
    // bytes, two 16-bit samples.
    while (count > 0) {
        const u32 n = std::min(count, kChunk);
        for (u32 k = 0; k < 2 * n; ++k) run[k] = wav_sample(frames[k]);
        std::fwrite(run, 4, n, g_state.capture);
        g_state.capture_bytes += 4 * n;
        frames += 2 * n;
        count -= n;
    }
}

bool open_capture(const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    g_state.capture = f;
    wav_write_header(f, g_state.capture_bytes);
    // Set last, because wav_tap writes to g_state.capture without checking it. The size in the
    // header is provisional until audio_shutdown writes it again.
    sdl_audio_set_tap(wav_tap, nullptr);
    return true;
}

}  // namespace

AudioHostState& audio_host_state() {
    return g_state;
}

// The front-end mutex lives for the whole process: a game thread that still calls a channel
// operation during or after shut-down must find a valid mutex (and no mixer) rather than a
// destroyed one.
SDL_mutex* audio_front_mutex() {
    static SDL_mutex* mutex = SDL_CreateMutex();
    return mutex;
}

int audio_init(int no_device) {
    const AudioBackend* backend = no_device ? nullptr : sdl_audio_backend();
    SDL_mutex* mutex = front_mutex();
    audio_mutex_lock(mutex);
    // A repeated call opens nothing and returns the present live flag. The mutex stays held
    // through the opening below, so channel operations wait for the result.
    if (g_state.mixer) {
        const int live = g_state.live;
        audio_mutex_unlock(mutex);
        return live;
    }
    g_state.mutex = mutex;
    AudioMixer* mixer = backend ? backend->open(kRate) : nullptr;
    if (mixer) {
        g_state.backend = backend;
        g_state.live = 1;
    } else {
        mixer = plain_mixer_start();
    }
    g_state.last_id = 0;
    g_state.mixer = mixer;
    const int live = g_state.live;
    audio_mutex_unlock(mutex);
    return live;
}

int audio_init_headless(const char* path) {
    setenv("MB_AUDIO_HEADLESS", "1", 1);
    if (!g_state.mixer) audio_init(0);
    // Live is still 1 here only if a device opened, which the capture needs, so it must be tested
    // before it is cleared below. A second call therefore finds 0 and opens no capture.
    if (path && g_state.live == 1 && !g_state.capture) open_capture(path);
    g_state.live = 0;
    return 0;
}

int audio_capture_wav(const char* path) {
    // An open capture is kept, so a second path is refused until audio_shutdown has closed the
    // first file.
    if (!g_state.backend || g_state.capture || !path) return 0;
    return open_capture(path) ? 1 : 0;
}

void audio_shutdown() {
    if (!g_state.mixer) return;
    AudioDiagnostics d;
    // Collected while mixer and backend still exist, since the summary below is logged after both
    // are gone.
    audio_get_diagnostics(&d);
    // Channel operations from other threads see no mixer from here on.
    audio_mutex_lock(front_mutex());
    AudioMixer* mixer = g_state.mixer;
    const AudioBackend* backend = g_state.backend;
    g_state.mixer = nullptr;
    audio_mutex_unlock(front_mutex());
    if (backend) {
        // The tap goes first, before the device closes and well before the capture file it writes
        // to is closed.
        sdl_audio_set_tap(nullptr, nullptr);
        backend->close();
    } else {
        plain_mixer_stop(mixer);
    }
    // Times are kept in nanoseconds and printed in milliseconds: 3000000 ns over 2 chunks print as
    // 1.5. With no chunks the average is given as 0.
    host_log("audio",
             "summary: %s, %d Hz, %llu frames mixed, peak %.2f, limiter scaled %llu frames "
             "(lowest gain %.2f), %llu clipped samples, %llu underruns, %llu backlog drops, %llu "
             "producer stalls, mixer %.3f ms average and %.3f ms longest per chunk, %u voices "
             "started, %u voices stolen, %u blocks queued, %u streamed voices ended",
             d.driver, d.rate, static_cast<unsigned long long>(d.frames_mixed), d.peak,
             static_cast<unsigned long long>(d.limited_frames), d.lowest_gain,
             static_cast<unsigned long long>(d.clipped_samples),
             static_cast<unsigned long long>(d.underruns),
             static_cast<unsigned long long>(d.backlog_drops),
             static_cast<unsigned long long>(d.producer_stalls),
             d.mix_chunks ? static_cast<double>(d.mix_time_total) / d.mix_chunks / 1000000.0 : 0.0,
             static_cast<double>(d.mix_chunk_longest) / 1000000.0, d.voices_started,
             d.voices_stolen, d.blocks_queued, d.streamed_ended);
    if (g_state.capture) {
        wav_write_header(g_state.capture, g_state.capture_bytes);
        std::fclose(g_state.capture);
    }
    audio_mutex_lock(front_mutex());
    g_state = AudioHostState{};
    audio_mutex_unlock(front_mutex());
    audio_set_logger(nullptr);
}

void audio_get_diagnostics(AudioDiagnostics* out) {
    *out = AudioDiagnostics{};
    out->rate = static_cast<i32>(kRate);
    std::snprintf(out->driver, sizeof out->driver, "%s",
                  g_state.backend ? g_state.backend->name() : "none");
    out->live = g_state.live;
    // Full gain is the neutral value; a zero here would read as total limiting when there is no
    // mixer.
    out->lowest_gain = 1.0f;
    if (g_state.mixer) {
        AudioMixerStats s;
        audio_mixer_stats(&s, g_state.mixer);
        out->frames_mixed = s.frames_mixed;
        out->clipped_samples = s.clipped_samples;
        out->limited_frames = s.limited_frames;
        out->lowest_gain = s.lowest_gain;
        out->peak = s.peak;
    }
    if (g_state.backend) {
        AudioDeviceStats ds;
        sdl_audio_stats(&ds);
        out->underruns = ds.underruns;
        out->backlog_drops = ds.backlog_drops;
        out->producer_stalls = ds.producer_stalls;
        out->queue_target = ds.queue_target;
        AudioMixTiming t;
        sdl_audio_mix_stats(&t);
        out->mix_chunks = t.chunks;
        out->mix_time_total = t.total_ns;
        out->mix_chunk_longest = t.longest_ns;
    }
    audio_mutex_lock(front_mutex());
    out->voices_started = g_state.voices_started;
    out->voices_stolen = g_state.voices_stolen;
    out->blocks_queued = g_state.blocks_queued;
    out->streamed_ended = g_state.streamed_ended;
    audio_mutex_unlock(front_mutex());
}

u32 audio_underruns() {
    if (!g_state.backend) return 0;
    AudioDeviceStats ds;
    sdl_audio_stats(&ds);
    return static_cast<u32>(ds.underruns);
}

void audio_set_plain_clock(i64 (*now_ns)()) {
    // A running clock thread picks the new function up on its next turn. If the new clock is
    // behind the time already rendered, nothing is rendered until it catches up.
    g_plain_now.store(now_ns ? now_ns : steady_ns);
}

int audio_rate() {
    return static_cast<int>(kRate);
}
int audio_live() {
    return g_state.live;
}
