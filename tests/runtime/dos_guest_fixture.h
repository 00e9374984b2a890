// A guest run for DOS service tests: a temporary game folder with a CD folder, a run call whose
// entry runs the test's body, and helpers to put texts into guest memory and call services.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "runtime/guest_call.h"
#include "runtime/run.h"

namespace dostest {

namespace fs = std::filesystem;

// Guest addresses the tests use for paths and buffers (free memory below the image).
constexpr u32 kPathAt = 0x20000;
constexpr u32 kPath2At = 0x20400;
constexpr u32 kBufAt = 0x30000;

// Runs body as the entry function of a run call with cfg; returns the run's exit code.
int run_guest(const Dos32Config& cfg, const std::function<void()>& body);

void put_text(u32 at, const std::string& text);
std::string get_text(u32 at);

// A register record as protected-mode guest code passes it (flat DS and ES).
dos32_regs regs(u32 eax, u32 ebx = 0, u32 ecx = 0, u32 edx = 0);
inline bool cf(const dos32_regs& r) {
    return r.eflags & 1;
}
inline u32 ax(const dos32_regs& r) {
    return r.eax & 0xFFFF;
}

// Serves interrupt n on r and returns the result.
dos32_regs call(u32 n, dos32_regs r);

void write_file(const fs::path& p, const std::string& content);
std::string read_file(const fs::path& p);

class DosTest : public ::testing::Test {
   protected:
    void SetUp() override;
    void TearDown() override;

    int run(const std::function<void()>& body) { return run_guest(cfg, body); }

    // INT 21h helpers on the path at kPathAt.
    dos32_regs open(const std::string& dos_path, u32 access);
    dos32_regs create(const std::string& dos_path, u32 ah = 0x3C);
    dos32_regs read(u32 handle, u32 count, u32 at = kBufAt);
    dos32_regs write(u32 handle, const std::string& bytes);
    dos32_regs close(u32 handle);
    dos32_regs path_call(u32 ax, const std::string& dos_path, u32 cx = 0);

    fs::path root;
    fs::path game;
    fs::path cd;
    std::string game_s, cd_s;
    Dos32Config cfg{};
};

}  // namespace dostest
