#include "game/crt/program_exit.h"

#include "game/crt/crt_addresses.h"
#include "game/crt/dos_call.h"
#include "game/crt/streams.h"
#include "runtime/dispatch.h"
#include "runtime/guest/routine.h"
#include "runtime/run.h"

namespace crt {
namespace {
constexpr u32 kExitList = kDataBase + 0x0800;  // u32 count, then the routines
constexpr u32 kMaxExitRoutines = 32;
}  // namespace

i32 atexit(u32 routine) {
    const u32 n = rd32(kExitList);
    if (n >= kMaxExitRoutines || routine == 0) return -1;
    wr32(kExitList + 4 + 4 * n, routine);
    wr32(kExitList, n + 1);
    return 0;
}

void exit(i32 code) {
    // A routine may itself call exit: each one is taken off the list before it runs.
    for (u32 n = rd32(kExitList); n > 0; n = rd32(kExitList)) {
        const u32 routine = rd32(kExitList + 4 * n);
        wr32(kExitList, n - 1);
        recomp_icall(routine);
    }
    streams_close_all();
    DosRegs r;
    r.eax = 0x4C00 | (static_cast<u32>(code) & 0xFF);
    dos(r);
    dos32_terminate(code & 0xFF);  // the DOS service does not return; this only guards it
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(routine_va(60), atexit, Watcom);
MB_GUEST_ROUTINE(routine_va(61), exit, Watcom);

}  // namespace crt
