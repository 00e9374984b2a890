/*
 * Answers the guest's INT 21h and its smaller neighbours by reading a register block, doing the
 * work on the host and writing the results back into the same block. Registration objects tie each
 * interrupt handler to its number; dos32_int21 then chooses by AH and offers what it does not know
 * to the file services. Memory blocks come from the heap arena plus the descriptor table, and
 * child_rc carries an exit code from exec to the later query.
 */
#include "runtime/dos_process.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "runtime/bios_keyboard.h"
#include "runtime/cd_audio.h"
#include "runtime/dos_files.h"
#include "runtime/dos_heap.h"
#include "runtime/dos_regs.h"
#include "runtime/dpmi.h"
#include "runtime/guest_time.h"
#include "runtime/int_dispatch.h"

double dos32_kbhit_idle = 0;
int (*dos32_on_exec)(const char*, const char*) = nullptr;
i32 child_rc = 0;

namespace dos {
bool tracing() {
    const Dos32Config* cfg = dos32_config();
    return cfg && cfg->trace;
}
}  // namespace dos

namespace {
using namespace dos;

constexpr u16 kPspSelector = 0x24;
constexpr u16 kPspSegment = 0x10;

// Packs two decimal digits into one byte, tens in the high nibble: 59 gives 5 * 16 + 9 = 0x59.
// Hundreds are dropped, so a year has to be split first.
u32 bcd(int v) {
    return static_cast<u32>((v / 10) % 10 * 16 + v % 10);
}

void put_char(u32 c) {
    std::fputc(static_cast<int>(c & 0xFF), stdout);
    std::fflush(stdout);
}

void display_string(const dos32_regs& r) {
    for (u32 a = ds_addr(r, r.edx);; ++a) {
        const u8 c = rd8(a);
        if (c == '$') break;
        std::fputc(c, stdout);
    }
    std::fflush(stdout);
}

// Waits, driving the poll step, until the BIOS keyboard buffer holds a key.
void wait_for_key() {
    while (bios_kb_empty()) {
        dos32_poll();
        // The poll step may just have delivered the key; testing again avoids a needless
        // millisecond of sleep.
        if (!bios_kb_empty()) break;
        usleep(1000);
    }
}

void allocate_memory(dos32_regs& r) {
    const u32 paragraphs = lo16(r.ebx);
    // A paragraph is 16 bytes; a request for none still takes one, so the arena is not asked for
    // zero bytes.
    const u32 size = paragraphs ? paragraphs * 16 : 16;
    const u32 block = arena_alloc(heap, size, 16);
    if (!block) {
        set16(r.ebx, 0);
        return fail(r, kErrNoMemory);
    }
    const int index = dos32_alloc_descriptor();
    if (index >= 0) {
        sel[index] = {block, paragraphs * 16 - 1, 1};
        // The same selector form as in the DPMI services: index 64 gives 64 * 8 + 7 = 0x207.
        set16(r.eax, static_cast<u32>(index) * 8 + 7);
    } else {
        set16(r.eax, 0);
    }
    clear_carry(r);
}

// Only a protected-mode call with AL = 0 carries its command tail over; any other form reaches the
// hook with an empty one. A missing hook and a negative result both end in file not found and
// leave child_rc as it was.
void execute(dos32_regs& r) {
    const std::string program = guest_text(ds_addr(r, r.edx), 259);
    std::string tail;
    if (!r.real_mode && lo8(r.eax) == 0) {
        const u32 block = es_addr(r, r.ebx);
        // The parameter block holds a far pointer to the tail, offset at 6 and selector at 0x0A.
        // The tail starts with its length byte, hence the + 1 below, and at most 127 characters
        // are copied.
        const u32 tail_at = recomp_sel_base(rd16(block + 0x0A)) + rd32(block + 6);
        u32 n = rd8(tail_at);
        if (n > 127) n = 127;
        for (u32 i = 0; i < n; ++i) tail.push_back(static_cast<char>(rd8(tail_at + 1 + i)));
    }
    if (tracing()) std::fprintf(stderr, "dos32: exec %s [%s]\n", program.c_str(), tail.c_str());
    if (dos32_on_exec) {
        const int rc = dos32_on_exec(program.c_str(), tail.c_str());
        if (rc >= 0) {
            child_rc = rc;
            return clear_carry(r);
        }
    }
    fail(r, kErrFileNotFound);
}

void get_date(dos32_regs& r) {
    std::tm tm{};
    guest_clock(&tm);
    set16(r.ecx, static_cast<u32>(tm.tm_year + 1900));
    set_hi8(r.edx, static_cast<u32>(tm.tm_mon + 1));
    set_lo8(r.edx, static_cast<u32>(tm.tm_mday));
    set_lo8(r.eax, static_cast<u32>(tm.tm_wday));
}

void get_time(dos32_regs& r) {
    std::tm tm{};
    const int hundredths = guest_clock(&tm);
    set_hi8(r.ecx, static_cast<u32>(tm.tm_hour));
    set_lo8(r.ecx, static_cast<u32>(tm.tm_min));
    set_hi8(r.edx, static_cast<u32>(tm.tm_sec));
    set_lo8(r.edx, static_cast<u32>(hundredths));
}

void int1a(dos32_regs& r) {
    std::tm tm{};
    switch (hi8(r.eax)) {
        case 0x00: {
            const u32 ticks = rd32(kBiosTickAddress);
            // The tick count is split into two words: 0x00012345 gives CX = 1 and DX = 0x2345.
            set16(r.ecx, ticks >> 16);
            set16(r.edx, ticks);
            set_lo8(r.eax, 0);
            return;
        }
        case 0x02:
            guest_clock(&tm);
            set_hi8(r.ecx, bcd(tm.tm_hour));
            set_lo8(r.ecx, bcd(tm.tm_min));
            set_hi8(r.edx, bcd(tm.tm_sec));
            set_lo8(r.edx, 0);
            return clear_carry(r);
        case 0x04: {
            guest_clock(&tm);
            const int year = tm.tm_year + 1900;
            // Century and year go out as separate BCD bytes: 1997 gives CH = 0x19 and CL = 0x97.
            set_hi8(r.ecx, bcd(year / 100));
            set_lo8(r.ecx, bcd(year % 100));
            set_hi8(r.edx, bcd(tm.tm_mon + 1));
            set_lo8(r.edx, bcd(tm.tm_mday));
            return clear_carry(r);
        }
        default:
            return;
    }
}

void int2f(dos32_regs& r) {
    if (hi8(r.eax) == 0x15) return dos32_mscdex(r);
    switch (lo16(r.eax)) {
        case 0x1600:
            set_lo8(r.eax, 0);
            return;
        case 0x1680:
            usleep(0);
            set_lo8(r.eax, 0);
            return;
        case 0x1687:
            // AX = 0 announces a DPMI host, bit 0 of BX support for 32-bit programs, and DX =
            // 0x005A version 0.90, the version INT 31h function 0400h reports too.
            set16(r.eax, 0);
            set16(r.ebx, 1);
            set_lo8(r.ecx, 4);
            set16(r.edx, 0x005A);
            return;
        default:
            once("int 2Fh", lo16(r.eax), 0);
            return;
    }
}

void int20(dos32_regs&) {
    dos32_terminate(0);
}
void int11(dos32_regs& r) {
    set16(r.eax, 0x4026);
}
void int12(dos32_regs& r) {
    set16(r.eax, 0x0280);
}
void int15(dos32_regs& r) {
    set_hi8(r.eax, 0x86);
    set_carry(r);
}
void int4b(dos32_regs& r) {
    set_carry(r);
}

const IntServiceRegistration int11_reg{0x11, int11};
const IntServiceRegistration int12_reg{0x12, int12};
const IntServiceRegistration int15_reg{0x15, int15};
const IntServiceRegistration int1a_reg{0x1A, int1a};
const IntServiceRegistration int20_reg{0x20, int20};
const IntServiceRegistration int21_reg{0x21, dos32_int21};
const IntServiceRegistration int2f_reg{0x2F, int2f};
const IntServiceRegistration int4b_reg{0x4B, int4b};
}  // namespace

