/*
 * Both host_log variants go through emit, which formats on the stack and calls whatever sink is
 * stored; WriteAudioLog has the sink's signature and passes lines on to the session writer. The
 * two pointers are atomic, so they can be replaced while other threads log, and a line that finds
 * its pointer null is dropped.
 */
#include "audio/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<AudioLogSink> g_sink{nullptr};
std::atomic<void (*)(const char*, const char*)> g_session_write{nullptr};

void emit(const char* name, i32 perf, const char* format, va_list args) {
    AudioLogSink sink = g_sink.load();
    if (!sink) return;
    // Longer messages are cut to 511 characters and the terminator.
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    char line[560];
    std::snprintf(line, sizeof line, "%s: %s", name, message);
    sink(line, perf);
}
}  // namespace

void audio_set_logger(AudioLogSink sink) {
    g_sink.store(sink);
}

void host_log(const char* name, const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(name, 0, format, args);
    va_end(args);
}

void host_log_perf(const char* name, const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(name, 1, format, args);
    va_end(args);
}

u8 g_detailed_log = 1;

void audio_set_session_log(void (*write)(const char* level, const char* text)) {
    g_session_write.store(write);
}

void WriteAudioLog(const char* line, i32 perf) {
    if (perf != 0 && !g_detailed_log) return;
    if (auto write = g_session_write.load()) write("info", line);
}
