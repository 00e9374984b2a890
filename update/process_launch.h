// Facts about the running process and the start of another program detached from it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qrv::update {

uint64_t CurrentProcessId();
std::vector<std::string> CurrentProcessArguments();
std::filesystem::path CurrentExecutablePath();

// Starts program (no PATH search) in folder (empty: the current one). clean_environment drops
// the AppImage runtime's variables and the update test variables. pid, when given, receives
// the new process's id.
bool LaunchApplication(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments,
                       const std::filesystem::path& folder, std::string& error,
                       bool clean_environment, pid_t* pid = nullptr);

bool LaunchUpdateHelper(const std::filesystem::path& helper, const std::filesystem::path& target,
                        std::string& error);
bool WaitForProcess(uint64_t pid, int32_t timeout_ms, std::string& error);

// The environment a relaunched program gets with clean_environment set.
std::vector<std::string> CleanEnvironment(char** environment);

}  // namespace qrv::update
