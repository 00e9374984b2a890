#include "audio/speech_sync.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "audio/digital_internal.h"
#include "audio/frontend.h"
#include "audio/log.h"
#include "audio/settings.h"
#include "audio/sos_entries.h"
#include "audio/sos_records.h"
#include "audio/speech_player.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_call.h"
#include "runtime/guest_time.h"

// The Skip Dialogue mailbox and planner of the gameplay hooks, present when they are linked in.
void mb_skip_dialogue_begin() __attribute__((weak));
void mb_skip_dialogue_end() __attribute__((weak));
u32 mb_skip_take(u64* posted_ns) __attribute__((weak));
u32 mb_skip_plan(const SkipPlanInput* input, u32* target) __attribute__((weak));
i32 mb_skip_enabled() __attribute__((weak));
const char* mb_skip_source_name(u32 source) __attribute__((weak));

SpeechLineRecord g_line;
DialogueClock g_sync;
i32 g_speech_slot = -1;
u32 g_ended_total = 0;

namespace {

u64 now_ns() {
    return static_cast<u64>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
}

i64 thread_cpu_ns() {
    timespec ts;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return -1;
    return static_cast<i64>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

u64 thread_id() {
    return static_cast<u64>(pthread_self());
}

const char* line_name(const char* id) {
    return id[0] ? id : "(the game's own stream)";
}

const char* source_name(u32 source) {
    if (mb_skip_source_name) return mb_skip_source_name(source);
    return source == 1 ? "keyboard" : source == 2 ? "controller" : "none";
}

}  // namespace

void dialogue_clock_summary(const char* reason, u32 delivered) {
    g_sync.active = 0;
    host_log("speech",
             "dialogue clock %s (%s): %llu position queries answered from the track (last %u of "
             "%u bytes), %llu subtitle/gesture steps, %u page changes, the game was asked for %llu "
             "blocks and supplied %llu, %u of %u bytes",
             g_sync.id, reason, static_cast<unsigned long long>(g_sync.position_queries),
             g_sync.last_answer, g_sync.line_bytes, static_cast<unsigned long long>(g_sync.steps),
             g_sync.page_changes, static_cast<unsigned long long>(g_sync.blocks_asked),
             static_cast<unsigned long long>(g_sync.blocks_supplied), delivered, g_sync.line_bytes);
}

void line_end() {
    if (!g_line.open) return;
    if (mb_skip_dialogue_end) mb_skip_dialogue_end();
    g_line.open = 0;
    AudioDiagnostics d;
    audio_get_diagnostics(&d);
    const u64 elapsed = now_ns() - g_line.start_time;
    const double seconds = elapsed ? elapsed / 1e9 : 1.0;
    char cpu[64] = "unavailable";
    const i64 cpu_now = thread_cpu_ns();
    if (g_line.thread == thread_id() && g_line.start_cpu >= 0 && cpu_now >= g_line.start_cpu) {
        const double c = static_cast<double>(cpu_now - g_line.start_cpu);
        std::snprintf(cpu, sizeof cpu, "%.3f s (%.1f%%)", c / 1e9, c * 100.0 / (seconds * 1e9));
    }
    const long long frames = sos_frames_presented() - g_line.frames_at_start;
    host_log_perf(
        "speech",
        "dialogue %s %s after %.3f s: Skip Dialogue %s, %llu loop ticks (%.1f/s), %llu waits for "
        "the mixer (%.3f s, %.1f%%), %llu position queries (%.1f/s), %llu subtitle/gesture steps, "
        "%llu page changes, %llu skips (%llu to the next page, slowest %.2f ms after the press), "
        "game thread CPU %s, %llu frames presented, %llu underruns, %llu producer stalls",
        line_name(g_line.id), g_line.outcome ? g_line.outcome : "completed", seconds,
        mb_skip_enabled && mb_skip_enabled() ? "on" : "off",
        static_cast<unsigned long long>(g_line.ticks), g_line.ticks / seconds,
        static_cast<unsigned long long>(g_line.waits), g_line.wait_time / 1e9,
        g_line.wait_time * 100.0 / (seconds * 1e9),
        static_cast<unsigned long long>(g_line.position_queries), g_line.position_queries / seconds,
        static_cast<unsigned long long>(g_line.steps),
        static_cast<unsigned long long>(g_line.page_changes),
        static_cast<unsigned long long>(g_line.skips),
        static_cast<unsigned long long>(g_line.skips_next), g_line.slowest_skip / 1e6, cpu,
        static_cast<unsigned long long>(frames),
        static_cast<unsigned long long>(d.underruns - g_line.underruns_at_start),
        static_cast<unsigned long long>(d.producer_stalls - g_line.stalls_at_start));
}

void stop_skipped_speech() {
    if (g_speech_slot < 0) return;
    const u32 s = static_cast<u32>(g_speech_slot);
    const u32 r = sos_record(s);
    if (r && (rd16(r + 0x30) & kSosActive)) return;
    HostDigitalSlot& h = sos_slot_ref(s);
    g_ended_total = h.speech_total;
    if (!h.speech) return;
    h.speech = 0;
    g_speech_slot = -1;
    if (g_sync.active) dialogue_clock_summary("skipped", h.consumed + h.length);
    mb_speech_end(2);
}

void sos_speech_session(recomp_fn routine) {
    const i32 option = mb_option_clamp(static_cast<i16>(rd16(kSfxOptionWord)));
    const u32 word = static_cast<u32>(mb_speech_volume_word(option));
    const u32 old = rd32(kSpeechLevelLeft);
    if (old != word || rd32(kSpeechLevelRight) != word) {
        host_log_perf("audio",
                      "speech volume follows Sound FX %d: table scale %u of 32768 (was %u)", option,
                      word, old);
        wr32(kSpeechLevelLeft, word);
        wr32(kSpeechLevelRight, word);
    }
    AudioDiagnostics d;
    audio_get_diagnostics(&d);
    g_line = SpeechLineRecord{};
    g_line.open = 1;
    g_line.last_page = 0xFFFFFFFFu;
    g_line.start_time = now_ns();
    g_line.start_cpu = thread_cpu_ns();
    g_line.thread = thread_id();
    g_line.underruns_at_start = d.underruns;
    g_line.stalls_at_start = d.producer_stalls;
    g_line.frames_at_start = sos_frames_presented();
    if (mb_skip_dialogue_begin) mb_skip_dialogue_begin();
    routine();
    line_end();
}

void sos_speech_step(recomp_fn routine) {
    routine();
    ++g_line.steps;
    const u32 page = rd32(kPageIndex);
    if (g_line.open && page != g_line.last_page) {
        g_line.last_page = page;
        ++g_line.page_changes;
    }
    if (g_sync.active) {
        ++g_sync.steps;
        if (page != g_sync.last_page) {
            ++g_sync.page_changes;
            host_log_perf("speech",
                          "%s: subtitle page %u of %u at %lld ms of audio, the game had read %u "
                          "bytes",
                          g_sync.id, page, rd32(kPageCount),
                          static_cast<long long>(mb_speech_position() * 1000 / 22050),
                          g_sync.last_answer);
            g_sync.last_page = page;
        }
    }
}

void sos_digi_position(recomp_fn routine) {
    ++g_line.position_queries;
    if (g_speech_slot < 0 || !mb_speech_active()) {
        routine();
        return;
    }
    u32 answer = g_sync.line_bytes;
    if (mb_speech_playing()) {
        const u64 bytes = 2 * static_cast<u64>(mb_speech_position());
        answer = static_cast<u32>(std::min<u64>(bytes, g_sync.line_bytes));
    }
    ++g_sync.position_queries;
    g_sync.last_answer = answer;
    g_eax = answer;
    g_esp += 4;
}

void sos_speech_tick(recomp_fn routine) {
    const i32 seen = mb_speech_mix_count();
    routine();
    ++g_line.ticks;
    if (g_eax != 0) {
        stop_skipped_speech();
        g_line.outcome = "skipped";
        host_log_perf("speech", "skip %s: the game's own Space ended the line",
                      line_name(g_line.id));
        return;
    }
    u64 posted = 0;
    const u32 source = mb_skip_take ? mb_skip_take(&posted) : 0;
    if (source == 0) {
        if (mb_speech_active()) {
            const u64 t0 = now_ns();
            mb_speech_wait_mix(seen, 8);
            dos32_idle(0);
            ++g_line.waits;
            g_line.wait_time += now_ns() - t0;
        }
        return;
    }
    ++g_line.skips;
    const u64 latency = now_ns() - posted;
    if (latency > g_line.slowest_skip) g_line.slowest_skip = latency;
    const bool host_playing = g_sync.active && mb_speech_playing();
    const u32 position = host_playing ? static_cast<u32>(2 * mb_speech_position()) : 0;
    SkipPlanInput in{rd32(kPageIndex),  rd32(kPageCount),         rd32(kPageStart),
                     rd32(kPageLength), rd32(kLatencyBytes),      position,
                     g_sync.line_bytes, rd32(kCaptionPause) != 0, host_playing ? 1u : 0u};
    u32 target = 0;
    const u32 plan = mb_skip_plan ? mb_skip_plan(&in, &target) : 2;
    const double ms = latency / 1e6;
    if (plan == 1) {
        wr32(kPageKeyRequest, 1);
        ++g_line.skips_next;
        host_log_perf("speech",
                      "skip %s (%s): page %u -> %u of %u by the game's own paging key, %.2f ms "
                      "after the press",
                      line_name(g_line.id), source_name(source), in.page_index + 1,
                      in.page_index + 2, in.page_count, ms);
        g_eax = 0;
        return;
    }
    if (plan == 0 && (target == position || mb_speech_seek(target / 2))) {
        ++g_line.skips_next;
        host_log_perf("speech",
                      "skip %s (%s): page %u -> %u of %u, audio %.3f -> %.3f s, %.2f ms after the "
                      "press",
                      line_name(g_line.id), source_name(source), in.page_index + 1,
                      in.page_index + 2, in.page_count, position / 44100.0, target / 44100.0, ms);
        g_eax = 0;
        return;
    }
    const u32 noted = mb_speech_playing() ? static_cast<u32>(2 * mb_speech_position()) : 0;
    if (rd32(kDigitalSoundFlag) != 0) {
        const u32 edx = g_edx;
        g_eax = rd32(kDriverHandle);
        g_edx = rd32(kSampleHandle);
        dos32_call(kSosDigiStopSample, 0, nullptr);
        g_edx = edx;
    }
    stop_skipped_speech();
    g_line.outcome = "skipped";
    host_log_perf("speech",
                  "skip %s (%s): page %u of %u was the last, the line ends at %.3f of %.3f s, "
                  "%.2f ms after the press",
                  line_name(g_line.id), source_name(source), rd32(kPageIndex) + 1, rd32(kPageCount),
                  noted / 44100.0, g_sync.line_bytes / 44100.0, ms);
    g_eax = 1;
}

void mb_speech_bind_hooks() {
    mb::guest::install_hook(kSpeechSession, sos_speech_session);
    mb::guest::install_hook(kSpeechStep, sos_speech_step);
    mb::guest::install_hook(kSpeechTick, sos_speech_tick);
    mb::guest::install_hook(kDigiSamplePosition, sos_digi_position);
}
