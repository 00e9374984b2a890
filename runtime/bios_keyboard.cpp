// The BIOS keyboard: takes the scancodes no guest handler took.
#include "runtime/input.h"

namespace {
u8 bios_codes[16];
unsigned bios_count;
}  // namespace

void bios_key(int code) {
    if (bios_count < sizeof bios_codes) bios_codes[bios_count++] = static_cast<u8>(code);
}
