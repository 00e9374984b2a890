/*
 * Writes numbered session logs and decides which of them to keep. Open picks the next free number
 * for a prefix and publishes the log's path in a static buffer, through which mb_log_write_direct
 * can append without the Logger or its mutex. Finish and PruneSessions delete logs, but spare
 * sessions that left dumps, crash reports or a capture folder beside them. The crash mark is
 * shared between the C functions and Finish, and Open resets it.
 */
#include "host/platform/logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <system_error>

#include "host/platform/paths.h"

namespace fs = std::filesystem;

namespace {

char g_direct_path[4200];
// Exchanged atomically so that, of several threads marking a crash, just one sees the old value 0.
std::atomic<int> g_crash_marked{0};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Names of the entries of a folder; an unreadable folder (or a read error midway) ends the walk.
template <typename F>
void ForEachEntry(const fs::path& folder, F&& fn) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    while (!ec && it != end) {
        fn(*it);
        it.increment(ec);
    }
}

}  // namespace

namespace mb {

std::string SessionName(const std::string& prefix, int number) {
    char digits[16];
    // Pads to three digits but doesn't cut longer numbers: 7 gives "_007" and 1234 gives "_1234".
    std::snprintf(digits, sizeof digits, "%03d", number);
    return prefix + "_" + digits;
}

// Gives the number of the session a file name belongs to, or 0 when it isn't a session file. With
// prefix "run", "run_012.log" and "run_012_2.dmp" both give 12, while "run_12.log" gives 0 for
// having too few digits.
int SessionNumber(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size() + 1, prefix + "_") != 0) return 0;
    size_t p = prefix.size() + 1, d = p;
    while (d < name.size() && IsDigit(name[d])) ++d;
    size_t count = d - p;
    // Nine digits at most keep the value within int, so stoi can't throw.
    if (count < 3 || count > 9) return 0;
    std::string rest = name.substr(d);
    bool ok = rest.empty() || rest == ".log" || rest == ".dmp" || rest == ".crash.txt";
    if (!ok && rest.size() > 5 && rest[0] == '_' && rest.compare(rest.size() - 4, 4, ".dmp") == 0) {
        ok = true;
        for (size_t i = 1; i < rest.size() - 4; ++i)
            if (!IsDigit(rest[i])) ok = false;
    }
    if (!ok) return 0;
    return std::stoi(name.substr(p, count));
}

Logger::~Logger() {
    std::lock_guard<std::mutex> lock(mutex);
    if (file) {
        std::fflush(file);
        std::fclose(file);
        file = nullptr;
    }
}

bool Logger::Open(const std::string& prefix, const fs::path& folder) {
    std::lock_guard<std::mutex> lock(mutex);
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    if (!EnsureDirectory(folder)) return false;
    // Counting starts above the highest number found on any session file, dumps included, so a new
    // log doesn't join the leftovers of an old session.
    int base = HighestSession(folder, prefix);
    for (int i = 1; i <= 1000; ++i) {
        std::string name = SessionName(prefix, base + i);
        fs::path p = folder / (name + ".log");
        // The "x" flag fails if the file exists, so two processes starting together can't take the
        // same number; the loser tries the next one.
        std::FILE* created = std::fopen(p.c_str(), "wxb");
        if (!created) continue;
        std::fclose(created);
        // Reopened for appending so that lines from this stream and from mb_log_write_direct land
        // after each other instead of overwriting.
        std::FILE* f = std::fopen(p.c_str(), "ab");
        if (!f) return false;
        file = f;
        log_path = p;
        logs_dir = folder;
        session_name = name;
        std::string text = PathToUtf8(p);
        size_t n = std::min(text.size(), sizeof g_direct_path - 1);
        std::memcpy(g_direct_path, text.data(), n);
        g_direct_path[n] = '\0';
        g_crash_marked.store(0);
        return true;
    }
    return false;
}

void Logger::Write(const char* level, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!file) return;
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::string line = std::string(stamp) + " [" + (level ? level : "") + "] " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), file);
    // Flushed after each line, so that lines already logged survive if the process dies.
    std::fflush(file);
}

// Closes the log and deletes it only after a clean end, without detailed logging, a crash mark,
// artifacts or a session folder. The session names stay set, so CrashReportPath still answers
// afterwards.
void Logger::Finish(bool clean) {
    bool keep = true;
    if (clean && !detailed && g_crash_marked.load() == 0 && !log_path.empty())
        keep = SessionHasArtifacts(logs_dir, session_name);
    std::error_code ec;
    bool has_folder = !session_name.empty() && fs::is_directory(logs_dir / session_name, ec);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (file) {
            std::fflush(file);
            std::fclose(file);
            file = nullptr;
        }
    }
    if (!keep && !has_folder && IsSafeRemovalTarget(log_path, logs_dir)) fs::remove(log_path, ec);
}

