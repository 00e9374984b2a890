// String and memory routines of the run-time library, on guest memory.
#pragma once
#include <string>

#include "runtime/guest/memory_view.h"

namespace crt {

using mb::guest::GuestPtr;
using gstr = GuestPtr<char>;

u32 strlen(gstr s);
gstr strcpy(gstr dst, gstr src);
gstr strncpy(gstr dst, gstr src, u32 n);
gstr strcat(gstr dst, gstr src);
i32 strcmp(gstr a, gstr b);
i32 strncmp(gstr a, gstr b, u32 n);
i32 stricmp(gstr a, gstr b);
gstr strchr(gstr s, i32 c);
gstr strrchr(gstr s, i32 c);
gstr memset(gstr dst, i32 c, u32 n);
gstr memcpy(gstr dst, gstr src, u32 n);
gstr memmove(gstr dst, gstr src, u32 n);
i32 memcmp(gstr a, gstr b, u32 n);
i32 toupper(i32 c);
i32 tolower(i32 c);
// Upper-cases the text in place and returns it.
gstr strupr(gstr s);
i32 atoi(gstr s);
i32 atol(gstr s);

// Host-side helpers for other library routines: copy a guest text out, or a host text in.
std::string to_host(gstr s, u32 limit = 0xFFFF);
void from_host(gstr dst, const std::string& text);

}  // namespace crt
