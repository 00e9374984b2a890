#include "audio/speech_player.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "audio/channels.h"
#include "audio/log.h"
#include "audio/mixer.h"
#include "install/versions/resolve_no_case.h"

namespace {

constexpr u32 kRate = 48000;
constexpr u32 kOffsetTable = 0x8000;
constexpr u32 kMaxLines = 4096;
constexpr u32 kCompareBytes = 16384;

struct SpeechIndexEntry {
    char id[12];
    u32 data_offset;
    u32 bytes;
    u32 pages;
};

struct SpeechEngine {
    AudioMixer* mixer = nullptr;
    SDL_mutex* mixer_lock = nullptr;
    AudioVoice* track = nullptr;
    u8* audio = nullptr;  // the current line's PCM, owned
    i32 channel = 0;
    i32 started = 0;
    char error[160] = {};
    std::FILE* voices = nullptr;
    std::vector<SpeechIndexEntry> entries;
    i32 count = 0;
    i32 current = -1;
    i64 frames = 0;
    i64 rate = 0;
    i32 paused = 0;
    SpeechStats stats{};
    SDL_mutex* mutex = nullptr;
    SDL_cond* cond = nullptr;
    std::atomic<i32> mix_count{0};
    std::atomic<i32> waiters{0};
    std::atomic<i32> wake{0};
};

SpeechEngine S;
char g_version[32];

// Serialises the engine's operations, so that the main thread's shut-down never tears the
// engine down under a game thread that is still inside one of them. Recursive: operations
// call each other. The mixing thread never takes it.
std::recursive_mutex g_api;
struct ApiLock {
    ApiLock() { g_api.lock(); }
    ~ApiLock() { g_api.unlock(); }
    ApiLock(const ApiLock&) = delete;
    ApiLock& operator=(const ApiLock&) = delete;
};

void lock_mixer(void* m) {
    SDL_LockMutex(static_cast<SDL_mutex*>(m));
}
void unlock_mixer(void* m) {
    SDL_UnlockMutex(static_cast<SDL_mutex*>(m));
}

u32 le32(const u8* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24;
}

void translate(u8* bytes, u32 n, const u8* first, const u8* second) {
    if (!first || !second) return;
    for (u32 i = 0; i < n; ++i) bytes[i] = (i & 1) ? second[bytes[i]] : first[bytes[i]];
}

void release_audio(void* p) {
    std::free(p);
}

int generate(float* frames, i32 count) {
    if (!S.mixer) return 0;
    audio_mixer_mix(S.mixer, frames, static_cast<u32>(count));
    S.mix_count.fetch_add(1);
    if (S.waiters.load() != 0) {
        SDL_LockMutex(S.mutex);
        SDL_CondBroadcast(S.cond);
        SDL_UnlockMutex(S.mutex);
    }
    // The track may be replaced by the game thread meanwhile: look at the mixer's own voices.
    int playing = 0;
    audio_mixer_lock(S.mixer);
    for (const AudioVoice* v = S.mixer->voices; v; v = v->next) playing |= v->playing;
    audio_mixer_unlock(S.mixer);
    return playing;
}

void synth(float* frames, i32 count, void*) {
    // The host mixer hands a zeroed scratch; the speech mixer writes its frames over it.
    static thread_local float mixed[1024 * 2];
    if (!S.mixer) return;
    generate(mixed, count);
    for (i32 k = 0; k < 2 * count; ++k) frames[k] += mixed[k];
}

i64 track_position() {
    if (!S.track) return 0;
    u32 play = 0;
    audio_voice_positions(S.track, &play, nullptr);
    return play / 2;
}

bool track_playing() {
    return S.track && audio_voice_status(S.track) != 0;
}

void destroy_track() {
    audio_voice_destroy(S.track);  // releases the line's PCM
    S.track = nullptr;
    S.audio = nullptr;
}

void account(const char* how, i64 credited) {
    S.stats.frames_played += static_cast<u64>(credited);
    host_log("speech", "modern playback %s, frames consumed %lld of %lld", how,
             static_cast<long long>(credited), static_cast<long long>(S.frames));
    S.current = -1;
}

}  // namespace

