/*
 * Checks the floor tables and how FloorEntrance picks a starting place from them. The tests first
 * look up floors directly, then ask for an entrance with no level file, with damaged ones and with
 * valid grids. Grids come from MakeLevelFile, and SetCell then blocks chosen cells. Most entrance
 * cases use floor 10, whose answer turns from facing 0 to facing 2 when the way ahead is blocked,
 * which shows whether the grid was used.
 */
#include "saves/floors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "saves/fixtures.h"
#include "saves/floor_table.h"

namespace mb::save {
namespace {

using testing::MakeLevelFile;
using testing::SetCell;

TEST(Floors, TableLookups) {
    EXPECT_STREQ(FloorFile(22), "end_game");
    EXPECT_STREQ(FloorFile(0), "level00");
    EXPECT_EQ(FloorFile(23), nullptr);
    EXPECT_EQ(FloorFile(-1), nullptr);
    EXPECT_EQ(FloorArea(0), nullptr);
    EXPECT_STREQ(FloorArea(7), "Vevarad Temple");
    EXPECT_EQ(FloorArea(23), nullptr);
    auto floors = SelectableFloors();
    // Floors run from 0 to 22, and leaving out floor 0 gives 22. The list has its own order,
    // starting at 15.
    ASSERT_EQ(floors.size(), 22u);
    EXPECT_EQ(floors.front(), 15);
    EXPECT_EQ(std::count(floors.begin(), floors.end(), 0), 0);
    EXPECT_EQ(fe_progression_at(22), -1);
    EXPECT_EQ(fe_progression_at(-1), -1);
    fe_point p{};
    EXPECT_EQ(fe_entry(0, &p), 0);
    EXPECT_EQ(fe_entry(15, &p), 1);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 16);
    EXPECT_EQ(p.facing, 2);
}

TEST(Floors, EntranceWithoutGridIsUnchecked) {
    EXPECT_EQ(FloorEntrance(10, nullptr), (Location{10, 8, 4, 0}));
    EXPECT_EQ(FloorEntrance(0, nullptr), std::nullopt);
    EXPECT_EQ(FloorEntrance(40, nullptr), std::nullopt);
}

TEST(Floors, BadLevelFilesActAsNone) {
    auto blocked = [] {
        Bytes level = MakeLevelFile(12, 10);
        // The wall makes a readable grid answer facing 2, while an ignored one leaves facing 0.
        // Without it, both would give the same result and the cases below would prove nothing.
        SetCell(level, 12, 8, 4, 0, 0x08);  // a wall where floor 10's entrance faces
        return level;
    };
    Bytes good = blocked();
    // Confirms that the undamaged file does change the answer before any damage is tried.
    ASSERT_EQ(FloorEntrance(10, &good), (Location{10, 8, 4, 2}));
    struct Case {
        const char* what;
        void (*spoil)(Bytes&);
    };
    const Case cases[] = {
        {"type 1", [](Bytes& b) { b[0] = 1; }},
        {"unknown revision", [](Bytes& b) { b[3] = '9'; }},
        {"zero width", [](Bytes& b) { b[9] = b[10] = 0; }},
        {"zero height", [](Bytes& b) { b[7] = b[8] = 0; }},
        {"too short", [](Bytes& b) { b.resize(11 + 21 * 12 * 10 - 1); }},
        {"header only", [](Bytes& b) { b.resize(10); }},
    };
    for (const auto& c : cases) {
        // Each case spoils a fresh level, so damage does not add up. The "too short" case keeps
        // 2530 bytes, one less than the header and 120 cells need.
        Bytes b = blocked();
        c.spoil(b);
        EXPECT_EQ(FloorEntrance(10, &b), (Location{10, 8, 4, 0})) << c.what;
    }
}

TEST(Floors, EntranceChecksAgainstGrid) {
    struct Case {
        const char* what;
        int floor;
        unsigned width, height;
        // Receives the level and its width, which SetCell needs to find a cell. The lambdas
        // capture nothing, so they convert to this plain function pointer.
        void (*shape)(Bytes&, unsigned);
        std::optional<Location> expected;
    };
    const Case cases[] = {
        {"open", 10, 12, 10, [](Bytes&, unsigned) {}, Location{10, 8, 4, 0}},
        {"wall ahead", 10, 12, 10, [](Bytes& b, unsigned w) { SetCell(b, w, 8, 4, 0, 0x08); },
         Location{10, 8, 4, 2}},
        {"other wall bits do not matter", 10, 12, 10,
         [](Bytes& b, unsigned w) { SetCell(b, w, 8, 4, 0, 0x07); }, Location{10, 8, 4, 0}},
        {"front cell solid", 10, 12, 10, [](Bytes& b, unsigned w) { SetCell(b, w, 8, 3, 0x10, 0); },
         Location{10, 8, 4, 2}},
        {"both solid", 1, 8, 8,
         [](Bytes& b, unsigned w) {
             // Floor 1 has no usable entrance once both (3, 2) and (3, 3) are solid, so the answer
             // is empty instead of a blocked place.
             SetCell(b, w, 3, 2, 0x10, 0);
             SetCell(b, w, 3, 3, 0x10, 0);
         },
         std::nullopt},
        {"entrance outside the grid", 3, 10, 10, [](Bytes&, unsigned) {}, std::nullopt},
    };
    for (const auto& c : cases) {
        Bytes level = MakeLevelFile(c.width, c.height);
        c.shape(level, c.width);
        EXPECT_EQ(FloorEntrance(c.floor, &level), c.expected) << c.what;
    }
    // Floor 11: main (39, 1) facing 2 looks at (39, 2); with a grid of height 2 that is outside
    // and the second cell (39, 1) is used.
    Bytes narrow = MakeLevelFile(40, 2);
    // Width 40 keeps column 39 just inside the grid, so only the height of 2 puts the cell ahead
    // outside.
    EXPECT_EQ(FloorEntrance(11, &narrow), (Location{11, 39, 1, 2}));
}

}  // namespace
}  // namespace mb::save
