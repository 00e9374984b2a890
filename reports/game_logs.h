// The game's session logs offered for a bug report, their crash dumps and crash texts, and
// the labels, dates and sizes the Bug Report page shows for them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mb {

struct CrashDump {
    std::filesystem::path path;
    std::string name;
    uint64_t bytes = 0;
};

enum class LogRole : int32_t {
    None = 0,
    CurrentLauncher = 1,
    CurrentGameplay = 2,
    LastGameplay = 3,
    Gameplay = 4,
    LauncherOnly = 5,
};

struct GameLog {
    std::filesystem::path path;
    std::string name;
    int64_t modified = 0;
    uint64_t bytes = 0;
    int32_t activity = 0;
    LogRole role = LogRole::None;
    std::optional<CrashDump> dump;
    int32_t dump_check = 1;
    bool has_crash_text = false;
};

inline constexpr uint64_t kMaxDumpBytes = 8388608;

bool IsGameLogName(std::string_view name);
std::vector<GameLog> FindGameLogs(const std::filesystem::path& logs_folder,
                                  const std::filesystem::path& current_log, size_t limit,
                                  const std::filesystem::path& keep_log);
size_t ChooseGameLog(const std::vector<GameLog>& logs, const std::filesystem::path& wanted);
size_t DefaultGameLog(const std::vector<GameLog>& logs);
bool DefaultAttachCrashReport(const GameLog& log);
uint32_t CheckCrashDump(const GameLog& log, const std::filesystem::path& dump_path);
std::string DumpNameOf(std::string_view name);
const char* LogRoleText(LogRole role);
std::string LogDateText(int64_t seconds, bool numeric);
std::string LogSizeText(uint64_t bytes);

// Bytes from offset on, at most length of them; empty when unreadable or past the end.
std::string ReadPart(const std::filesystem::path& path, uint64_t offset, uint64_t length);

}  // namespace mb