i32 mb_speech_start() {
    const ApiLock api;
    if (S.mixer) return 1;
    S.error[0] = 0;
    S.started = 1;
    // The sleep's mutex and condition live for the process: a waiter may still be inside
    // mb_speech_wait_mix when the engine stops.
    if (!S.mutex) S.mutex = SDL_CreateMutex();
    if (!S.cond) S.cond = SDL_CreateCond();
    S.mixer_lock = SDL_CreateMutex();
    if (S.mixer_lock) {
        const AudioMixerLocks locks{S.mixer_lock, lock_mixer, unlock_mixer};
        S.mixer = audio_mixer_create(kRate, &locks);
    }
    if (S.mixer && S.mutex && S.cond) {
        S.channel = audio_play_synth(synth, nullptr, 127);
        S.current = -1;
        SDL_version v;
        SDL_GetVersion(&v);
        std::snprintf(g_version, sizeof g_version, "%d.%d.%d", v.major, v.minor, v.patch);
        host_log("speech",
                 "backend the host mixer on SDL2 %s, memory mixer %d Hz float stereo, no device "
                 "of its own",
                 g_version, static_cast<int>(kRate));
        return 1;
    }
    char text[160];
    std::snprintf(text, sizeof text, "SDL2: %s", SDL_GetError());
    mb_speech_stop_engine();
    std::snprintf(S.error, sizeof S.error, "%s", text);
    return 0;
}

void mb_speech_stop_engine() {
    const ApiLock api;
    if (!S.started) return;
    if (S.channel) audio_stop(S.channel);
    destroy_track();
    audio_mixer_destroy(S.mixer);
    S.mixer = nullptr;
    if (S.voices) std::fclose(S.voices);
    if (S.mixer_lock) SDL_DestroyMutex(S.mixer_lock);
    const SpeechStats& st = S.stats;
    host_log(
        "speech",
        "summary: %llu speeches started, %llu completed, %llu skipped, %llu interrupted, %llu "
        "legacy playbacks suppressed, %llu fallbacks, %llu restarts after the end detected, "
        "%llu of %llu frames played",
        static_cast<unsigned long long>(st.started), static_cast<unsigned long long>(st.completed),
        static_cast<unsigned long long>(st.skipped),
        static_cast<unsigned long long>(st.interrupted),
        static_cast<unsigned long long>(st.suppressed),
        static_cast<unsigned long long>(st.fallbacks), static_cast<unsigned long long>(st.restarts),
        static_cast<unsigned long long>(st.frames_played),
        static_cast<unsigned long long>(st.frames_expected));
    S.voices = nullptr;
    S.entries.clear();
    S.count = 0;
    S.current = -1;
    S.frames = S.rate = 0;
    S.paused = 0;
    S.stats = SpeechStats{};
    S.mixer_lock = nullptr;
    S.channel = 0;
    S.started = 0;
    S.mix_count = 0;
    S.waiters = 0;
    S.wake = 0;
}

i32 mb_speech_active() {
    const ApiLock api;
    return S.mixer != nullptr;
}
const char* mb_speech_error() {
    return S.error;
}
const char* mb_speech_version() {
    return g_version;
}

