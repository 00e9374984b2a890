/*
 * Turns scancode bytes into shift state and key words, and serves those words to the guest through
 * INT 16h. bios_key is the producer: it updates shift_flags or appends to a ring indexed by kb_w
 * and kb_r. The INT 16h handler and the bios_kb functions are the consumers, and the handler calls
 * dos32_poll before it decides that no key is there.
 */
#include "runtime/bios_keyboard.h"

#include <unistd.h>

#include <cstdio>

#include "runtime/cpu_state.h"
#include "runtime/guest_call.h"
#include "runtime/guest_time.h"
#include "runtime/int_dispatch.h"
#include "runtime/run.h"
#include "runtime/snapshot.h"

u8 shift_flags;

namespace {
u16 kbbuf[kBiosKeyBufferSize];
u32 kb_w, kb_r;

// Only the shift flags are registered; the ring is emptied through bios_kb_reset instead.
const dos32::SnapshotBlock kb_blocks[] = {
    {"keyboard.shift_flags", &shift_flags, sizeof shift_flags},
};
const dos32::SnapshotRegistration kb_reg{kb_blocks};

enum : u8 { kRightShift = 1, kLeftShift = 2, kCtrl = 4, kAlt = 8 };

// ASCII of set-1 scancodes 00h-39h in the US layout, without and with Shift.
constexpr int kAsciiCodes = 0x3A;
// The literal is split after the hex escapes, because "\x1b" directly followed by "1234" would be
// read as one longer escape.
constexpr char kPlain[kAsciiCodes + 1] =
    "\0\x1b"
    "1234567890-=\x08\x09"
    "qwertyuiop[]\x0d\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ";
constexpr char kShifted[kAsciiCodes + 1] =
    "\0\x1b"
    "!@#$%^&*()_+\x08\x09"
    "QWERTYUIOP{}\x0d\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ";
static_assert(sizeof kPlain == kAsciiCodes + 1 && sizeof kShifted == kAsciiCodes + 1);

u8 ascii_of(u8 scancode) {
    // Keys beyond the table carry no character, so scancode 3Bh is stored as the word 3B00h.
    if (scancode >= kAsciiCodes) return 0;
    const bool shifted = shift_flags & (kRightShift | kLeftShift);
    return static_cast<u8>(shifted ? kShifted[scancode] : kPlain[scancode]);
}

// Results replace only the low 16 (or 8) bits of their register.
void set16(u32& reg, u32 v) {
    reg = (reg & 0xFFFF0000u) | (v & 0xFFFF);
}
void set8(u32& reg, u32 v) {
    reg = (reg & 0xFFFFFF00u) | (v & 0xFF);
}
constexpr u32 kZeroFlag = 0x40;

void int16_service(dos32_regs& r) {
    const u32 ah = (r.eax >> 8) & 0xFF;
    switch (ah) {
        case 0x00:
        case 0x10: {
            // Blocks until a key arrives. The second test skips the sleep when the poll has just
            // delivered one.
            while (bios_kb_empty()) {
                dos32_poll();
                if (!bios_kb_empty()) break;
                usleep(1000);
            }
            const u16 key = bios_kb_pop();
            if (dos32_tracing()) std::fprintf(stderr, "dos32: int 16h key %04X\n", key);
            set16(r.eax, key);
            break;
        }
        case 0x01:
        case 0x11:
            dos32_poll();
            // A set zero flag means no key. A waiting key is only peeked, so a later AH=00h still
            // returns it.
            if (bios_kb_empty()) {
                r.eflags |= kZeroFlag;
            } else {
                r.eflags &= ~kZeroFlag;
                set16(r.eax, bios_kb_peek());
            }
            break;
        case 0x02:
        case 0x12:
            set8(r.eax, shift_flags);
            break;
        case 0x03:
            break;
        default:
            once("int 16h", ah, 0);
            break;
    }
}
const IntServiceRegistration int16_reg{0x16, int16_service};
}  // namespace

void bios_key(int code) {
    const u8 c = static_cast<u8>(code);
    if (c == 0x2A) {
        shift_flags |= kLeftShift;
    } else if (c == 0x36) {
        shift_flags |= kRightShift;
    } else if (c == 0xAA || c == 0xB6) {
        shift_flags &= static_cast<u8>(~(kLeftShift | kRightShift));
    } else if ((c & 0x7F) == 0x38 || (c & 0x7F) == 0x1D) {
        const u8 bit = (c & 0x7F) == 0x38 ? kAlt : kCtrl;
        if (c & 0x80)
            shift_flags &= static_cast<u8>(~bit);
        else
            shift_flags |= bit;
    } else if (!(c & 0x80)) {
        // One slot stays free so that full and empty differ: with kb_r at 0 and kb_w at 63, next
        // is 0 and the key is dropped.
        const u32 next = (kb_w + 1) % kBiosKeyBufferSize;
        if (next != kb_r) {  // a key that finds the buffer full is dropped
            // With Shift held, scancode 1Eh is stored as 1E41h, the A key with a capital A.
            kbbuf[kb_w] = static_cast<u16>(c << 8 | ascii_of(c));
            kb_w = next;
        }
    }
    // Guest programs can read the flags straight from memory, so the byte is mirrored there once
    // guest memory exists.
    if (g_mem_base) wr8(kShiftFlagsAddress, shift_flags);
}

bool bios_kb_empty() {
    return kb_w == kb_r;
}
u16 bios_kb_peek() {
    return bios_kb_empty() ? 0 : kbbuf[kb_r];
}
u16 bios_kb_pop() {
    if (bios_kb_empty()) return 0;
    const u16 key = kbbuf[kb_r];
    kb_r = (kb_r + 1) % kBiosKeyBufferSize;
    return key;
}
void bios_kb_reset() {
    kb_w = kb_r = 0;
}