void dos32_int21(dos32_regs& r) {
    const u32 ah = hi8(r.eax);
    const u32 al = lo8(r.eax);
    switch (ah) {
        case 0x02:
            return put_char(r.edx);
        case 0x06:
            if (lo8(r.edx) == 0xFF) {
                r.eflags |= 0x40;
                set_lo8(r.eax, 0);
            } else {
                put_char(r.edx);
            }
            return;
        case 0x07:
        case 0x08:
            wait_for_key();
            set_lo8(r.eax, bios_kb_pop() & 0xFF);
            return;
        case 0x09:
            return display_string(r);
        case 0x0B:
            if (dos32_kbhit_idle > 0) dos32_idle(dos32_kbhit_idle);
            set_lo8(r.eax, bios_kb_empty() ? 0 : 0xFF);
            return;
        case 0x0E:
            // Reports 26 drives and does not store the selection: function 19h below answers 2,
            // drive C:, whatever the guest selects here.
            set_lo8(r.eax, 0x1A);
            return;
        case 0x19:
            set_lo8(r.eax, 2);
            return;
        case 0x25:
            // pmvec is shared with DPMI functions 0204h and 0205h, so a vector set through either
            // interface is seen by the other.
            pmvec[al] = {r.ds, r.edx};
            if (tracing())
                std::fprintf(stderr, "dos32: int 21h set vector %02X -> %08X\n", al, r.edx);
            return;
        case 0x2A:
            return get_date(r);
        case 0x2B:
        case 0x2D:
            set_lo8(r.eax, 0);
            return;
        case 0x2C:
            return get_time(r);
        case 0x30:
            set16(r.eax, 0x0006);
            set16(r.ebx, 0);
            set16(r.ecx, 0);
            return;
        case 0x33:
            set_lo8(r.edx, 0);
            return;
        case 0x35:
            r.es = pmvec[al].sel;
            r.ebx = pmvec[al].off;
            return;
        case 0x48:
            return allocate_memory(r);
        case 0x49:
            // The arena knows blocks by address, so ES is resolved to its descriptor's base, which
            // allocate_memory set to the block.
            arena_free(heap, recomp_sel_base(r.es));
            return clear_carry(r);
        case 0x4A:
            return clear_carry(r);
        case 0x4B:
            return execute(r);
        case 0x4C:
            // dos32_terminate must not return, since control would otherwise run on into 4Dh.
            dos32_terminate(static_cast<int>(al));
        case 0x4D:
            set16(r.eax, static_cast<u32>(child_rc));
            return clear_carry(r);
        case 0x62:
            set16(r.ebx, r.real_mode ? kPspSegment : kPspSelector);
            return;
        case 0xFF:
            if (al == 0 && lo16(r.edx) == 0x0078) {
                set_lo8(r.eax, 1);
                g_seg_gs = 0;
                g_gs_base = 0;
            }
            return;
        default:
            // The file services are asked first; only a function they decline is logged and failed
            // with code 1.
            if (dos32_int21_files(r)) return;
            once("int 21h", ah, al);
            fail(r, kErrInvalidFunction);
            return;
    }
}
