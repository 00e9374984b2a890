/*
 * Implements string, memory and number-reading routines on guest memory and binds them to guest
 * routine addresses. The text routines go byte by byte through at and put, while memset, memmove
 * and from_host reach the same memory through a host pointer. Nothing is kept between calls. The
 * routines do not check the room at the destination, so the caller must provide it, terminator
 * included.
 */
#include "game/crt/strings.h"

#include <cstring>
#include <string>

#include "game/crt/crt_addresses.h"
#include "runtime/guest/routine.h"

namespace crt {
namespace {
inline u8 at(gstr s, u32 i) { return rd8(s.addr() + i); }
inline void put(gstr s, u32 i, u8 v) { wr8(s.addr() + i, v); }
}  // namespace

u32 strlen(gstr s) {
    u32 n = 0;
    while (at(s, n)) ++n;
    return n;
}

gstr strcpy(gstr dst, gstr src) {
    u32 i = 0;
    u8 c;
    // The terminator is stored before the loop tests it, so an empty source still writes one zero
    // byte.
    do {
        c = at(src, i);
        put(dst, i++, c);
    } while (c);
    return dst;
}

// Writes exactly n bytes: a short source is padded with zeros, but a source of n or more
// characters leaves no terminator. With n = 5, "ab" gives a, b and three zeros.
gstr strncpy(gstr dst, gstr src, u32 n) {
    u32 i = 0;
    for (; i < n && at(src, i); ++i) put(dst, i, at(src, i));
    for (; i < n; ++i) put(dst, i, 0);
    return dst;
}

gstr strcat(gstr dst, gstr src) {
    strcpy(dst + static_cast<i32>(strlen(dst)), src);
    return dst;
}

i32 strcmp(gstr a, gstr b) {
    for (u32 i = 0;; ++i) {
        const u8 x = at(a, i), y = at(b, i);
        // Bytes compare unsigned, so 0x80 sorts after 0x7F. A text sorts before a longer one that
        // begins with it, because its terminator is the lowest value.
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

i32 strncmp(gstr a, gstr b, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        const u8 x = at(a, i), y = at(b, i);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
    return 0;
}

i32 stricmp(gstr a, gstr b) {
    for (u32 i = 0;; ++i) {
        const i32 x = tolower(at(a, i)), y = tolower(at(b, i));
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

gstr strchr(gstr s, i32 c) {
    for (u32 i = 0;; ++i) {
        const u8 x = at(s, i);
        // This test comes before the end check, so a search for 0 finds the terminator itself.
        if (x == static_cast<u8>(c)) return s + static_cast<i32>(i);
        if (!x) return gstr();
    }
}

gstr strrchr(gstr s, i32 c) {
    gstr found;
    for (u32 i = 0;; ++i) {
        const u8 x = at(s, i);
        if (x == static_cast<u8>(c)) found = s + static_cast<i32>(i);
        if (!x) return found;
    }
}

gstr memset(gstr dst, i32 c, u32 n) {
    if (n) std::memset(dos32_mem(dst.addr()), static_cast<u8>(c), n);
    return dst;
}

// With dst one byte past src, the first byte is repeated through the whole range; memmove keeps
// overlapping data intact.
gstr memcpy(gstr dst, gstr src, u32 n) {
    // forward byte order, as the library's copy does for overlapping callers
    for (u32 i = 0; i < n; ++i) put(dst, i, at(src, i));
    return dst;
}

gstr memmove(gstr dst, gstr src, u32 n) {
    if (n) std::memmove(dos32_mem(dst.addr()), dos32_mem(src.addr()), n);
    return dst;
}

i32 memcmp(gstr a, gstr b, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        const u8 x = at(a, i), y = at(b, i);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

i32 toupper(i32 c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
i32 tolower(i32 c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

gstr strupr(gstr s) {
    for (u32 i = 0; at(s, i); ++i) put(s, i, static_cast<u8>(toupper(at(s, i))));
    return s;
}

i32 atoi(gstr s) {
    u32 i = 0;
    while (at(s, i) == ' ' || (at(s, i) >= 9 && at(s, i) <= 13)) ++i;
    bool neg = false;
    if (at(s, i) == '-' || at(s, i) == '+') neg = at(s, i++) == '-';
    // Accumulates unsigned, so too many digits wrap instead of overflowing a signed value. "-12"
    // collects 12 and returns 0 - 12; text without digits gives 0.
    u32 v = 0;
    while (at(s, i) >= '0' && at(s, i) <= '9') v = v * 10 + (at(s, i++) - '0');
    return static_cast<i32>(neg ? 0u - v : v);
}

i32 atol(gstr s) { return atoi(s); }

// Stops at the terminator or after limit bytes, so unterminated text still ends.
std::string to_host(gstr s, u32 limit) {
    std::string out;
    for (u32 i = 0; i < limit; ++i) {
        const u8 c = at(s, i);
        if (!c) break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

void from_host(gstr dst, const std::string& text) {
    // The extra byte is the terminator that c_str() guarantees.
    std::memcpy(dos32_mem(dst.addr()), text.c_str(), text.size() + 1);
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(routine_va(1), strlen, Watcom);
MB_GUEST_ROUTINE(routine_va(2), strcpy, Watcom);
MB_GUEST_ROUTINE(routine_va(3), strncpy, Watcom);
MB_GUEST_ROUTINE(routine_va(4), strcat, Watcom);
MB_GUEST_ROUTINE(routine_va(5), strcmp, Watcom);
MB_GUEST_ROUTINE(routine_va(6), strncmp, Watcom);
MB_GUEST_ROUTINE(routine_va(7), stricmp, Watcom);
MB_GUEST_ROUTINE(routine_va(8), strchr, Watcom);
MB_GUEST_ROUTINE(routine_va(9), strrchr, Watcom);
MB_GUEST_ROUTINE(routine_va(10), memset, Watcom);
MB_GUEST_ROUTINE(routine_va(11), memcpy, Watcom);
MB_GUEST_ROUTINE(routine_va(12), memmove, Watcom);
MB_GUEST_ROUTINE(routine_va(13), memcmp, Watcom);
MB_GUEST_ROUTINE(routine_va(14), toupper, Watcom);
MB_GUEST_ROUTINE(routine_va(15), tolower, Watcom);
MB_GUEST_ROUTINE(routine_va(16), strupr, Watcom);
MB_GUEST_ROUTINE(routine_va(17), atoi, Watcom);
MB_GUEST_ROUTINE(routine_va(18), atol, Watcom);

}  // namespace crt
