#include "runtime/bios_kbd_buffer.h"

#include "runtime/snapshot.h"

u16 kbbuf[kKbBufSize];
u32 kb_r, kb_w;

namespace {
// A later run starts with an empty buffer: the power-on indices come back with the snapshot.
const dos32::SnapshotBlock kbd_blocks[] = {
    {"kbd.kb_r", &kb_r, sizeof kb_r},
    {"kbd.kb_w", &kb_w, sizeof kb_w},
};
const dos32::SnapshotRegistration kbd_reg{kbd_blocks};
}  // namespace

bool bios_kbd_put(u16 key) {
    const u32 next = (kb_w + 1) % kKbBufSize;
    if (next == kb_r) return false;
    kbbuf[kb_w] = key;
    kb_w = next;
    return true;
}

u16 bios_kbd_take() {
    if (kb_r == kb_w) return 0;
    const u16 key = kbbuf[kb_r];
    kb_r = (kb_r + 1) % kKbBufSize;
    return key;
}

void bios_kbd_clear() {
    kb_r = kb_w = 0;
}
