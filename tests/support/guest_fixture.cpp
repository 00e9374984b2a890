/*
 * Runs a test's lambda as the guest routine at kEntry: run_guest stores it in g_body, dos32_run
 * starts the entry, and test_entry calls it. The body and the quit flag are globals, so runs must
 * not nest or overlap. TempDir separately owns a scratch folder for its own lifetime.
 */
#include "support/guest_fixture.h"

#include <stdlib.h>

#include <filesystem>

#include "runtime/guest/image.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_time.h"

namespace guest_test {
namespace {
std::function<void()> g_body;

void test_entry() {
    if (g_body) g_body();
}
MB_GUEST_RAW(kEntry, test_entry);
}  // namespace

Dos32Config default_config() {
    Dos32Config c;
    c.game_root = "/tmp";
    c.start_dir = "\\";
    c.program = "C:\\MB.EXE";
    c.tail = "";
    // the image composed from every guest module linked into the test
    c.image = mb::guest::recomp_image().data();
    c.image_size = mb::guest::kImageSize;
    c.image_base = mb::guest::kImageBase;
    c.entry = kEntry;
    c.stack_top = kStackTop;
    return c;
}

int run_guest(const std::function<void()>& body, const Dos32Config& config) {
    g_body = body;
    dos32_quit = 0;
    dos32_virtual_clock = 1;
    const int code = dos32_run(config);
    // Drops the lambda's captures, which may refer to the caller's locals.
    g_body = nullptr;
    dos32_quit = 0;
    return code;
}

int run_guest(const std::function<void()>& body) {
    static const Dos32Config config = default_config();
    return run_guest(body, config);
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/mbtest.XXXXXX";
    path_ = mkdtemp(tmpl);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace guest_test
