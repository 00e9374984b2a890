// The audio layer's log lines: "name: message", handed to the session's sink; perf lines carry
// a flag so that the sink can drop them unless detailed logging is on.
#pragma once
#include "runtime/types.h"

using AudioLogSink = void (*)(const char* line, i32 perf);

void audio_set_logger(AudioLogSink sink);
void host_log(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
void host_log_perf(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The session's sink: lines at level "info" through the session log writer that the session
// host registers; perf lines only while detailed logging is on.
extern u8 g_detailed_log;
void audio_set_session_log(void (*write)(const char* level, const char* text));
void WriteAudioLog(const char* line, i32 perf);
