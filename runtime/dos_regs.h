// Register, address and carry conventions shared by the host-emulated DOS, DPMI and CD services.
// A 16-bit or 8-bit result replaces only its part of the 32-bit register; failures set the carry
// and put the error code in AX.
#pragma once
#include <string>

#include "runtime/guest_call.h"

namespace dos {

inline u32 lo8(u32 v) {
    return v & 0xFF;
}
inline u32 hi8(u32 v) {
    return (v >> 8) & 0xFF;
}
inline u32 lo16(u32 v) {
    return v & 0xFFFF;
}
inline u32 hi16(u32 v) {
    return v >> 16;
}

inline void set16(u32& reg, u32 v) {
    reg = (reg & 0xFFFF0000u) | (v & 0xFFFF);
}
inline void set_lo8(u32& reg, u32 v) {
    reg = (reg & 0xFFFFFF00u) | (v & 0xFF);
}
inline void set_hi8(u32& reg, u32 v) {
    reg = (reg & 0xFFFF00FFu) | ((v & 0xFF) << 8);
}

inline void clear_carry(dos32_regs& r) {
    r.eflags &= ~1u;
}
inline void set_carry(dos32_regs& r) {
    r.eflags |= 1u;
}
inline bool carry(const dos32_regs& r) {
    return r.eflags & 1u;
}

// Failure: carry set, the code in AX (upper half of EAX kept).
inline void fail(dos32_regs& r, u32 code) {
    set16(r.eax, code);
    set_carry(r);
}

// DOS error codes.
enum : u32 {
    kErrInvalidFunction = 1,
    kErrFileNotFound = 2,
    kErrPathNotFound = 3,
    kErrTooManyFiles = 4,
    kErrAccessDenied = 5,
    kErrInvalidHandle = 6,
    kErrNoMemory = 8,
    kErrNoMoreFiles = 0x12,
    kErrSeek = 0x19,
};

// A pointer in DS:reg: the flat register in protected mode, segment * 16 + offset in real mode.
inline u32 ds_addr(const dos32_regs& r, u32 reg) {
    return r.real_mode ? r.ds * 16u + (reg & 0xFFFF) : reg;
}
// A pointer in ES:reg: the base of ES's descriptor plus the register in protected mode.
inline u32 es_addr(const dos32_regs& r, u32 reg) {
    return r.real_mode ? r.es * 16u + (reg & 0xFFFF) : recomp_sel_base(r.es) + reg;
}

// Byte counts are ECX in protected mode and CX in real mode; returned counts go to EAX or AX.
inline u32 count_of(const dos32_regs& r) {
    return r.real_mode ? (r.ecx & 0xFFFF) : r.ecx;
}
inline void return_count(dos32_regs& r, u32 n) {
    if (r.real_mode)
        set16(r.eax, n);
    else
        r.eax = n;
}

// The zero-terminated text at a guest address, at most max bytes.
inline std::string guest_text(u32 address, std::size_t max) {
    std::string s;
    for (std::size_t i = 0; i < max; ++i) {
        const char c = static_cast<char>(rd8(address + static_cast<u32>(i)));
        if (!c) break;
        s.push_back(c);
    }
    return s;
}

// True when the run description asks for the trace lines.
bool tracing();

}  // namespace dos
