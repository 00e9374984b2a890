// Optional record of the digital sound path: a text event log of the sound-library calls and
// records (sos_events.log), every sample block the game supplied (blocks.bin), and the final
// mix through the WAV capture (mix.wav). Off unless a folder is given.
#pragma once
#include <cstddef>
#include <string>

#include "runtime/types.h"

// Session start-up: folder from --audio-diag, else MIREBROOK_AUDIO_DIAG; error lines go to
// the session log through log_error (level "error") and log_info (level "info").
void StartAudioDiagnostics(const std::string& folder, bool headless,
                           void (*log_error)(const char*) = nullptr,
                           void (*log_info)(const char*) = nullptr);
int mb_audio_diag_active();
int mb_audio_diag_open(const char* folder);
void mb_audio_diag_close();
void mb_audio_diag_event(const char* format, ...) __attribute__((format(printf, 1, 2)));
void mb_audio_diag_hex(const char* label, const void* data, size_t length);
void mb_audio_diag_block(i32 slot, i32 kind, u32 guest_address, const void* data, u32 length);
