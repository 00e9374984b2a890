/*
 * Reads facts about the running process from /proc, starts another program with posix_spawn, and
 * polls a process id until it is gone. A launch passes on either the caller's environment or a
 * filtered copy without a fixed list of names. The /proc readers report failure as an empty
 * result; the launch and wait calls return false and fill error.
 */
#include "update/process_launch.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace qrv::update {
namespace {

constexpr std::string_view kDroppedVariables[] = {
    "OWD",
    "ARGV0",
    "APPDIR",
    "APPIMAGE",
    "MIREBROOK_UPDATE_TEST",
    "MIREBROOK_UPDATE_TEST_RELEASE_JSON",
    "MIREBROOK_UPDATE_TEST_ASSET_SHA256",
    "MIREBROOK_UPDATE_TEST_CURRENT_VERSION",
};

}  // namespace

uint64_t CurrentProcessId() {
    return static_cast<uint64_t>(::getpid());
}

std::vector<std::string> CurrentProcessArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    if (!in) return {};
    std::string content;
    char buffer[4096];
    // The last, short block puts the stream in a failed state but still holds gcount bytes, so the
    // second test keeps it: 5000 bytes arrive as 4096 and then 904.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        content.append(buffer, static_cast<size_t>(in.gcount()));
    std::vector<std::string> args;
    size_t start = 0;
    bool first = true;
    while (start < content.size()) {
        size_t nul = content.find('\0', start);
        size_t end = nul == std::string::npos ? content.size() : nul;
        // The first entry is the program's own name and is skipped. Empty arguments survive,
        // because each NUL ends one entry.
        if (!first) args.emplace_back(content, start, end - start);
        first = false;
        if (nul == std::string::npos) break;
        start = nul + 1;
    }
    return args;
}

std::filesystem::path CurrentExecutablePath() {
    std::vector<char> buffer(1024);
    while (true) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink cuts at the buffer size without an error and adds no terminator, so a
        // completely filled buffer may hold a truncated path and is retried at twice the size.
        if (static_cast<size_t>(n) < buffer.size())
            return std::filesystem::path(std::string(buffer.data(), static_cast<size_t>(n)));
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<std::string> CleanEnvironment(char** environment) {
    std::vector<std::string> out;
    for (char** e = environment; e && *e; ++e) {
        std::string_view entry(*e);
        // An entry without '=' counts as a name in full. Names match whole and case-sensitively:
        // APPDIR=/x is dropped, APPDIR_X=1 stays.
        std::string_view name = entry.substr(0, entry.find('='));
        bool dropped = false;
        for (auto d : kDroppedVariables) dropped = dropped || name == d;
        if (!dropped) out.emplace_back(entry);
    }
    return out;
}

bool LaunchApplication(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments,
                       const std::filesystem::path& folder, std::string& error,
                       bool clean_environment, pid_t* pid) {
    std::string program_text = program.native();
    std::vector<char*> argv;
    argv.push_back(program_text.data());
    // argv needs writable pointers, so they point into this copy and program_text; both must stay
    // alive and unchanged until posix_spawn returns.
    std::vector<std::string> args = arguments;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_storage;
    std::vector<char*> envp;
    char** env = environ;
    if (clean_environment) {
        env_storage = CleanEnvironment(environ);
        // Pointers are taken only once env_storage is complete, since a growing vector could move
        // its strings and leave earlier pointers dangling.
        for (auto& e : env_storage) envp.push_back(e.data());
        envp.push_back(nullptr);
        env = envp.data();
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string folder_text = folder.native();
    if (!folder_text.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder_text.c_str());
    pid_t child = -1;
    int rc = posix_spawn(&child, program_text.c_str(), &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        error = "Could not start the program (" + std::to_string(rc) + ").";
        return false;
    }
    if (pid) *pid = child;
    return true;
}

bool LaunchUpdateHelper(const std::filesystem::path&, const std::filesystem::path&,
                        std::string& error) {
    error =
        "The update helper is only used on Windows; the AppImage is replaced by the launcher "
        "itself.";
    return false;
}

bool WaitForProcess(uint64_t pid, int32_t timeout_ms, std::string& error) {
    auto start = std::chrono::steady_clock::now();
    // A timeout of zero or less skips the loop and fails without a single probe.
    while (timeout_ms > 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::milliseconds(timeout_ms)) {
        // Signal 0 delivers nothing and only tests for existence. A failure with EPERM still means
        // the process exists, so ESRCH alone ends the wait.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error = "The launcher did not exit in time.";
    return false;
}

}  // namespace qrv::update
