// The kind table in the image with its names and palette slots and the constant words every
// kind holds. Kinds whose names the creature files do not fix yet carry an empty name.
#include "game/creatures/creature_kinds.h"

#include <array>

#include "runtime/guest/image.h"

namespace creatures {
namespace {

struct KindStart {
    const char* name;
    i16 palette_slot;
};
// The position in this list is the kind number, and it must stay so because table_start stores it
// in the record. Names do not identify a kind: FAEGLOW stands at both 38 and 40.
constexpr KindStart kKinds[kCreatureKindCount] = {
    {"SKELETON", 0}, {"SLIME", 2},    {"ANT", 2},      {"SKULL", 1},    {"SPIKER", 1},
    {"ELEMENTL", 1}, {"ZOMBIE", 0},   {"LTHDWARF", 0}, {"DAZAVE", 1},   {"ICEWITCH", 0},
    {"GUARD", 0},    {"LANDSNAK", 2}, {"", 0},         {"", 0},         {"", 0},
    {"", 0},         {"", 1},         {"ELF", 0},      {"", 2},         {"", 0},
    {"SZOMBIE", 0},  {"ET_GETUP", 0}, {"", 0},         {"SHAMAN", 0},   {"TCBODY", 0},
    {"T0", 0},       {"T1", 0},       {"T2", 0},       {"TROLL", 1},    {"CHNDWARF", 0},
    {"KING", 0},     {"WASP", 2},     {"SSKEL", -1},   {"PLTDWARF", 0}, {"SSKULL", 1},
    {"BOULDR", 2},   {"TOADSTOL", 2}, {"FAEGIRL", 1},  {"FAEGLOW", 2},  {"FAEMALE", 1},
    {"FAEGLOW", 2},  {"FUNGI_M", 1},  {"L3SNAKE", 2},  {"", 0},         {"ICESHARG", 1},
    {"", 0},         {"ICEQUEEN", 0}, {"DRAGON", 0},   {"ET_MAIN", 0},  {"KING_SPC", 0},
};

using Table = std::array<u8, kCreatureKindCount * kCreatureKindSize>;

// Writes the low byte first, as the guest reads it, whatever the host's byte order; -1 becomes FF
// FF.
constexpr void put16(Table& t, u32 at, i16 v) {
    t[at] = static_cast<u8>(v & 0xFF);
    t[at + 1] = static_cast<u8>((v >> 8) & 0xFF);
}

// Fills the whole table at compile time. Bytes that are not set below stay zero.
constexpr Table table_start() {
    Table t{};
    for (u32 k = 0; k < kCreatureKindCount; ++k) {
        const u32 r = kCreatureKindSize * k;
        // Copies at most eight characters and no terminator. ELEMENTL fills bytes 0 to 7 and is
        // ended by the zero already in byte 8; an empty name writes nothing.
        for (u32 i = 0; kKinds[k].name[i] != 0 && i < 8; ++i)
            t[r + i] = static_cast<u8>(kKinds[k].name[i]);
        put16(t, r + 0x0E, 100);
        put16(t, r + 0x10, 200);
        put16(t, r + 0x12, 1);
        t[r + 0x14] = 'G';
        put16(t, r + kKindPaletteSlot, kKinds[k].palette_slot);
        // Record 3 starts at 3 * 82 = 246 and holds its own number, 3, at 246 + 0x27 = 285.
        put16(t, r + 0x27, static_cast<i16>(k));
    }
    return t;
}

MB_GUEST_DATA(kCreatureKinds, Table, creature_kind_table, table_start());

}  // namespace
}  // namespace creatures
