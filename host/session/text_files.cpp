/*
 * Composes the session's text files in memory, hands them to the runtime's file service, and
 * publishes a callback table that forwards open, read, close, size and list calls to that service.
 * The callbacks keep no state of their own and look the service up on each call. ComposeTextFiles
 * therefore installs the composed table first and sets dos32_virtual afterwards.
 */
#include "host/session/text_files.h"

#include "host/platform/logger.h"
#include "host/session/session_state.h"
#include "runtime/file_hooks.h"
#include "text/session_files.h"

namespace mb::session {
namespace {
void* TextFileOpen(const char* path, u64* size) { return VirtualFileService().open(path, size); }
i64 TextFileRead(void* handle, u64 offset, void* dst, u32 count) {
    return VirtualFileService().read(handle, offset, dst, count);
}
void TextFileClose(void* handle) { VirtualFileService().close(handle); }
bool TextFileSize(const char* path, u64* size) { return VirtualFileService().size(path, size); }
// The 13 bytes fit a DOS 8.3 name with its terminator: 8 + 1 + 3 + 1.
bool TextFileList(const char* folder, u64 n, char name[13], u64* size) {
    return VirtualFileService().list(folder, n, name, 13, size);
}

const dos32_virtual_table kTextFiles = {TextFileOpen, TextFileRead, TextFileClose, TextFileSize,
                                        TextFileList};

const char* level_name(TextLogLevel level) {
    switch (level) {
        case TextLogLevel::kWarn: return "warn";
        case TextLogLevel::kError: return "error";
        default: return "info";
    }
}
}  // namespace

bool ComposeTextFiles(const std::filesystem::path& game_folder) {
    VirtualFileTable table;
    SessionTextSummary summary;
    std::string error;
    if (!ComposeSessionFiles(game_folder, g_text_language, table, summary, error)) {
        Log().Write("error", SessionTextErrorLine(g_text_language, error));
        return false;
    }
    for (const auto& [level, line] : SessionTextLog(summary)) Log().Write(level_name(level), line);
    if (!InstallVirtualFiles(std::move(table))) return false;
    // Set after the install has succeeded, so on either failure the pointer and the voices index
    // keep their earlier values.
    dos32_virtual = &kTextFiles;
    g_save_roots.voices_index = "voiceshd." + g_text_language;
    return true;
}

}  // namespace mb::session
