#include "game/crt/environment.h"

#include "game/crt/crt_addresses.h"
#include "runtime/guest/routine.h"

namespace crt {
namespace {
constexpr u32 kPsp = 0x100;            // the program segment prefix at its linear address
constexpr u32 kPspEnvSelector = 0x2C;  // selector of the environment block

u32 environment_base() {
    return recomp_sel_base(rd16(kPsp + kPspEnvSelector));
}
}  // namespace

gstr getenv(gstr name) {
    const u32 n = strlen(name);
    u32 at = environment_base();
    while (rd8(at) != 0) {
        const u32 len = strlen(gstr(at));
        if (len > n && strncmp(gstr(at), name, n) == 0 && rd8(at + n) == '=')
            return gstr(at + n + 1);
        at += len + 1;
    }
    return gstr();
}

gstr program_path() {
    u32 at = environment_base();
    while (rd8(at) != 0) at += strlen(gstr(at)) + 1;
    // the empty text that ends the block, then the count of the strings that follow
    return gstr(at + 1 + 2);
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(routine_va(100), getenv, Watcom);

}  // namespace crt
