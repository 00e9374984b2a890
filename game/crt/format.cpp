/*
 * Formats and scans text for the guest, with ArgReader supplying arguments as 32-bit words from
 * guest memory or from a host list. format builds a host string that format_into copies into guest
 * memory, and the sprintf family only chooses the reader and the limit. scan works the other way:
 * it takes characters from a get and unget pair and stores results through guest pointers drawn
 * from an ArgReader. A reader moves on with each word taken, so arguments must be drawn in format
 * order.
 */
#include "game/crt/format.h"

#include <cstdio>
#include <cstring>

#include "game/crt/crt_addresses.h"
#include "runtime/guest/routine.h"

namespace crt {

ArgReader ArgReader::guest(u32 at) {
    ArgReader r;
    r.in_guest_ = true;
    r.at_ = at;
    return r;
}

ArgReader ArgReader::host(std::vector<u32> values) {
    ArgReader r;
    r.values_ = std::move(values);
    return r;
}

// A host list that has run out yields 0, which %s prints as (null). A guest list carries no
// length, so the format alone decides how far it is read.
u32 ArgReader::next() {
    if (in_guest_) {
        const u32 v = rd32(at_);
        at_ += 4;
        return v;
    }
    return index_ < values_.size() ? values_[index_++] : 0;
}

u64 ArgReader::next64() {
    // The low word comes first, and separate statements fix the order of the two reads. 1.0
    // arrives as 0, then 0x3FF00000.
    const u64 lo = next();
    const u64 hi = next();
    return lo | (hi << 32);
}

namespace {

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    // -1 means not given, which differs from 0: a precision of 0 prints the value 0 as no digits.
    int width = -1, precision = -1;
    char length = 0;  // 'h', 'l', 'L' or 0
};

// The prefix is kept apart so that zeros go between sign and digits: "-" and "42" at width 6 give
// -00042. Left alignment wins over zero fill, and text wider than the field is not cut.
std::string pad(std::string body, const Spec& s, const std::string& prefix = "") {
    const std::size_t len = body.size() + prefix.size();
    if (s.width < 0 || static_cast<std::size_t>(s.width) <= len) return prefix + body;
    const std::size_t fill = s.width - len;
    if (s.left) return prefix + body + std::string(fill, ' ');
    if (s.zero) return prefix + std::string(fill, '0') + body;
    return std::string(fill, ' ') + prefix + body;
}

std::string digits(u32 v, u32 base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    // The body runs at least once, so 0 gives "0". Digits come out lowest first and are therefore
    // inserted at the front.
    do {
        out.insert(out.begin(), set[v % base]);
        v /= base;
    } while (v);
    return out;
}

std::string integer(u32 raw, char conv, const Spec& s) {
    bool negative = false;
    u32 mag = raw;
    // Only the low 16 bits count with h: 0xFFFF prints as -1 with %hd and as 65535 with %hu.
    if (s.length == 'h') mag = conv == 'd' || conv == 'i' ? static_cast<u32>(static_cast<i16>(raw))
                                                           : (raw & 0xFFFF);
    if (conv == 'd' || conv == 'i') {
        const i32 v = static_cast<i32>(mag);
        negative = v < 0;
        // Negating as unsigned keeps the lowest value right: 0x80000000 gives 2147483648, which
        // does not fit an i32.
        mag = negative ? 0u - static_cast<u32>(v) : static_cast<u32>(v);
    }
    const u32 base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X' || conv == 'p') ? 16 : 10;
    std::string body = digits(mag, base, conv == 'X' || conv == 'p');
    if (s.precision >= 0) {
        if (s.precision == 0 && mag == 0) body.clear();
        while (body.size() < static_cast<std::size_t>(s.precision)) body.insert(body.begin(), '0');
    }
    std::string prefix;
    if (negative)
        prefix = "-";
    else if ((conv == 'd' || conv == 'i') && s.plus)
        prefix = "+";
    else if ((conv == 'd' || conv == 'i') && s.space)
        prefix = " ";
    // Placed in the prefix so that zero fill follows it: %#06x of 255 gives 0x00ff.
    if (s.alt && mag != 0 && (conv == 'x' || conv == 'X')) prefix += conv == 'x' ? "0x" : "0X";
    // Adds the octal zero only where none leads already; it also restores the digit that precision
    // 0 removed from a zero value.
    if (s.alt && conv == 'o' && (body.empty() || body[0] != '0')) body.insert(body.begin(), '0');
    Spec t = s;
    // A precision turns zero fill off: %08.3d of 5 gives five spaces and 005.
    if (s.precision >= 0) t.zero = false;
    return pad(body, t, prefix);
}

}  // namespace

