// The run-time library's formatted output and input engines. Arguments come as 32-bit guest
// values one after the other: from a guest argument list (va_list, the stack of a variadic
// call) or from the host (typed callers).
#pragma once
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/crt/strings.h"

namespace crt {

// Reads the variadic arguments of one call in order.
class ArgReader {
public:
    // Arguments in guest memory from address `at` upwards (a guest va_list).
    static ArgReader guest(u32 at);
    // Arguments given by the host.
    static ArgReader host(std::vector<u32> values);

    u32 next();
    u64 next64();
    // Guest address of the next argument (guest lists only); scanf stores through these.
    u32 position() const { return at_; }

private:
    bool in_guest_ = false;
    u32 at_ = 0;
    std::vector<u32> values_;
    std::size_t index_ = 0;
};

// Formats as the library's printf family does; %s and %c read guest memory.
std::string format(const std::string& fmt, ArgReader& args);

// Writes the formatted text and its terminator into dst, at most `limit` bytes in all (the
// terminator included; no limit when limit is 0xFFFFFFFF). Returns the full length of the text.
i32 format_into(gstr dst, u32 limit, gstr fmt, ArgReader& args);

i32 vsprintf(gstr dst, gstr fmt, u32 va_list);
i32 vsnprintf(gstr dst, u32 size, gstr fmt, u32 va_list);

// Typed callers: crt::sprintf(buf, fmt, {a, b, c}).
i32 sprintf(gstr dst, gstr fmt, std::initializer_list<u32> args = {});

// Scans as the library's scanf family does: conversions read characters through `get` (which
// returns -1 at the end) and give back the one that ended a field through `unget`; results are
// stored at the guest addresses the pointer arguments give. Returns the number of fields
// stored, or -1 when the input ended before the first conversion.
i32 scan(const std::string& fmt, ArgReader& pointers, const std::function<i32()>& get,
         const std::function<void(i32)>& unget);

i32 sscanf_list(gstr src, gstr fmt, u32 va_list);

}  // namespace crt