i32 mb_speech_open_voices(const char* path) {
    const ApiLock api;
    if (S.voices) return 1;
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    const long size_l = std::ftell(f);
    const u64 size = size_l > 0 ? static_cast<u64>(size_l) : 0;
    auto fail = [&] {
        std::fclose(f);
        return 0;
    };
    u8 head[12];
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(head, 1, 12, f) != 12) return fail();
    const u32 count = le32(head);
    if (count < 1 || count > kMaxLines || le32(head + 8) != kOffsetTable) return fail();
    std::vector<SpeechIndexEntry> entries(count);
    for (u32 i = 0; i < count; ++i) {
        std::fseek(f, static_cast<long>(12 + 8 * i), SEEK_SET);
        if (std::fread(entries[i].id, 1, 8, f) != 8) return fail();
    }
    std::vector<u32> offsets(count);
    std::fseek(f, kOffsetTable, SEEK_SET);
    std::vector<u8> raw(4 * static_cast<size_t>(count));
    if (std::fread(raw.data(), 1, raw.size(), f) != raw.size()) return fail();
    for (u32 i = 0; i < count; ++i) offsets[i] = le32(raw.data() + 4 * i);
    std::vector<u32> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    for (u32 j = 0; j < count; ++j) {
        const u32 at = offsets[j];
        u64 end = size;
        for (u32 o : sorted) {
            if (o > at) {
                end = o;
                break;
            }
        }
        if (end < at || end - at < 24) continue;
        u8 h[24];
        std::fseek(f, static_cast<long>(at), SEEK_SET);
        if (std::fread(h, 1, 24, f) != 24) continue;
        entries[j].bytes = le32(h + 4);
        entries[j].pages = le32(h + 20);
        if (entries[j].bytes != 0 && entries[j].bytes <= end - at - 24)
            entries[j].data_offset = static_cast<u32>(end - entries[j].bytes);
    }
    S.voices = f;
    S.entries = std::move(entries);
    S.count = static_cast<i32>(count);
    host_log("speech", "VOICES: %d entries indexed", S.count);
    return 1;
}

i32 mb_speech_entry_count() {
    const ApiLock api;
    return S.count;
}
u32 mb_speech_entry_bytes(i32 i) {
    const ApiLock api;
    return i >= 0 && i < S.count ? S.entries[i].bytes : 0;
}
u32 mb_speech_entry_pages(i32 i) {
    const ApiLock api;
    return i >= 0 && i < S.count ? S.entries[i].pages : 0;
}
const char* mb_speech_entry_name(i32 i) {
    const ApiLock api;
    return i >= 0 && i < S.count ? S.entries[i].id : "";
}

u32 mb_speech_read_entry(i32 i, u32 offset, u8* buffer, u32 maximum) {
    const ApiLock api;
    if (i < 0 || i >= S.count || !S.voices) return 0;
    const SpeechIndexEntry& e = S.entries[i];
    if (e.data_offset == 0 || offset >= e.bytes) return 0;
    const u32 n = std::min(maximum, e.bytes - offset);
    std::fseek(S.voices, static_cast<long>(e.data_offset + offset), SEEK_SET);
    return static_cast<u32>(std::fread(buffer, 1, n, S.voices));
}

i32 mb_speech_identify_stream(u32 size, const u8* bytes, u32 available, const u8* first,
                              const u8* second) {
    const ApiLock api;
    if (!S.voices) return -1;
    std::vector<u8> buf(kCompareBytes);
    const u32 n = std::min({available, size, kCompareBytes});
    int candidates = 0;
    i32 found = -1;
    for (i32 i = 0; i < S.count && found < 0; ++i) {
        const SpeechIndexEntry& e = S.entries[i];
        if (e.data_offset == 0 || e.bytes != size) continue;
        ++candidates;
        if (n == 0) {
            found = i;
            break;
        }
        if (mb_speech_read_entry(i, 0, buf.data(), n) != n) continue;
        translate(buf.data(), n, first, second);
        bool match = true;
        for (u32 k = 0; k < n && match; ++k) match = std::abs(buf[k] - bytes[k]) <= 1;
        if (match) found = i;
    }
    host_log("speech", "identification: stream of %u bytes, %d resource(s) of that length, %s%s",
             size, candidates, found >= 0 ? "resource identified: " : "none matches",
             found >= 0 ? S.entries[found].id : "");
    return found;
}

