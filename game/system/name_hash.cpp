// The name hashes of the group-file layer's tables.
#include "game/system/group_files.h"
#include "game/system/system_addresses.h"
#include "runtime/guest/routine.h"

namespace sys {
namespace {
using mb::guest::FuncScope;
// The addresses come from slots 30 to 32 of the group block, 16 bytes apart, so a new routine must
// take an unused slot.
enum : u32 {
    kNameHashVa = routine_va(kGroupRoutines + 30),
    kNameHash8Va = routine_va(kGroupRoutines + 31),
    kPtrHash8Va = routine_va(kGroupRoutines + 32),
};
}  // namespace

// XORs the sign-extended bytes, so order does not count: "AB" and "BA" both give 0x41 ^ 0x42 = 3.
// An odd number of bytes from 0x80 up makes the result negative; an empty name gives 0.
i32 name_hash(gstr name) {
    FuncScope f(kNameHashVa);
    u32 h = 0;
    for (u32 at = name.addr(); rd8(at); ++at) h ^= static_cast<u32>(static_cast<i8>(rd8(at)));
    return static_cast<i32>(h);
}

// Doubling before each XOR makes order count: "AB" gives 0x82 ^ 0x42 = 0xC0, "BA" gives 0xC5.
// Since the low byte alone is kept, just the last eight characters matter.
u32 name_hash8(gstr name) {
    FuncScope f(kNameHash8Va);
    u32 h = 0;
    for (u32 at = name.addr(); rd8(at); ++at)
        h = (h * 2) ^ static_cast<u32>(static_cast<i8>(rd8(at)));
    return h & 0xFF;
}

// Folds the four bytes into one: 0x12345678 gives 0x12 ^ 0x34 ^ 0x56 ^ 0x78 = 0x08.
u32 ptr_hash8(u32 value) {
    FuncScope f(kPtrHash8Va);
    return (value ^ value >> 8 ^ value >> 16 ^ value >> 24) & 0xFF;
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kNameHashVa, name_hash, Watcom);
MB_GUEST_ROUTINE(kNameHash8Va, name_hash8, Watcom);
MB_GUEST_ROUTINE(kPtrHash8Va, ptr_hash8, Watcom);

}  // namespace sys