void Logger::Close() {
    std::lock_guard<std::mutex> lock(mutex);
    if (file) {
        std::fflush(file);
        std::fclose(file);
        file = nullptr;
    }
}

// Numbers continue after the highest existing capture: with scene_capture_3 and scene_capture_12
// present, the next is scene_capture_13.
fs::path Logger::NewCaptureDir() {
    std::lock_guard<std::mutex> lock(mutex);
    if (session_name.empty()) return {};
    fs::path d = logs_dir / session_name;
    std::error_code ec;
    fs::create_directories(d, ec);
    static const std::string kPrefix = "scene_capture_";
    long long n = 0;
    ForEachEntry(d, [&](const fs::directory_entry& e) {
        std::string name = e.path().filename().native();
        if (name.size() < 14 || name.compare(0, kPrefix.size(), kPrefix) != 0) return;
        long long v = 0;
        // Stops adding digits once v reaches 1000000000, so a very long number in a name can't
        // overflow.
        for (size_t i = kPrefix.size(); i < name.size() && IsDigit(name[i]) && v < 1000000000LL;
             ++i)
            v = v * 10 + (name[i] - '0');
        if (v > n) n = v;
    });
    for (long long k = n + 1; k <= n + 999; ++k) {
        fs::path c = d / (kPrefix + std::to_string(k));
        ec.clear();
        // create_directory returns false for a folder that already exists, so a returned folder is
        // one this call created.
        if (fs::create_directory(c, ec) && !ec) return c;
    }
    return {};
}

fs::path Logger::CrashReportPath() const {
    if (session_name.empty()) return {};
    return logs_dir / (session_name + ".crash.txt");
}

Logger& Log() {
    static Logger logger;
    return logger;
}

int HighestSession(const fs::path& folder, const std::string& prefix) {
    int best = 0;
    ForEachEntry(folder, [&](const fs::directory_entry& e) {
        int n = SessionNumber(e.path().filename().native(), prefix);
        if (n > best) best = n;
    });
    return best;
}

bool SessionHasArtifacts(const fs::path& folder, const std::string& session) {
    bool found = false;
    const std::string own_log = session + ".log";
    ForEachEntry(folder, [&](const fs::directory_entry& e) {
        if (found) return;
        std::string name = e.path().filename().native();
        // The session's own log is no artifact; otherwise no log could ever be removed.
        if (name == own_log || name.compare(0, session.size(), session) != 0) return;
        std::string rest = name.substr(session.size());
        if (rest.empty() || rest == ".dmp" || rest == ".crash.txt" ||
            (rest.size() >= 5 && rest[0] == '_' && rest.compare(rest.size() - 4, 4, ".dmp") == 0))
            found = true;
    });
    return found;
}

int PruneSessions(const fs::path& folder, const std::string& prefix, int keep,
                  const std::string& current) {
    // Keyed by number, so the files of one session count once and the loop below meets the lowest
    // numbers first.
    std::map<int, std::string> sessions;
    ForEachEntry(folder, [&](const fs::directory_entry& e) {
        int n = SessionNumber(e.path().filename().native(), prefix);
        if (n > 0) sessions.emplace(n, SessionName(prefix, n));
    });
    // At least one session is always allowed for, even when keep is 0 or negative.
    long excess = long(sessions.size()) - std::max(keep, 1);
    int removed = 0;
    for (const auto& [number, name] : sessions) {
        if (excess <= 0) break;
        if (name == current) continue;
        // Skipped sessions don't lower the excess, so later ones go in their place: with sessions
        // 1 to 5, keep 3 and a dump for 1, the logs of 2 and 3 are removed.
        if (SessionHasArtifacts(folder, name)) continue;
        fs::path p = folder / (name + ".log");
        if (!IsSafeRemovalTarget(p, folder)) continue;
        std::error_code ec;
        if (fs::remove(p, ec) && !ec) ++removed;
        // Lowered even when the removal fails, so a log that can't be deleted doesn't cost a newer
        // one.
        --excess;
    }
    return removed;
}

}  // namespace mb

extern "C" {

// Opens, writes and closes by system calls alone, without stdio buffers or the logger's mutex.
// Returns 1 only if the whole text was written in one call, and 0 before any session was opened.
int mb_log_write_direct(const char* text) {
    if (!text || g_direct_path[0] == '\0') return 0;
    int fd = open(g_direct_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    size_t len = std::strlen(text);
    ssize_t n = write(fd, text, len);
    close(fd);
    return n == ssize_t(len) ? 1 : 0;
}

const char* mb_log_session_path(void) {
    return g_direct_path;
}

// Returns the earlier mark, so the first caller after Open gets 0 and later ones get 1.
int mb_log_mark_crash(void) {
    return g_crash_marked.exchange(1);
}

int mb_log_crash_marked(void) {
    return g_crash_marked.load();
}

int mb_log_flush(void) {
    // A null stream makes fflush flush every open output stream, not just the log.
    return std::fflush(nullptr);
}
}