i32 mb_speech_play_entry(i32 i, i32 rate, const u8* first, const u8* second, float gain) {
    const ApiLock api;
    if (i < 0 || i >= S.count || !S.voices) return 0;
    const SpeechIndexEntry& e = S.entries[i];
    if (e.data_offset == 0 || e.bytes == 0) return 0;
    std::vector<u8> buf(e.bytes);
    if (mb_speech_read_entry(i, 0, buf.data(), e.bytes) != e.bytes) return 0;
    translate(buf.data(), e.bytes, first, second);
    if (!mb_speech_play_pcm(buf.data(), e.bytes, rate, 2, e.id, gain)) return 0;
    S.current = i;
    return 1;
}

i32 mb_speech_play_pcm(const u8* bytes, u32 count, i32 rate, i32 channels, const char* name,
                       float gain) {
    const ApiLock api;
    if (count == 0 || !bytes || !S.mixer) return 0;
    if (S.current >= 0 && S.track) {
        const i64 pos = std::clamp<i64>(track_position(), 0, S.frames);
        audio_voice_stop(S.track);
        ++S.stats.interrupted;
        account("interrupted", pos);
    }
    destroy_track();
    if (!S.channel || !audio_playing(S.channel)) S.channel = audio_play_synth(synth, nullptr, 127);
    const u32 frame = channels == 2 ? 2u : 1u;
    const u32 usable = count - count % frame;
    u8* copy = usable ? static_cast<u8*>(std::malloc(usable)) : nullptr;
    const AudioFormat format{static_cast<u32>(rate > 0 ? rate : 0), static_cast<u16>(frame), 8};
    AudioVoice* v = nullptr;
    if (copy) {
        std::memcpy(copy, bytes, usable);
        const AudioBlockSource src{copy, release_audio, copy};
        v = audio_voice_attach(S.mixer, &format, usable, &src);
    }
    if (!v) {
        std::free(copy);
        host_log("speech", "resource %s could not be loaded: %s", name,
                 rate > 0 ? "out of memory" : "invalid rate");
        return 0;
    }
    S.track = v;
    S.audio = copy;
    S.frames = count / static_cast<u32>(channels);
    S.rate = rate;
    S.paused = 0;
    audio_voice_set_gain(v, gain);
    audio_voice_play_loops(v, 0);
    S.current = 0;
    ++S.stats.started;
    S.stats.frames_expected += static_cast<u64>(S.frames);
    host_log("speech",
             "resource %s, source PCM unsigned 8-bit, source rate %d, source channels %d, bytes "
             "loaded %llu, total frames %lld, expected duration %.3f s, modern playback started",
             name, rate, channels, static_cast<unsigned long long>(count),
             static_cast<long long>(S.frames), static_cast<double>(S.frames) / rate);
    return 1;
}

i32 mb_speech_current() {
    const ApiLock api;
    return S.current;
}
i32 mb_speech_playing() {
    const ApiLock api;
    return track_playing() ? 1 : 0;
}
i64 mb_speech_position() {
    const ApiLock api;
    return track_position();
}
i64 mb_speech_frames() {
    const ApiLock api;
    return S.current >= 0 ? S.frames : 0;
}

i32 mb_speech_seek(i64 frame) {
    const ApiLock api;
    if (frame < 0 || !S.track || S.current < 0 || frame >= S.frames) return 0;
    if (!audio_voice_set_position(S.track, static_cast<u32>(frame * 2))) {
        host_log("speech", "seek to frame %lld failed: %s", static_cast<long long>(frame),
                 "outside the line");
        return 0;
    }
    return 1;
}

void mb_speech_end(i32 kind) {
    const ApiLock api;
    if (!S.track || S.current < 0) return;
    const i64 pos = track_position();
    audio_voice_stop(S.track);
    const i64 credited = kind == 0 ? S.frames : std::clamp<i64>(pos, 0, S.frames);
    if (kind == 0)
        ++S.stats.completed;
    else if (kind == 1)
        ++S.stats.interrupted;
    else
        ++S.stats.skipped;
    account(kind == 0   ? "completed"
            : kind == 1 ? "interrupted"
                        : "skipped by the player",
            credited);
}

