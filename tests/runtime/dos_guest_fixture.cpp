/*
 * Turns DOS service tests into guest runs: SetUp builds a temporary folder tree and points cfg at
 * it, run_guest executes a test's body as the entry function, and the helpers place names and data
 * in guest memory before issuing INT 21h with a fresh register record. Names share one buffer at
 * kPathAt and written data uses kBufAt, so a later call overwrites what an earlier one left there.
 */
#include "dos_guest_fixture.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "runtime/cpu_state.h"
#include "runtime/file_hooks.h"
#include "support/guest_fixture.h"

namespace dostest {
int run_guest(const Dos32Config& cfg_in, const std::function<void()>& body) {
    Dos32Config cfg = cfg_in;
    cfg.entry = guest_test::kEntry;
    // Zero means the test chose no stack; any other value is kept.
    if (!cfg.stack_top) cfg.stack_top = guest_test::kStackTop;
    return guest_test::run_guest(body, cfg);
}

void put_text(u32 at, const std::string& text) {
    // The extra byte copies the terminating NUL, which get_text needs to find the end.
    std::memcpy(dos32_mem(at), text.c_str(), text.size() + 1);
}

std::string get_text(u32 at) {
    return reinterpret_cast<const char*>(dos32_mem(at));
}

dos32_regs regs(u32 eax, u32 ebx, u32 ecx, u32 edx) {
    // 0x202 leaves carry clear, so a carry in the result was set by the service.
    return dos32_regs{eax, ebx, ecx, edx, 0, 0, 0, 0x202, kFlatDataSelector, kFlatDataSelector, 0};
}

dos32_regs call(u32 n, dos32_regs r) {
    run_int(n, r);
    return r;
}

void write_file(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void DosTest::SetUp() {
    char tmpl[] = "/tmp/mirebrook-dos-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    game = root / "game";
    cd = game / "CD";
    fs::create_directories(cd);
    // The strings are members so that the c_str() pointers handed to cfg outlive SetUp.
    game_s = game.string();
    cd_s = cd.string();
    cfg.game_root = game_s.c_str();
    cfg.cd_root = cd_s.c_str();
    cfg.start_dir = "\\";
    cfg.program = "C:\\GAME.EXE";
}

void DosTest::TearDown() {
    dos32_map_path = nullptr;
    dos32_virtual = nullptr;
    // With an error_code, remove_all reports a failure there instead of throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(root, ec);
}

dos32_regs DosTest::open(const std::string& dos_path, u32 access) {
    put_text(kPathAt, dos_path);
    // The access mode lands in AL: access 2 gives AX = 0x3D02.
    return call(0x21, regs(0x3D00 | access, 0, 0, kPathAt));
}

dos32_regs DosTest::create(const std::string& dos_path, u32 ah) {
    put_text(kPathAt, dos_path);
    return call(0x21, regs(ah << 8, 0, 0, kPathAt));
}

dos32_regs DosTest::read(u32 handle, u32 count, u32 at) {
    return call(0x21, regs(0x3F00, handle, count, at));
}

dos32_regs DosTest::write(u32 handle, const std::string& bytes) {
    std::memcpy(dos32_mem(kBufAt), bytes.data(), bytes.size());
    return call(0x21, regs(0x4000, handle, static_cast<u32>(bytes.size()), kBufAt));
}

dos32_regs DosTest::close(u32 handle) {
    return call(0x21, regs(0x3E00, handle));
}

dos32_regs DosTest::path_call(u32 ax_value, const std::string& dos_path, u32 cx) {
    put_text(kPathAt, dos_path);
    return call(0x21, regs(ax_value, 0, cx, kPathAt));
}

}  // namespace dostest
