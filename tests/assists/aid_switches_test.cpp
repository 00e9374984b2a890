#include "assists/aids/aid_switches.h"

#include <gtest/gtest.h>

namespace {

TEST(AidCounters, DoorTotalsAddUpTheNamedRefusals) {
    door_stats_t before{};
    door_stats(&before);
    for (int verdict : {0, 1, 1, 2, 3, 4, 4, 4, 5, -1}) door_count(verdict);
    door_stats_t s{};
    door_stats(&s);
    EXPECT_EQ(s.unlocked - before.unlocked, 2);
    EXPECT_EQ(s.protected_by_script - before.protected_by_script, 1);
    EXPECT_EQ(s.protected_lock_open - before.protected_lock_open, 1);
    EXPECT_EQ(s.not_own_door - before.not_own_door, 3);
    EXPECT_EQ(s.total, s.unlocked + s.protected_by_script + s.protected_lock_open + s.not_own_door);
    EXPECT_EQ(s.unused1 | s.unused2, 0);
}

TEST(AidCounters, NoClipOutcomesInTheirOrder) {
    nc_stats_reset();
    for (int kind : {1, 2, 3, 3, 4, 4, 4, 5, 6, 6, 7}) nc_count(kind);
    nc_stats_t s{};
    nc_stats(&s);
    EXPECT_EQ(s.through_walls, 1u);
    EXPECT_EQ(s.across_solid, 2u);
    EXPECT_EQ(s.refused_by_limits, 3u);
    EXPECT_EQ(s.out_of_invalid, 1u);
    EXPECT_EQ(s.refused_inside_invalid, 2u);
    nc_stats_reset();
    nc_stats(&s);
    EXPECT_EQ(s.through_walls + s.across_solid + s.refused_by_limits + s.out_of_invalid +
                  s.refused_inside_invalid,
              0u);
}

}  // namespace