void mb_speech_cancel(i32 flag) {
    const ApiLock api;
    mb_speech_end(flag ? 1 : 0);
}

void mb_speech_poll() {
    const ApiLock api;
    if (S.current < 0 || !S.track || track_playing() || S.paused) return;
    ++S.stats.completed;
    account("completed", S.frames);
}

void mb_speech_set_gain(float gain) {
    const ApiLock api;
    if (S.track) audio_voice_set_gain(S.track, gain);
}

void mb_speech_pause(i32 flag) {
    const ApiLock api;
    if (!S.track) return;
    S.paused = flag != 0;
    audio_voice_pause(S.track, flag);
}

SpeechStats* mb_speech_get_stats(SpeechStats* out) {
    const ApiLock api;
    *out = S.stats;
    return out;
}

void mb_speech_note_duplicate() {
    const ApiLock api;
    ++S.stats.suppressed;
    host_log("speech", "duplicate playback prevented");
}

void mb_speech_note_suppressed() {
    const ApiLock api;
    ++S.stats.suppressed;
    ++S.stats.restarts;
    host_log_perf("speech",
                  "legacy playback suppressed: the game restarted a speech the host mixer already "
                  "finished");
}

void mb_speech_note_fallback(const char* reason) {
    const ApiLock api;
    ++S.stats.fallbacks;
    host_log("speech", "fallback to the game's own stream: %s", reason);
}

void mb_speech_note_released(i32 completed) {
    const ApiLock api;
    host_log("speech", "game stream %s, session released",
             completed ? "completed" : "released before its end");
}

i32 mb_speech_mix_count() {
    return S.mix_count.load();
}

i32 mb_speech_wait_mix(i32 seen, u32 ms) {
    if (!S.mutex) return 0;
    const auto t0 = std::chrono::steady_clock::now();
    const auto deadline = t0 + std::chrono::milliseconds(ms);
    SDL_LockMutex(S.mutex);
    S.waiters.fetch_add(1);
    i32 result = 0;
    if (S.mix_count.load() != seen) {
        result = 1;
    } else {
        while (true) {
            if (S.wake.exchange(0)) {
                result = 1;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) break;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
            SDL_CondWaitTimeout(S.cond, S.mutex, static_cast<Uint32>((left.count() + 999) / 1000));
            if (S.mix_count.load() != seen) {
                result = 1;
                break;
            }
        }
    }
    S.waiters.fetch_sub(1);
    SDL_UnlockMutex(S.mutex);
    return result;
}

void mb_speech_wake() {
    S.wake.store(1);
    if (S.mutex && S.waiters.load() != 0) {
        SDL_LockMutex(S.mutex);
        SDL_CondBroadcast(S.cond);
        SDL_UnlockMutex(S.mutex);
    }
}

i32 mb_speech_render(float* frames, i32 count) {
    std::memset(frames, 0, sizeof(float) * 2 * static_cast<size_t>(count));
    return generate(frames, count);
}

void StartSpeech(const std::string& folder, void (*log)(const char*, const char*)) {
    if (!mb_speech_start()) {
        if (log)
            log("error", (std::string("speech: the host speech mixer could not start, the game's "
                                      "own stream is used: ") +
                          S.error)
                             .c_str());
        return;
    }
    namespace fs = std::filesystem;
    for (const char* rel : {"CD/DATA/VOICES", "DATA/VOICES", "CD/VOICES"}) {
        const fs::path at = mb::ResolveNoCase(folder, rel);
        std::error_code ec;
        if (fs::is_regular_file(at, ec) && mb_speech_open_voices(at.string().c_str())) {
            if (log)
                log("info", (std::string("speech: the host speech mixer on SDL2 ") + g_version +
                             " plays the speeches of " + at.string())
                                .c_str());
            return;
        }
    }
    if (log) log("warn", "speech: no VOICES file found, the game's own stream is used");
}
