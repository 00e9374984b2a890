// Locals of a guest routine that live on the guest stack: buffers whose address the routine hands
// on, and texts that guest routines receive as arguments. Frames are taken and given back in
// order (innermost first), as the guest's own stack frames are.
#pragma once
#include <cstring>

#include "game/crt/strings.h"

namespace sys {

class GuestFrame {
   public:
    explicit GuestFrame(u32 bytes) : size_((bytes + 3) & ~3u) {
        g_esp -= size_;
        addr_ = g_esp;
        std::memset(dos32_mem(addr_), 0, size_);
    }
    ~GuestFrame() { g_esp += size_; }
    GuestFrame(const GuestFrame&) = delete;
    GuestFrame& operator=(const GuestFrame&) = delete;

    u32 addr() const { return addr_; }
    crt::gstr str() const { return crt::gstr(addr_); }

   private:
    u32 size_;
    u32 addr_;
};

// A zero-terminated text copied onto the guest stack.
class GuestText : public GuestFrame {
   public:
    explicit GuestText(const char* text) : GuestFrame(static_cast<u32>(std::strlen(text)) + 1) {
        std::memcpy(dos32_mem(addr()), text, std::strlen(text) + 1);
    }
};

}  // namespace sys
