// Numbered session logs in the logs folder, their pruning and capture folders, and the
// lock-free direct writer that the crash guard uses from a signal handler.
#pragma once

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace mb {

// prefix + "_" + number zero-padded to at least three digits.
std::string SessionName(const std::string& prefix, int number);
// Session number of a logs-folder entry name, 0 when it belongs to no session.
int SessionNumber(const std::string& name, const std::string& prefix);

class Logger {
   public:
    Logger() = default;
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    bool Open(const std::string& prefix, const std::filesystem::path& folder);
    void Write(const char* level, const std::string& text);
    void Finish(bool clean);
    void Close();
    std::filesystem::path NewCaptureDir();
    std::filesystem::path CrashReportPath() const;

    std::mutex mutex;
    std::FILE* file = nullptr;
    std::filesystem::path log_path;
    std::filesystem::path logs_dir;
    std::string session_name;
    bool detailed = true;
};

Logger& Log();

int HighestSession(const std::filesystem::path& folder, const std::string& prefix);
bool SessionHasArtifacts(const std::filesystem::path& folder, const std::string& session);
int PruneSessions(const std::filesystem::path& folder, const std::string& prefix, int keep,
                  const std::string& current);

}  // namespace mb

extern "C" {
int mb_log_write_direct(const char* text);
const char* mb_log_session_path(void);
int mb_log_mark_crash(void);
int mb_log_crash_marked(void);
int mb_log_flush(void);
}
