// The instruction forms that the column-program builders copy.
#pragma once
#include "runtime/cpu_state.h"

namespace gfx {

enum class Form : u32 {
    LoadLong,     // source byte at a 32-bit offset; operand at byte 2
    LoadShort,    // at a signed 8-bit offset; operand at byte 2
    Remap,        // through the shade row
    Widen2,       // colour in two bytes
    Widen4,       // colour in four bytes
    Store1Long,   // one byte at a 32-bit offset; operand at byte 2
    Store2Long,   // two bytes; operand at byte 3
    Store4Long,   // four bytes; operand at byte 2
    Store1Short,  // one byte at a signed 8-bit offset; operand at byte 2
    Return,
    Mask,  // AND with the draw's mask constant (set by the set-up)
};

u32 template_address(Form f);
u32 template_length(Form f);

}  // namespace gfx
