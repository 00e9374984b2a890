/*
 * Runs the cache that copies group files from the CD folder to the hard disk, with small generated
 * groups in place of real data. A fetch stamps a group with use_counter, copies it if it is not on
 * disk, and handles the groups it depends on as well. When the running total reaches the budget,
 * the copy with the oldest stamp is deleted. The tests set stamps, sizes and the total by hand
 * after start(), because group_files_init sets up the slots first.
 */
#include <gtest/gtest.h>

#include "game/system/group_files.h"
#include "system_fixture.h"

namespace {
using namespace system_test;
using crt::gstr;
namespace fs = std::filesystem;
using sys::GroupSlot;

Bytes bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

struct GroupCache : SystemTest {
    void SetUp() override {
        SystemTest::SetUp();
        write(cdp("DATA/GROUP24"), group_file({{"COMMON.DAT", bytes("common")}}));
        // An entry named @GROUP26 carries no data; it makes group 26 a dependency of group 5.
        // Groups 40 and 41 name each other this way to form a cycle.
        write(cdp("DATA/GROUP05"), group_file({{"LEVEL.MAZ", bytes("five")}, {"@GROUP26", {}}}));
        write(cdp("DATA/GROUP26"), group_file({{"DEP.DAT", bytes("twenty-six")}}));
        write(cdp("DATA/GROUP27"), group_file({{"OTHER.DAT", bytes("twenty-seven")}}));
        write(cdp("DATA/GROUP30"), group_file({{"SWAMP.DAT", bytes("thirty")}}));
        write(cdp("DATA/GROUP31"), group_file({{"SWAMP.DAT", bytes("thirty-one")}}));
        write(cdp("DATA/GROUP40"), group_file({{"@GROUP41", {}}, {"A.DAT", bytes("a")}}));
        write(cdp("DATA/GROUP41"), group_file({{"@GROUP40", {}}, {"B.DAT", bytes("b")}}));
        // The master file maps a file name to its group, and SWAMP.DAT is listed only under 30
        // although 31 holds one too.
        write(cdp("DATA/MASTER"), master_file({{"COMMON.DAT", 24}, {"SWAMP.DAT", 30}}));
    }
    // A copy already on the hard disk (its content does not matter to the budget).
    void disk_copy(const char* name) { write_text(hd(std::string("DATA/") + name), "old"); }
};

// Initialisation itself copies group 24 to the disk, which is why the copy counts in these tests
// include one extra.
void start(u32 counter) {
    set_paths();
    sys::use_counter = counter;
    sys::group_files_init();
}

GroupSlot* slot(u32 n) {
    return sys::group_slot(n).operator->();
}

TEST_F(GroupCache, TotalPlusSizeEqualToTheBudgetDeletesTheOldestCopyFirst) {
    // With 0 the total plus the new size equals the budget exactly, which already forces a
    // deletion; with 1 it stays one byte below and group 27 survives.
    for (const u32 short_of : {0u, 1u}) {
        // Files from the first pass would change the second one, so the folders are built afresh.
        SetUp();
        disk_copy("GROUP27");
        run([&] {
            start(10);
            // Stamp 3 is older than group 24's 5, so group 27 is the one to go.
            slot(27)->stamp = 3;
            slot(27)->data_size = 1000;
            slot(24)->stamp = 5;
            sys::disk_copy_total = sys::kGroupCacheBudget - slot(5)->data_size - short_of;
            sys::use_counter = 11;
            sys::group_cache_fetch(5);
            EXPECT_EQ(slot(5)->state, sys::kGroupOnDisk);
            EXPECT_EQ(slot(5)->stamp, 11u);
            EXPECT_EQ(slot(26)->state, sys::kGroupOnDisk) << "the dependency is fetched too";
            EXPECT_EQ(slot(24)->state, sys::kGroupOnDisk);
            if (short_of == 0) {
                EXPECT_EQ(slot(27)->state, sys::kGroupOnCd);
                EXPECT_EQ(neighbours().cache_closes, 1);
            } else {
                EXPECT_EQ(slot(27)->state, sys::kGroupOnDisk);
                EXPECT_EQ(neighbours().cache_closes, 0);
            }
        });
        EXPECT_EQ(fs::exists(hd("DATA/GROUP27")), short_of == 1) << short_of;
        EXPECT_TRUE(fs::exists(hd("DATA/GROUP05")));
        neighbours() = Neighbours{};
    }
}

TEST_F(GroupCache, EqualStampsGoLowestGroupFirstAndCurrentFrameCopiesStay) {
    disk_copy("GROUP05");
    disk_copy("GROUP26");
    run([&] {
        start(10);
        slot(5)->stamp = slot(26)->stamp = 3;
        // Deleting one copy frees 1000 bytes, enough to get below the budget, so group 26 stays
        // even though its stamp is just as old.
        slot(5)->data_size = slot(26)->data_size = 1000;
        slot(24)->stamp = 11;  // fetched in this frame: never a victim
        sys::disk_copy_total = sys::kGroupCacheBudget - slot(27)->data_size;
        sys::use_counter = 11;
        sys::group_cache_fetch(27);
        EXPECT_EQ(slot(5)->state, sys::kGroupOnCd);
        EXPECT_EQ(slot(26)->state, sys::kGroupOnDisk);
        EXPECT_EQ(slot(27)->state, sys::kGroupOnDisk);
    });
    EXPECT_FALSE(fs::exists(hd("DATA/GROUP05")));
    EXPECT_TRUE(fs::exists(hd("DATA/GROUP26")));

    // only copies of this frame left: the disk-space message, though copies exist
    neighbours() = Neighbours{};
    neighbours().keys = {'x'};
    EXPECT_EQ(run([&] {
                  start(10);
                  sys::use_counter = 12;
                  // Every stamp equals use_counter, so no copy may be deleted and the fetch ends
                  // the program with status 1.
                  for (u32 n = 0; n < sys::kGroupCount; ++n) slot(n)->stamp = 12;
                  sys::disk_copy_total = sys::kGroupCacheBudget;
                  sys::group_cache_fetch(30);
              }),
              1);
    EXPECT_TRUE(box_shows("Minimum diskspace requirement exceeded."));
    EXPECT_TRUE(box_shows("Mirebrook requires more than 32000000 bytes"));
    EXPECT_TRUE(box_shows("At least 32000"));
}

TEST_F(GroupCache, AFullInstallationNeverDeletes) {
    disk_copy("GROUP27");
    run([&] {
        start(10);
        sys::full_install = 1;
        slot(27)->stamp = 1;
        // The total is already over the budget, yet the fetch neither deletes a copy nor fails.
        sys::disk_copy_total = sys::kGroupCacheBudget + 5;
        sys::group_cache_fetch(26);
        EXPECT_EQ(slot(26)->state, sys::kGroupOnDisk);
        EXPECT_EQ(slot(27)->state, sys::kGroupOnDisk);
        EXPECT_GT(sys::disk_copy_total, sys::kGroupCacheBudget);
    });
    EXPECT_TRUE(fs::exists(hd("DATA/GROUP27")));
}

TEST_F(GroupCache, ACopyFailingItsChecksumIsMadeAgain) {
    neighbours().corrupt_copies = 1;
    EXPECT_EQ(run([&] { start(1); }), 0) << neighbours().last_box;
    // The first copy fails its checksum and the second passes.
    EXPECT_EQ(neighbours().copies, 2);
    const Bytes cd = read(cdp("DATA/GROUP24"));
    // The disk copy leaves out the first 2 + 22 * 2 = 46 bytes of the CD file and matches it from
    // there on.
    EXPECT_EQ(read(hd("DATA/GROUP24")), Bytes(cd.begin() + 2 + 22 * 2, cd.end()));

    // With a copy still on disk, the next start would have nothing to copy.
    fs::remove(hd("DATA/GROUP24"));
    neighbours() = Neighbours{};
    neighbours().corrupt_copies = 3;
    neighbours().keys = {'x'};
    EXPECT_EQ(run([&] { start(1); }), 1);
    EXPECT_EQ(neighbours().copies, 3) << "a third copy, unchecked, before the message";
    EXPECT_TRUE(box_shows("ERROR:  Could not copy DATA\\GROUP24 properly."));
}

TEST_F(GroupCache, FetchingACopyOnDiskOnlyStampsItAndItsDependencies) {
    disk_copy("GROUP05");
    disk_copy("GROUP26");
    run([&] {
        start(4);
        sys::use_counter = 9;
        sys::group_cache_fetch(5);
        EXPECT_EQ(slot(5)->stamp, 9u);
        EXPECT_EQ(slot(26)->stamp, 9u);
        // no such group: only the stamp
        sys::group_cache_fetch(6);
        // The stamp is set even though the group has no file, so a stamp alone does not prove that
        // a copy exists.
        EXPECT_EQ(slot(6)->state, sys::kGroupMissing);
        EXPECT_EQ(slot(6)->stamp, 9u);
        // numbers outside the slots are no groups
        sys::group_cache_fetch(100);
        sys::group_cache_fetch(static_cast<u32>(-1));
    });
    EXPECT_EQ(neighbours().copies, 1) << "only group 24 at start";
}

TEST_F(GroupCache, LevelThreeSwitchUsesGroup31ForGroup30) {
    run([&] {
        start(1);
        // Level 3 and the switch are set together here; clearing the switch alone brings group 30
        // back.
        sys::current_level = 3;
        sys::level3_switch = 1;
        sys::group_cache_fetch(30);
        EXPECT_EQ(slot(31)->state, sys::kGroupOnDisk);
        EXPECT_EQ(slot(30)->state, sys::kGroupOnCd);
        const u32 h = sys::FOPEN(gstr(text("SWAMP.DAT")), gstr(text("rb")));
        // The length tells which group was opened: "thirty-one" has 10 characters, "thirty" has 6.
        // The redirection thus applies to opening as well as to fetching.
        EXPECT_EQ(sys::FILELENGTH(h), 10);
        sys::FCLOSE(h);
        sys::level3_switch = 0;
        sys::group_cache_fetch(30);
        EXPECT_EQ(slot(30)->state, sys::kGroupOnDisk);
        const u32 g = sys::FOPEN(gstr(text("SWAMP.DAT")), gstr(text("rb")));
        EXPECT_EQ(sys::FILELENGTH(g), 6);
    });
}

TEST_F(GroupCache, DependencyCyclesEndWhereTheyClose) {
    run([&] {
        start(1);
        sys::group_cache_fetch(40);
        EXPECT_EQ(slot(40)->state, sys::kGroupOnDisk);
        EXPECT_EQ(slot(41)->state, sys::kGroupOnDisk);
    });
    // Group 24 at start, then 40 and 41 once each; coming back to 40 makes no further copy.
    EXPECT_EQ(neighbours().copies, 3);
}

TEST_F(GroupCache, OpeningAGroupWithoutACopyIsRefused) {
    // Group 27 is on the CD but was not fetched, and group 6 does not exist at all. Both end the
    // same way, so a fetch has to come before the open.
    for (u32 n : {27u, 6u}) {
        neighbours() = Neighbours{};
        neighbours().keys = {'x'};
        EXPECT_EQ(run([&] {
                      start(1);
                      const u32 at = text("....");
                      sys::group_header_open(gstr(text("GROUP27")), n, at);
                  }),
                  1);
        EXPECT_TRUE(box_shows("Can't find GROUPFILE " + std::to_string(n))) << n;
    }
}

}  // namespace
