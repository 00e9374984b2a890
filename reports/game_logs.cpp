/*
 * Finds the game's session logs in a folder, classifies each by the text near its start, pairs it
 * with a crash dump and picks the one to offer first. FindGameLogs drives the work: LogCandidates
 * filters the folder by name and file type, the result is sorted with the running session first
 * and then newest first, and CheckCrashDump decides whether a dump belongs to a log. Roles are
 * completed in later passes because they depend on the order of the finished list. ChooseGameLog
 * and DefaultGameLog rely on that order too, since they take the first match.
 */
#include "reports/game_logs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "host/platform/paths.h"

namespace mb {
namespace fs = std::filesystem;
namespace {

constexpr size_t kMaxCandidates = 200;
constexpr uint64_t kClassifyBytes = 131072;
constexpr int64_t kDumpTimeSlack = 120;

struct Candidate {
    fs::path path;
    std::string name;
    fs::file_time_type time;
    uint64_t bytes = 0;
    bool current = false;
};

int64_t SystemTimeOf(fs::file_time_type t) {
    auto sys = std::chrono::file_clock::to_sys(t);
    return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

bool StartsLikeMinidump(const fs::path& path) {
    std::string head = ReadPart(path, 0, 4);
    return head == "MDMP";
}

// Two spellings of a path can name one file; an error, such as a missing file, counts as
// different.
bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

// Drops the four characters of .log, so the name must already have passed IsGameLogName.
std::string SessionName(const std::string& name) {
    return name.substr(0, name.size() - 4);
}

std::vector<Candidate> LogCandidates(const fs::path& folder, const fs::path& current_log) {
    std::vector<Candidate> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& path = it->path();
        std::string name = PathToUtf8(path.filename());
        if (!IsGameLogName(name)) continue;
        std::error_code sec;
        if (!fs::is_regular_file(fs::status(path, sec)) || sec) continue;
        // The status call above follows links, so a link to a regular file gets past it and has to
        // be refused here.
        if (fs::is_symlink(fs::symlink_status(path, sec))) continue;
        bool current = !current_log.empty() && (path == current_log || SameFile(path, current_log));
        std::error_code zec, tec;
        uint64_t size = fs::file_size(path, zec);
        auto time = fs::last_write_time(path, tec);
        if (zec || tec) continue;
        // An empty log has nothing to show, unless it belongs to the running session, which may
        // not have written yet.
        if (size == 0 && !current) continue;
        out.push_back({path, name, time, size, current});
    }
    return out;
}

}  // namespace

bool IsGameLogName(std::string_view name) {
    // Ten characters of prefix and four of suffix leave 3 to 10 digits, as in mirebrook_123.log
    // with its 17 characters.
    if (name.size() < 17 || name.size() > 24) return false;
    if (name.substr(0, 10) != "mirebrook_" || name.substr(name.size() - 4) != ".log") return false;
    for (size_t i = 10; i < name.size() - 4; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

std::string DumpNameOf(std::string_view name) {
    if (!IsGameLogName(name)) return {};
    return std::string(name.substr(0, name.size() - 4)) + ".dmp";
}

std::string ReadPart(const fs::path& path, uint64_t offset, uint64_t length) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    auto size = static_cast<uint64_t>(in.tellg());
    // A failed seek makes tellg return -1; the stream test catches this before the huge unsigned
    // size is used.
    if (!in || offset > size) return {};
    in.seekg(static_cast<std::streamoff>(offset));
    // Clipped to the end of the file: offset 8 and length 4 in a 10-byte file give 2 bytes.
    std::string out(static_cast<size_t>(std::min(length, size - offset)), '\0');
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    // The file may have shrunk since it was measured, so only the bytes really read are kept.
    out.resize(static_cast<size_t>(in.gcount()));
    return out;
}

// Returns 0 for a usable dump, 1 when it is missing or its time cannot be read, 2 when its name,
// folder or time does not match the log, 3 when it is not a regular file (a link included), 4 when
// it is empty or its size cannot be read, 5 when it exceeds kMaxDumpBytes and 6 when it does not
// look like a minidump. The first failed test decides.
uint32_t CheckCrashDump(const GameLog& log, const fs::path& dump_path) {
    std::string dump_name = DumpNameOf(log.name);
    if (dump_name.empty()) return 2;
    if (PathToUtf8(dump_path.filename()) != dump_name) return 2;
    if (dump_path.lexically_normal().parent_path() != log.path.lexically_normal().parent_path())
        return 2;
    std::error_code ec;
    auto st = fs::symlink_status(dump_path, ec);
    if (ec || !fs::exists(st)) return 1;
    if (!fs::is_regular_file(st)) return 3;
    auto time = fs::last_write_time(dump_path, ec);
    if (ec) return 1;
    // The caller must have set log.modified. Both times are whole seconds: a dump 120 seconds away
    // from the log still matches, one 121 away does not.
    int64_t diff = SystemTimeOf(time) - log.modified;
    if (diff > kDumpTimeSlack || diff < -kDumpTimeSlack) return 2;
    uint64_t size = fs::file_size(dump_path, ec);
    if (ec || size == 0) return 4;
    if (size > kMaxDumpBytes) return 5;
    if (size < 32 || !StartsLikeMinidump(dump_path)) return 6;
    return 0;
}

std::vector<GameLog> FindGameLogs(const fs::path& logs_folder, const fs::path& current_log,
                                  size_t limit, const fs::path& keep_log) {
    auto candidates = LogCandidates(logs_folder, current_log);
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.current != b.current) return a.current;
        if (a.time != b.time) return a.time > b.time;
        return a.name > b.name;
    });
    if (candidates.size() > kMaxCandidates) candidates.resize(kMaxCandidates);
    fs::path keep = keep_log.empty() ? fs::path() : keep_log.lexically_normal();
    std::vector<GameLog> logs;
    for (const auto& c : candidates) {
        bool kept = !keep.empty() && c.path.lexically_normal() == keep;
        // The loop goes on past the limit because the kept log may come later: with limit 5 and
        // the kept log ninth, the result can have six entries.
        if (!kept && logs.size() >= limit) continue;
        std::string text = ReadPart(c.path, 0, kClassifyBytes);
        int32_t activity = 0;
        bool include = true;
        // The gameplay marker is tested first, so a log that also says the launcher closed still
        // counts as gameplay. A log with none of the markers stays in with activity 0.
        if (text.find("game: ") != std::string::npos) {
            activity = 2;
        } else if (text.find("launcher: starting the game") != std::string::npos) {
            activity = 1;
        } else if (text.find("launcher closed") != std::string::npos ||
                   text.find("launcher failed") != std::string::npos) {
            include = false;
        }
        if (!include && !kept && !c.current) continue;
        GameLog log;
        log.path = c.path;
        log.name = c.name;
        log.modified = SystemTimeOf(c.time);
        log.bytes = c.bytes;
        log.activity = activity;
        log.role = c.current ? (activity == 2 ? LogRole::CurrentGameplay : LogRole::CurrentLauncher)
                             : LogRole::None;
        std::error_code ec;
        log.has_crash_text =
            fs::is_regular_file(c.path.parent_path() / (SessionName(c.name) + ".crash.txt"), ec);
        std::string dump_name = DumpNameOf(c.name);
        if (!dump_name.empty()) {
            fs::path dump_path = c.path.parent_path() / dump_name;
            uint32_t check = CheckCrashDump(log, dump_path);
            // Codes 5 and 6 still record the dump, so DefaultGameLog favours this log while
            // DefaultAttachCrashReport refuses the dump. Other failures leave dump empty and
            // dump_check at 1.
            if (check == 0 || check == 5 || check == 6) {
                std::error_code sec;
                log.dump = CrashDump{dump_path, dump_name, fs::file_size(dump_path, sec)};
                log.dump_check = static_cast<int32_t>(check);
            }
        }
        logs.push_back(std::move(log));
    }
    bool last_given = false;
    for (auto& log : logs) {
        // The first gameplay log uses up the label even if it is the current session: a current
        // log with activity 2, then logs with 2 and 0, become CurrentGameplay, Gameplay and
        // LauncherOnly.
        if (log.activity == 2 && !last_given) {
            last_given = true;
            if (log.role == LogRole::None) log.role = LogRole::LastGameplay;
            continue;
        }
    }
    for (auto& log : logs) {
        // Activity 1 matches neither case and keeps None, for which LogRoleText returns null.
        if (log.role != LogRole::None) continue;
        if (log.activity == 2)
            log.role = LogRole::Gameplay;
        else if (log.activity == 0)
            log.role = LogRole::LauncherOnly;
    }
    return logs;
}

