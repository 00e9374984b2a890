// The guest image: composed from the initialised data that guest modules declare next to their
// code (texts, tables, templates) into one zero-filled block at the image base.
#pragma once
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "runtime/types.h"

namespace mb::guest {

constexpr u32 kImageBase = 0x400000;
constexpr u32 kImageSize = 2776368;
constexpr u32 kImageEnd = kImageBase + kImageSize;  // 0x6A5D30, the initial stack top
constexpr u32 kEntryVa = 0x4A87F0;

// One declaration: bytes at a guest address.
struct DataDecl {
    u32 addr;
    std::vector<u8> bytes;
    std::string name;
};

// Registers a declaration (static-initialisation time).
struct DataRegistration {
    DataRegistration(u32 addr, const void* bytes, std::size_t size, const char* name);
};

const std::vector<DataDecl>& registered_data();

// Lays the declarations into a zero-filled image of `size` bytes at `base`. Refuses data that
// lies outside the image and overlapping declarations whose bytes disagree (identical bytes
// are the same table declared under two names); the message names the declarations.
bool compose_image(std::span<const DataDecl> decls, u32 base, u32 size, std::vector<u8>& image,
                   std::string& error);

// The image composed from every registration; a conflicting set ends the process with a message.
const std::vector<u8>& recomp_image();

}  // namespace mb::guest

#define MB_GUEST_DATA_CAT2(a, b) a##b
#define MB_GUEST_DATA_CAT(a, b) MB_GUEST_DATA_CAT2(a, b)

// Declares the start value of a guest object: MB_GUEST_DATA(0x4C1000, u16, some_table, {1, 2});
#define MB_GUEST_DATA(addr, type, name, ...)                                                 \
    static const type MB_GUEST_DATA_CAT(mb_init_, name) = __VA_ARGS__;                       \
    static const ::mb::guest::DataRegistration MB_GUEST_DATA_CAT(mb_data_, name){             \
        (addr), &MB_GUEST_DATA_CAT(mb_init_, name), sizeof(type), #name}

// Declares a zero-terminated text at a guest address.
#define MB_GUEST_TEXT(addr, name, text)                                                      \
    static const ::mb::guest::DataRegistration MB_GUEST_DATA_CAT(mb_text_, name){             \
        (addr), text, sizeof(text), #name}
