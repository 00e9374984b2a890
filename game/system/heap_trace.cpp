/*
 * Wraps the C heap so that requests leave a line in the debug log and failures end the program
 * with a message. An allocation is made, traced and then tested for null, so a failed request is
 * logged too. A free is traced and tested before the heap gets the block.
 */
#include "game/system/heap_trace.h"

#include "game/crt/heap.h"
#include "game/crt/streams.h"
#include "game/system/guest_frame.h"
#include "game/system/message_box.h"
#include "game/system/system_addresses.h"
#include "runtime/guest/routine.h"

namespace sys {
namespace {
using mb::guest::FuncScope;

enum : u32 {
    kMemCallocVa = routine_va(kHeapRoutines + 0),
    kMemFreeVa = routine_va(kHeapRoutines + 1),
};

bool tracing() {
    return debug_level == 1 && debug_log != 0;
}

// The format goes onto the guest stack because crt::fprintf takes a guest string. The flush after
// each line keeps it from waiting in the stream's buffer when the program ends next.
void trace(const char* format, std::initializer_list<u32> args) {
    if (!tracing()) return;
    GuestText text(format);
    crt::fprintf(debug_log, text.str(), args);
    crt::fflush(debug_log);
}

[[noreturn]] void out_of_memory(gstr tag, u32 size) {
    fatal_error_text_at("OUT OF MEMORY allocating: %s (%d bytes)", {tag.addr(), size});
}

}  // namespace

u32 mem_alloc(u32 size, gstr tag) {
    FuncScope f(kMemAllocVa);
    const u32 block = crt::malloc(size);
    trace("MALLOC:  size=%8d   ptr=%p   %s\n", {size, block, tag.addr()});
    if (!block) out_of_memory(tag, size);
    return block;
}

u32 mem_calloc(u32 count, u32 size, gstr tag) {
    FuncScope f(kMemCallocVa);
    // a product that does not fit 32 bits is a request no heap can meet
    const u64 wide = static_cast<u64>(count) * size;
    // 0x10000 items of 0x10000 bytes make 2^32, so malloc is not tried; the capped total only
    // feeds the log and the message, where %d shows it as -1.
    const u32 total = wide > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(wide);
    const u32 block = wide > 0xFFFFFFFFu ? 0 : crt::malloc(total);
    trace("CALLOC:  size=%8d   ptr=%p   %s\n", {total, block, tag.addr()});
    if (!block) out_of_memory(tag, total);
    crt::memset(gstr(block), 0, total);
    return block;
}

void mem_free(u32 block) {
    FuncScope f(kMemFreeVa);
    trace("FREE:                    ptr=%p\n", {block});
    if (!block) fatal_error_text_at("tried to free null pointer");
    crt::free(block);
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kMemAllocVa, mem_alloc, Watcom);
MB_GUEST_ROUTINE(kMemCallocVa, mem_calloc, Watcom);
MB_GUEST_ROUTINE(kMemFreeVa, mem_free, Watcom);

}  // namespace sys