// An empty list also gives 0, so the caller must check for one before indexing.
size_t ChooseGameLog(const std::vector<GameLog>& logs, const fs::path& wanted) {
    if (!wanted.empty()) {
        fs::path w = wanted.lexically_normal();
        for (size_t i = 0; i < logs.size(); ++i)
            if (logs[i].path.lexically_normal() == w) return i;
    }
    return DefaultGameLog(logs);
}

// Prefers crash evidence, then a log where the game was at least started, then one that is not the
// running session, and falls back to the first entry.
size_t DefaultGameLog(const std::vector<GameLog>& logs) {
    for (size_t i = 0; i < logs.size(); ++i)
        if (logs[i].dump || logs[i].has_crash_text) return i;
    for (size_t i = 0; i < logs.size(); ++i)
        if (logs[i].activity != 0) return i;
    for (size_t i = 0; i < logs.size(); ++i)
        if (logs[i].role != LogRole::CurrentLauncher && logs[i].role != LogRole::CurrentGameplay)
            return i;
    return 0;
}

bool DefaultAttachCrashReport(const GameLog& log) {
    return log.dump && log.dump_check == 0;
}

const char* LogRoleText(LogRole role) {
    switch (role) {
        case LogRole::CurrentLauncher:
            return "Current launcher session";
        case LogRole::CurrentGameplay:
            return "Current session \xC2\xB7 Launcher + gameplay";
        case LogRole::LastGameplay:
            return "Last gameplay";
        case LogRole::Gameplay:
            return "Gameplay session";
        case LogRole::LauncherOnly:
            return "Launcher only";
        default:
            return nullptr;
    }
}

std::string LogDateText(int64_t seconds, bool numeric) {
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[40];
    if (numeric) {
        // tm_mon counts from 0 and tm_year from 1900, so 2 and 100 print as 03 and 2000; the day
        // comes first.
        std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d %02d:%02d", local.tm_mday,
                      local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min);
    } else {
        int month = std::clamp(local.tm_mon, 0, 11);
        std::snprintf(buffer, sizeof buffer, "%s %d, %04d %02d:%02d", kMonths[month], local.tm_mday,
                      local.tm_year + 1900, local.tm_hour, local.tm_min);
    }
    return buffer;
}

std::string LogSizeText(uint64_t bytes) {
    char buffer[32];
    if (bytes < 1048576) {
        // Rounds to the nearest KB but not down to 0: 1535 bytes give 1 KB, 1536 give 2 KB, and
        // 100 still give 1 KB.
        unsigned long long kb = std::max<unsigned long long>(1, (bytes + 512) / 1024);
        std::snprintf(buffer, sizeof buffer, "%llu KB", kb);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
    }
    return buffer;
}

}  // namespace mb
