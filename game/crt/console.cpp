/*
 * Serves the console through DOS interrupt 21h. kbhit, getch and ungetch share one pushed-back key
 * in guest memory, which is looked at before DOS is asked.
 */
#include "game/crt/console.h"

#include "game/crt/crt_addresses.h"
#include "game/crt/dos_call.h"
#include "runtime/guest/routine.h"
#include "runtime/guest_time.h"

namespace crt {
namespace {
// The offset of one lets key 0, the first half of an extended key, be pushed back: it is stored as
// 1.
constexpr u32 kPushedKey = kDataBase + 0x0900;  // key + 1, 0 for none
}

i32 kbhit() {
    if (rd32(kPushedKey)) return 1;
    DosRegs r;
    r.eax = 0x0B00;
    dos(r);
    return (r.eax & 0xFF) ? 1 : 0;
}

i32 getch() {
    if (const u32 k = rd32(kPushedKey)) {
        // Emptied before returning, so the key is delivered once.
        wr32(kPushedKey, 0);
        return static_cast<i32>(k - 1);
    }
    DosRegs r;
    r.eax = 0x0800;
    dos(r);
    return static_cast<i32>(r.eax & 0xFF);
}

i32 ungetch(i32 c) {
    // There is room for one key; a second push fails and keeps the first.
    if (rd32(kPushedKey)) return -1;
    wr32(kPushedKey, static_cast<u32>(c & 0xFF) + 1);
    return c & 0xFF;
}

i32 putch(i32 c) {
    DosRegs r;
    r.eax = 0x0600;
    r.edx = static_cast<u32>(c & 0xFF);
    dos(r);
    return c & 0xFF;
}

void delay(u32 ms) { dos32_idle(ms / 1000.0); }

using mb::guest::Watcom;
MB_GUEST_ROUTINE(routine_va(70), kbhit, Watcom);
MB_GUEST_ROUTINE(routine_va(71), getch, Watcom);
MB_GUEST_ROUTINE(routine_va(72), ungetch, Watcom);
MB_GUEST_ROUTINE(routine_va(73), putch, Watcom);
MB_GUEST_ROUTINE(routine_va(74), delay, Watcom);

}  // namespace crt