std::string format(const std::string& fmt, ArgReader& args) {
    std::string out;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        const char c = fmt[i];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        // A lone % at the end of the format prints nothing.
        if (++i >= fmt.size()) break;
        Spec s;
        // A 0 here is a flag, so %08d means zero fill and width 8. Indexing a std::string at its
        // size gives a NUL, which ends this loop at the end of the format.
        for (;; ++i) {
            const char f = fmt[i];
            if (f == '-') s.left = true;
            else if (f == '+') s.plus = true;
            else if (f == ' ') s.space = true;
            else if (f == '#') s.alt = true;
            else if (f == '0') s.zero = true;
            else break;
        }
        if (fmt[i] == '*') {
            const i32 w = static_cast<i32>(args.next());
            // A negative width argument means left alignment within its absolute value.
            if (w < 0) s.left = true;
            s.width = w < 0 ? -w : w;
            ++i;
        } else {
            // The first digit replaces the -1: "12" gives 1, then 1 * 10 + 2 = 12.
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9')
                s.width = (s.width < 0 ? 0 : s.width * 10) + (fmt[i++] - '0');
        }
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            // A point without digits means precision 0.
            s.precision = 0;
            if (fmt[i] == '*') {
                const i32 p = static_cast<i32>(args.next());
                // A negative precision argument counts as none given.
                s.precision = p < 0 ? -1 : p;
                ++i;
            } else {
                while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9')
                    s.precision = s.precision * 10 + (fmt[i++] - '0');
            }
        }
        // N and F, the near and far marks of DOS compilers, are skipped because a pointer here is
        // one 32-bit address. Of the stored lengths only h changes the result.
        while (i < fmt.size() && (fmt[i] == 'h' || fmt[i] == 'l' || fmt[i] == 'L' || fmt[i] == 'N' ||
                                  fmt[i] == 'F')) {
            if (fmt[i] != 'N' && fmt[i] != 'F') s.length = fmt[i];
            ++i;
        }
        if (i >= fmt.size()) break;
        const char conv = fmt[i];
        switch (conv) {
            case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
                out += integer(args.next(), conv, s);
                break;
            case 'p': {
                Spec p = s;
                // Forces eight digits, so 0x4F8EBC prints as 004F8EBC.
                p.precision = 8;
                out += integer(args.next(), 'p', p);
                break;
            }
            case 'c': {
                Spec t = s;
                t.zero = false;
                out += pad(std::string(1, static_cast<char>(args.next())), t);
                break;
            }
            case 's': {
                const u32 at = args.next();
                std::string text = at ? to_host(gstr(at)) : "(null)";
                // The precision is an upper limit for text, applied before padding.
                if (s.precision >= 0 && text.size() > static_cast<std::size_t>(s.precision))
                    text.resize(s.precision);
                Spec t = s;
                t.zero = false;
                out += pad(text, t);
                break;
            }
            case 'f': case 'e': case 'E': case 'g': case 'G': {
                const u64 bits = args.next64();
                double v;
                std::memcpy(&v, &bits, sizeof v);
                // Rebuilds the specification for the host's snprintf with the widths taken from *
                // already filled in as numbers, since this call passes only the value.
                std::string spec = "%";
                if (s.left) spec += '-';
                if (s.plus) spec += '+';
                if (s.space) spec += ' ';
                if (s.alt) spec += '#';
                if (s.zero) spec += '0';
                if (s.width >= 0) spec += std::to_string(s.width);
                if (s.precision >= 0) spec += "." + std::to_string(s.precision);
                spec += conv;
                char buf[512];
                std::snprintf(buf, sizeof buf, spec.c_str(), v);
                out += buf;
                break;
            }
            case 'n': {
                const u32 at = args.next();
                // Stores the number of characters produced so far, before any cut that format_into
                // makes. A null pointer is skipped but still uses up its argument.
                if (at) wr32(at, static_cast<u32>(out.size()));
                break;
            }
            case '%':
                out.push_back('%');
                break;
            default:
                // An unknown conversion is printed with its % but without its flags or width, and
                // takes no argument.
                out.push_back('%');
                out.push_back(conv);
                break;
        }
    }
    return out;
}

