// The guest program of the test build: MB_TEST_ENTRY chooses what it does.
//   "key":     waits for a key in the BIOS buffer, then ends with exit code 7
//   "forever": polls until the host stops it
//   "code":    ends at once with exit code 97
#include <cstdlib>
#include <cstring>

#include "runtime/bios_keyboard.h"
#include "runtime/cpu_state.h"
#include "runtime/guest/image.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_call.h"
#include "runtime/guest_time.h"

namespace {
void terminate_with(u32 code) {
    g_eax = 0x4C00 | code;
    recomp_int(0x21);
}

void test_entry() {
    const char* mode = std::getenv("MB_TEST_ENTRY");
    if (mode && std::strcmp(mode, "code") == 0) terminate_with(97);
    for (;;) {
        dos32_idle(0.005);
        if (mode && std::strcmp(mode, "key") == 0 && !bios_kb_empty()) terminate_with(7);
    }
}
MB_GUEST_RAW(mb::guest::kEntryVa, test_entry);
}  // namespace
