// Room on the guest stack for the texts and locals that a routine hands to other guest code:
// taken when the frame is made, given back when it goes.
#pragma once
#include <string>

#include "game/crt/strings.h"

namespace startup {

class TextFrame {
   public:
    TextFrame() : saved_esp_(g_esp) {}
    ~TextFrame() { g_esp = saved_esp_; }
    TextFrame(const TextFrame&) = delete;
    TextFrame& operator=(const TextFrame&) = delete;

    // size bytes of zero-filled room, 4-byte aligned.
    u32 alloc(u32 size) {
        g_esp = (g_esp - size) & ~3u;
        for (u32 i = 0; i < size; ++i) wr8(g_esp + i, 0);
        return g_esp;
    }
    // A copy of the text with its terminator.
    crt::gstr text(const std::string& s) {
        const u32 at = alloc(static_cast<u32>(s.size()) + 1);
        for (std::size_t i = 0; i < s.size(); ++i)
            wr8(at + static_cast<u32>(i), static_cast<u8>(s[i]));
        return crt::gstr(at);
    }

   private:
    u32 saved_esp_;
};

}  // namespace startup
