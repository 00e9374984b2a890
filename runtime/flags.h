// Lazily kept condition flags. Translated code records the last flag-setting operation (kind,
// operands, carry) and derives a flag only where the guest tests one. The evaluators are inline
// so that every translation unit gets its own specialisable copy.
#pragma once
#include "runtime/types.h"

enum : u32 {
    kFlagSub = 1,     // subtraction or comparison
    kFlagAdd = 2,     // addition
    kFlagLogic = 3,   // logical operation
    kFlagInc = 6,     // increment: keeps the carry
    kFlagDec = 7,     // decrement: keeps the carry
    kFlagStored = 8,  // a stored EFLAGS image
};

// Condition codes as translations pass them.
enum : u32 {
    kCondE = 0, kCondNE, kCondS, kCondNS, kCondG, kCondGE,
    kCondL, kCondLE, kCondA, kCondAE, kCondB, kCondBE,
};

namespace flags_detail {

struct Flags {
    bool zf, sf, cf, of;
};

inline Flags evaluate(u32 kind, u32 a, u32 b, bool keep_cf, u32 cf_in) {
    Flags f{};
    u32 r;
    switch (kind & 0xFF) {
        case kFlagSub:
        case kFlagDec:
            r = a - b;
            f.cf = (kind & 0xFF) == kFlagDec && keep_cf ? (cf_in != 0) : a < b;
            f.of = (((a ^ b) & (a ^ r)) >> 31) != 0;
            break;
        case kFlagAdd:
        case kFlagInc:
            r = a + b;
            f.cf = (kind & 0xFF) == kFlagInc && keep_cf ? (cf_in != 0) : r < a;
            f.of = ((~(a ^ b) & (a ^ r)) >> 31) != 0;
            break;
        case kFlagLogic:
            r = a & b;
            f.cf = false;
            f.of = false;
            break;
        default:  // kFlagStored
            f.zf = (a >> 6) & 1;
            f.sf = (a >> 7) & 1;
            f.cf = a & 1;
            f.of = (a >> 11) & 1;
            return f;
    }
    f.zf = r == 0;
    f.sf = (r >> 31) != 0;
    return f;
}

inline u32 test(const Flags& f, u32 cc) {
    switch (cc) {
        case kCondE: return f.zf;
        case kCondNE: return !f.zf;
        case kCondS: return f.sf;
        case kCondNS: return !f.sf;
        case kCondG: return !f.zf && f.sf == f.of;
        case kCondGE: return f.sf == f.of;
        case kCondL: return f.sf != f.of;
        case kCondLE: return f.zf || f.sf != f.of;
        case kCondA: return !f.cf && !f.zf;
        case kCondAE: return !f.cf;
        case kCondB: return f.cf;
        case kCondBE: return f.cf || f.zf;
        default: return 0;
    }
}

}  // namespace flags_detail

// Condition cc after the recorded operation; increments and decrements take their carry from
// the operation itself.
inline u32 recomp_cond(u32 kind, u32 a, u32 b, u32 cc) {
    return flags_detail::test(flags_detail::evaluate(kind, a, b, false, 0), cc);
}

// As recomp_cond, but increments and decrements use the carry the record kept.
inline u32 recomp_cond_cf(u32 kind, u32 a, u32 b, u32 cc, u32 cf) {
    return flags_detail::test(flags_detail::evaluate(kind, a, b, true, cf), cc);
}

// The materialised EFLAGS word of the recorded operation.
inline u32 recomp_eflags(u32 kind, u32 a, u32 b, u32 cf) {
    const u32 k = kind & 0xFF;
    if (k == kFlagStored) return (a & 0x2408D5) | 0x202;
    const u32 shift = (kind >> 8) & 0x1F;
    u32 r, carry = 0, overflow = 0, aux = 0;
    switch (k) {
        case kFlagSub:
        case kFlagDec:
            r = a - b;
            carry = k == kFlagSub ? (a < b) : (cf & 1);
            overflow = ((a ^ b) & (a ^ r)) >> 31;
            aux = ((a ^ b ^ r) >> (shift + 4)) & 1;
            break;
        case kFlagAdd:
        case kFlagInc:
            r = a + b;
            carry = k == kFlagAdd ? (r < a) : (cf & 1);
            overflow = (~(a ^ b) & (a ^ r)) >> 31;
            aux = ((a ^ b ^ r) >> (shift + 4)) & 1;
            break;
        default:  // logical operation
            r = a & b;
            carry = cf & 1;
            break;
    }
    const u32 zero = r == 0;
    const u32 sign = r >> 31;
    u32 parity = 0;
    if (shift != 0) {
        const u32 low = (r >> shift) & 0xFF;
        parity = (__builtin_popcount(low) & 1) == 0;
    } else {
        parity = (__builtin_popcount(r & 0xFF) & 1) == 0;
    }
    return carry | 0x2 | (parity << 2) | (aux << 4) | (zero << 6) | (sign << 7) | 0x200 |
           (overflow << 11);
}

// The EFLAGS word of the current flag record.
u32 recomp_current_eflags();
