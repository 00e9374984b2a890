// The library's start-up code at the program's entry: it sets up the standard streams, builds the
// argument list from the program path and the command tail of the program segment prefix, and
// calls the program's main routine, then exit with what main returns.
#include "game/crt/crt_addresses.h"
#include "game/crt/environment.h"
#include "game/crt/program_exit.h"
#include "game/crt/streams.h"
#include "runtime/guest/image.h"
#include "runtime/guest/routine.h"

namespace crt {
namespace {
constexpr u32 kMainVa = 0x4210BE;
constexpr u32 kPspTail = 0x180;               // length byte, then the tail up to a CR
constexpr u32 kArgv = kDataBase + 0x0A00;     // the pointer list
constexpr u32 kMaxArgs = 63;                  // and its closing null
constexpr u32 kArgText = kDataBase + 0x0B00;  // the argument texts
constexpr u32 kArgTextEnd = kDataBase + 0x0E00;

// The shape of the program's main routine, which lives at its own guest address.
i32 main_signature(i32, u32) {
    return 0;
}

bool is_blank(u8 c) {
    return c == ' ' || c == '\t';
}

// Copies the text into the argument area and appends its address to the list.
void add_arg(u32& argc, u32& text, u32 from, u32 len) {
    if (argc >= kMaxArgs || text + len + 1 > kArgTextEnd) return;
    for (u32 i = 0; i < len; ++i) wr8(text + i, rd8(from + i));
    wr8(text + len, 0);
    wr32(kArgv + 4 * argc, text);
    ++argc;
    text += len + 1;
}

void program_start() {
    mb::guest::FuncScope f(mb::guest::kEntryVa);
    streams_init();
    u32 argc = 0;
    u32 text = kArgText;
    const gstr path = program_path();
    add_arg(argc, text, path.addr(), strlen(path));
    const u32 len = rd8(kPspTail);
    for (u32 i = 0; i < len;) {
        const u8 c = rd8(kPspTail + 1 + i);
        if (c == '\r') break;
        if (is_blank(c)) {
            ++i;
            continue;
        }
        const u32 start = i;
        while (i < len && !is_blank(rd8(kPspTail + 1 + i)) && rd8(kPspTail + 1 + i) != '\r') ++i;
        add_arg(argc, text, kPspTail + 1 + start, i - start);
    }
    wr32(kArgv + 4 * argc, 0);
    using Main = mb::guest::Routine<&main_signature, mb::guest::Watcom>;
    const recomp_fn main_fn = recomp_resolve(kMainVa);
    if (!main_fn) exit(255);
    const i32 code = Main::call_through(main_fn, static_cast<i32>(argc), kArgv);
    exit(code);
}

MB_GUEST_RAW(mb::guest::kEntryVa, program_start);
}  // namespace
}  // namespace crt
