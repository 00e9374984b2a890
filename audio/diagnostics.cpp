/*
 * Records audio activity in a folder for later study: a text log of events and a binary file of
 * sample blocks, plus a capture of the final mix when not headless. StartAudioDiagnostics picks
 * the folder and opens the files; until that succeeds, the recording calls do nothing. Block
 * records and log lines share a sequence number, so the two files can be matched.
 */
#include "audio/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "audio/frontend.h"

namespace {
constexpr u64 kBlockCap = 268435456;  // 256 MiB of sample data

std::FILE* g_events = nullptr;
std::FILE* g_blocks = nullptr;
u64 g_block_bytes = 0;
u32 g_sequence = 0;

void put32(std::FILE* f, u32 v) {
    // Writes the low byte first whatever the host's byte order, so the file layout is fixed.
    const u8 b[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16),
                     static_cast<u8>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
}  // namespace

int mb_audio_diag_active() {
    return g_events != nullptr;
}

int mb_audio_diag_open(const char* folder) {
    if (g_events) return 1;
    if (!folder || !*folder) return 0;
    char events[1024], blocks[1024];
    std::snprintf(events, sizeof events, "%s/sos_events.log", folder);
    std::snprintf(blocks, sizeof blocks, "%s/blocks.bin", folder);
    std::FILE* e = std::fopen(events, "w");
    std::FILE* b = std::fopen(blocks, "wb");
    // Both files must open or neither is kept, so an active log implies a block file.
    if (!e || !b) {
        if (e) std::fclose(e);
        if (b) std::fclose(b);
        return 0;
    }
    // The buffer has to be set before the first write to the stream.
    std::setvbuf(b, nullptr, _IOFBF, 1 << 20);
    std::fwrite("MBBLK001", 1, 8, b);
    g_events = e;
    g_blocks = b;
    return 1;
}

void mb_audio_diag_close() {
    if (g_events) std::fclose(g_events);
    if (g_blocks) std::fclose(g_blocks);
    g_events = nullptr;
    g_blocks = nullptr;
}

void mb_audio_diag_event(const char* format, ...) {
    if (!g_events) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(g_events, format, args);
    va_end(args);
    std::fputc('\n', g_events);
}

void mb_audio_diag_hex(const char* label, const void* data, size_t length) {
    if (!g_events) return;
    std::fprintf(g_events, "%s:", label);
    const u8* p = static_cast<const u8*>(data);
    for (size_t i = 0; i < length; ++i)
        std::fprintf(g_events, "%s%02x", i % 16 == 0 ? "\n  " : " ", p[i]);
    std::fputc('\n', g_events);
}

void mb_audio_diag_block(i32 slot, i32 kind, u32 guest_address, const void* data, u32 length) {
    // A block that would pass the cap is skipped whole and uses no sequence number; a smaller one
    // may still fit. Only sample data counts, not the 20-byte header.
    if (!g_blocks || g_block_bytes + length > kBlockCap) return;
    ++g_sequence;
    put32(g_blocks, g_sequence);
    put32(g_blocks, static_cast<u32>(slot));
    put32(g_blocks, static_cast<u32>(kind));
    put32(g_blocks, guest_address);
    put32(g_blocks, length);
    std::fwrite(data, 1, length, g_blocks);
    g_block_bytes += length;
    if (g_events)
        std::fprintf(g_events, "block %u slot %d kind %d guest 0x%08X length %u\n", g_sequence,
                     slot, kind, guest_address, length);
}

void StartAudioDiagnostics(const std::string& folder_arg, bool headless,
                           void (*log_error)(const char*), void (*log_info)(const char*)) {
    std::string folder = folder_arg;
    if (folder.empty()) {
        const char* env = std::getenv("MIREBROOK_AUDIO_DIAG");
        if (!env || !*env) return;
        folder = env;
    }
    std::error_code ec;
    // The error code form does not throw; a folder that could not be made shows up as a failed
    // open below.
    std::filesystem::create_directories(folder, ec);
    if (!mb_audio_diag_open(folder.c_str())) {
        if (log_error) log_error(("audio diagnostics: cannot write to " + folder).c_str());
        return;
    }
    // The capture starts even when log_error is null, and its failure leaves the other two files
    // recording.
    if (!headless && !audio_capture_wav((folder + "/mix.wav").c_str()) && log_error)
        log_error("audio diagnostics: the final mix could not be captured");
    if (log_info)
        log_info(("audio diagnostics: sample structures, PCM blocks and the final mix are "
                  "written to " +
                  folder)
                     .c_str());
}