// Returns the full length even when the text was cut, so a caller can detect that. With limit 5,
// "abcdefg" stores "abcd" and a NUL and returns 7.
i32 format_into(gstr dst, u32 limit, gstr fmt, ArgReader& args) {
    const std::string text = format(to_host(fmt), args);
    // With no room at all not even the terminator is written, and this also keeps limit - 1 from
    // wrapping.
    if (limit == 0) return static_cast<i32>(text.size());
    const std::size_t n = std::min<std::size_t>(text.size(), limit - 1);
    std::memcpy(dos32_mem(dst.addr()), text.data(), n);
    wr8(dst.addr() + static_cast<u32>(n), 0);
    return static_cast<i32>(text.size());
}

i32 vsprintf(gstr dst, gstr fmt, u32 va_list) {
    ArgReader args = ArgReader::guest(va_list);
    // The largest limit stands for no limit, so dst must have room for the whole text and its
    // terminator.
    return format_into(dst, 0xFFFFFFFF, fmt, args);
}

i32 vsnprintf(gstr dst, u32 size, gstr fmt, u32 va_list) {
    ArgReader args = ArgReader::guest(va_list);
    return format_into(dst, size, fmt, args);
}

// For host callers: texts go in the list as guest addresses, and a double as two words, low one
// first.
i32 sprintf(gstr dst, gstr fmt, std::initializer_list<u32> list) {
    ArgReader args = ArgReader::host(std::vector<u32>(list));
    return format_into(dst, 0xFFFFFFFF, fmt, args);
}

namespace {
bool is_space(i32 c) { return c == ' ' || (c >= 9 && c <= 13); }
}  // namespace

