// The audio layer's log lines: "name: message", handed to the session's sink; perf lines carry
// a flag so that the sink can drop them unless detailed logging is on.
#pragma once
#include "runtime/types.h"

using AudioLogSink = void (*)(const char* line, i32 perf);

void audio_set_logger(AudioLogSink sink);
void host_log(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
void host_log_perf(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
