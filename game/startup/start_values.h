// Tables of fixed start values for words of the game state: each entry a guest address, a width
// and the value stored there.
#pragma once
#include <span>

#include "runtime/guest/memory_view.h"

namespace startup {

struct StartValue {
    const char* name;
    u32 addr;
    u8 bytes;  // 1, 2 or 4
    i32 value;
};

inline void store_start_values(std::span<const StartValue> values) {
    for (const StartValue& v : values) {
        if (v.bytes == 1)
            wr8(v.addr, static_cast<u8>(v.value));
        else if (v.bytes == 2)
            wr16(v.addr, static_cast<u16>(v.value));
        else
            wr32(v.addr, static_cast<u32>(v.value));
    }
}

}  // namespace startup