// Returns the number of values stored, or -1 when the input ends before any character was matched
// or converted. Skipped white space does not count as input. get returns a negative value at the
// end, and unget takes back only the character read last.
i32 scan(const std::string& fmt, ArgReader& pointers, const std::function<i32()>& get,
         const std::function<void(i32)>& unget) {
    i32 stored = 0;
    bool any_input = false;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        const char f = fmt[i];
        if (is_space(static_cast<u8>(f))) {
            i32 c;
            // White space in the format matches any amount in the input, including none.
            while ((c = get()) >= 0 && is_space(c)) {}
            if (c >= 0) unget(c);
            continue;
        }
        if (f != '%') {
            const i32 c = get();
            if (c < 0) return any_input || stored ? stored : -1;
            any_input = true;
            if (c != static_cast<u8>(f)) {
                // The character that did not match goes back, so a later read from the same source
                // sees it.
                unget(c);
                return stored;
            }
            continue;
        }
        ++i;
        bool suppress = false;
        if (i < fmt.size() && fmt[i] == '*') suppress = true, ++i;
        int width = 0;
        while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') width = width * 10 + (fmt[i++] - '0');
        char length = 0;
        while (i < fmt.size() && (fmt[i] == 'h' || fmt[i] == 'l')) length = fmt[i++];
        if (i >= fmt.size()) break;
        const char conv = fmt[i];
        if (conv == '%') {
            i32 c;
            while ((c = get()) >= 0 && is_space(c)) {}
            if (c != '%') {
                if (c >= 0) unget(c);
                return stored;
            }
            continue;
        }
        i32 c;
        // %c takes the next character as it is; the other conversions skip white space first.
        if (conv != 'c') {
            while ((c = get()) >= 0 && is_space(c)) {}
        } else {
            c = get();
        }
        if (c < 0) return any_input || stored ? stored : -1;
        any_input = true;
        // Without a width %c takes one character and the others run until a character does not
        // fit.
        const int limit = width > 0 ? width : (conv == 'c' ? 1 : 0x7FFFFFFF);
        if (conv == 's' || conv == 'c') {
            const u32 at = suppress ? 0 : pointers.next();
            int n = 0;
            while (c >= 0 && n < limit && (conv == 'c' || !is_space(c))) {
                if (at) wr8(at + n, static_cast<u8>(c));
                ++n;
                // At the limit nothing more is read, and -2 records that there is no character to
                // give back.
                if (n < limit) c = get();
                else c = -2;
            }
            if (c >= 0) unget(c);
            // The terminator comes on top of the width, so %5s needs room for six bytes; %c writes
            // none.
            if (at && conv == 's') wr8(at + n, 0);
            if (!suppress) ++stored;
            continue;
        }
        if (conv == 'd' || conv == 'i' || conv == 'u' || conv == 'x' || conv == 'X' || conv == 'o') {
            const u32 base = conv == 'x' || conv == 'X' ? 16 : conv == 'o' ? 8 : 10;
            bool neg = false;
            int n = 0;
            // The sign counts towards the width: %3d on "-1234" reads -12 and leaves "34".
            if ((c == '-' || c == '+') && n < limit) {
                neg = c == '-';
                c = get();
                ++n;
            }
            u32 v = 0;
            int ndigits = 0;
            auto digit = [&](i32 ch) -> int {
                if (ch >= '0' && ch <= '9') return ch - '0';
                if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
                if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
                // 99 lies above each base used here, so any other character ends the number.
                return 99;
            };
            if (base == 16 && c == '0' && n < limit) {
                // an optional 0x prefix, as strtoul reads it
                const i32 next = get();
                if (next == 'x' || next == 'X') {
                    n += 2;
                    c = get();
                } else {
                    // Without an x the 0 is an ordinary digit: the character after it goes back
                    // and c still holds the 0 for the loop below.
                    if (next >= 0) unget(next);
                }
            }
            while (c >= 0 && n < limit && static_cast<u32>(digit(c)) < base) {
                v = v * base + digit(c);
                ++ndigits;
                ++n;
                c = n < limit ? get() : -2;
            }
            if (c >= 0) unget(c);
            // A sign or 0x with no digits after it ends the scan, and no pointer is taken for it.
            if (!ndigits) return stored;
            if (neg) v = 0u - v;
            if (!suppress) {
                const u32 at = pointers.next();
                // With h only two bytes are written, so what follows a 16-bit variable stays
                // intact.
                if (length == 'h')
                    wr16(at, static_cast<u16>(v));
                else
                    wr32(at, v);
                ++stored;
            }
            continue;
        }
        // Any other conversion ends the scan, leaving its first character unread.
        unget(c);
        return stored;
    }
    return stored;
}

i32 sscanf_list(gstr src, gstr fmt, u32 va_list) {
    u32 pos = 0;
    ArgReader ptrs = ArgReader::guest(va_list);
    return scan(
        to_host(fmt), ptrs,
        [&]() -> i32 {
            const u8 c = rd8(src.addr() + pos);
            // The position stays on the terminator, so repeated reads keep reporting the end.
            // Giving back only steps pos down, as the text itself is still in guest memory.
            if (!c) return -1;
            ++pos;
            return c;
        },
        [&](i32) { --pos; });
}

namespace {
// Variadic routines take every argument on the stack and the caller removes them.
void sprintf_entry() {
    // The return address is at esp, dst at +4 and fmt at +8, so the variable arguments start at
    // +12. They are read before recomp_ret.
    const u32 dst = rd32(g_esp + 4), fmt = rd32(g_esp + 8);
    g_eax = static_cast<u32>(vsprintf(gstr(dst), gstr(fmt), g_esp + 12));
    recomp_ret();
}
void sscanf_entry() {
    // Same stack layout as sprintf_entry, but the words from +12 are the pointers to store
    // through.
    const u32 src = rd32(g_esp + 4), fmt = rd32(g_esp + 8);
    g_eax = static_cast<u32>(sscanf_list(gstr(src), gstr(fmt), g_esp + 12));
    recomp_ret();
}
}  // namespace

// These two are raw entries because they fetch their own arguments from the stack; the va_list
// forms below have a fixed argument list and use the Watcom convention.
MB_GUEST_RAW(routine_va(20), sprintf_entry);
MB_GUEST_RAW(routine_va(21), sscanf_entry);
MB_GUEST_ROUTINE(routine_va(22), vsprintf, mb::guest::Watcom);
MB_GUEST_ROUTINE(routine_va(23), vsnprintf, mb::guest::Watcom);

}  // namespace crt
