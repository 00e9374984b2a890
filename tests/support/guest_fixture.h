// Runs test code as the guest program: dos32_run with a test entry routine whose body is the
// test's lambda, so that everything happens on real guest memory inside a real run.
#pragma once
#include <functional>
#include <string>

#include "runtime/run.h"

namespace guest_test {

constexpr u32 kEntry = 0x07000000;
constexpr u32 kStackTop = 0x006A5D30;

// A run description for the test entry; folders point at the temporary game folder.
Dos32Config default_config();

// Runs body as the guest's entry function and returns the run's exit code. The virtual clock
// is on and the stop request clear before the run; hooks set by the test stay as they are.
int run_guest(const std::function<void()>& body);
int run_guest(const std::function<void()>& body, const Dos32Config& config);

// A temporary folder that is removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace guest_test
