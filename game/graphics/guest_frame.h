// A block of the guest stack for a local whose address a routine hands on (a parameter block the
// hooks read at EAX); released when the scope ends.
#pragma once
#include "runtime/cpu_state.h"

namespace gfx {

class StackBlock {
   public:
    explicit StackBlock(u32 bytes) : saved_esp_(g_esp) {
        g_esp = (g_esp - bytes) & ~3u;
        addr_ = g_esp;
    }
    ~StackBlock() { g_esp = saved_esp_; }
    StackBlock(const StackBlock&) = delete;
    StackBlock& operator=(const StackBlock&) = delete;
    u32 addr() const { return addr_; }

   private:
    u32 saved_esp_;
    u32 addr_;
};

}  // namespace gfx
