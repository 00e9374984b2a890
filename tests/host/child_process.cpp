#include "host/child_process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>

namespace mbtest {

namespace {

std::map<std::string, ChildMain>& Registry() {
    static std::map<std::string, ChildMain> registry;
    return registry;
}

// Runs before any test once the binary started as a child, after all registrations.
class ChildEnvironment : public testing::Environment {
   public:
    void SetUp() override {
        const char* name = std::getenv("MBTEST_CHILD");
        if (!name) return;
        auto it = Registry().find(name);
        std::fflush(nullptr);
        _exit(it == Registry().end() ? 99 : it->second());
    }
};

const testing::Environment* const g_child_environment =
    testing::AddGlobalTestEnvironment(new ChildEnvironment);

}  // namespace

ChildRegistrar::ChildRegistrar(const char* name, ChildMain fn) {
    Registry()[name] = fn;
}

int RunChild(const char* name, const std::vector<std::pair<std::string, std::string>>& env) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        setenv("MBTEST_CHILD", name, 1);
        for (const auto& [key, value] : env) {
            if (value.empty())
                unsetenv(key.c_str());
            else
                setenv(key.c_str(), value.c_str(), 1);
        }
        // Global set-up runs only when some test is selected; the child ends inside it.
        char filter[] = "--gtest_filter=ChildProcess.RunsTheNamedFunctionInAFreshProcess";
        char prog[] = "test_host";
        char* argv[] = {prog, filter, nullptr};
        execv("/proc/self/exe", argv);
        _exit(98);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return status;
}

}  // namespace mbtest

MB_CHILD(ExitsWithSeven) {
    return 7;
}

// Also the test that a child process is started with, so that the harness itself is checked.
TEST(ChildProcess, RunsTheNamedFunctionInAFreshProcess) {
    int status = mbtest::RunChild("ExitsWithSeven");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    status = mbtest::RunChild("NoSuchChild");
    EXPECT_EQ(WEXITSTATUS(status), 99);
}
