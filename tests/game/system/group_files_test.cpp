/*
 * Opens members of small hand-built group files through the game's FOPEN family and checks both
 * the data returned and the tables in guest memory behind it. The fixture writes the groups and
 * the master directory to the CD path and one patch file to the hard disk. Each test then calls
 * start inside run, which sets the paths before the tables are built from those files. Start
 * copies only group 24 to the disk, so a test must fetch another group before opening a member of
 * it. A fatal error ends run with exit code 1, and its text is then looked for in the box.
 */
#include "game/system/group_files.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/crt/streams.h"
#include "game/system/heap_trace.h"
#include "system_fixture.h"

namespace {
using namespace system_test;
using crt::gstr;
using mb::guest::GuestPtr;
using sys::GroupDirEntry;
using sys::GroupFileHandle;
using sys::GroupSlot;
using sys::MasterRecord;
using sys::PatchFileEntry;

Bytes bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The game's files: group 24 (common files), group 5 (a level, needing group 26), group 26,
// group 27 (which lacks a member the master directory places there), a patch file and MASTER.
struct GroupFiles : SystemTest {
    Bytes group24 = group_file({{"COMMON.DAT", bytes("common-data-0123456789")},
                                {"OBJTYPE.DEF", bytes("objtype:line one\nline two\n")},
                                {"LONGFILE.DAT", bytes("long")},
                                {"PATCHED.DAT", bytes("from the group")},
                                {"DUP.DAT", bytes("dup in 24")}});
    // The member @GROUP26 carries no data. Its name alone states the dependency, and fetching
    // group 5 for the level has to bring group 26 to the disk as well.
    Bytes group05 = group_file({{"LEVEL.MAZ", bytes("maze five")}, {"@GROUP26", {}}});
    Bytes group26 = group_file({{"DEP.DAT", bytes("dependency")}, {"DUP.DAT", bytes("dup in 26")}});
    Bytes group27 = group_file({{"OTHER.DAT", bytes("x")}});

    void SetUp() override {
        SystemTest::SetUp();
        write(cdp("DATA/GROUP24"), group24);
        write(cdp("DATA/GROUP05"), group05);
        write(cdp("DATA/GROUP26"), group26);
        write(cdp("DATA/GROUP27"), group27);
        // LEVEL.MAZ is recorded under group 3 although its data sits in group 5, so it can be
        // found only if the current level decides the group. DUP.DAT has two records to show which
        // one a lookup returns, and MISSING.DAT points at a group that really lacks it.
        write(cdp("DATA/MASTER"), master_file({{"COMMON.DAT", 24},
                                               {"OBJTYPE.DEF", 24},
                                               {"LONGFILE.DAT", 24},
                                               {"PATCHED.DAT", 24},
                                               {"DUP.DAT", 24},
                                               {"DUP.DAT", 26},
                                               {"LEVEL.MAZ", 3},
                                               {"DEP.DAT", 26},
                                               {"MISSING.DAT", 27}}));
        // The patch file must exist before start, because the patch list is built there. Its 8
        // bytes differ in length and text from the 14 bytes of the group member of the same name,
        // so a test can tell which one was opened.
        write_text(hd("PATCH/PATCHED.DAT"), "patched!");
    }

    // Gives what the disk copy of a group should hold: the data without its header. The header is
    // a little-endian 16-bit count followed by 22 bytes per entry, so a count of 6 skips 2 + 132 =
    // 134 bytes.
    static Bytes copy_of(const Bytes& group) {
        const u32 count = group[0] | group[1] << 8;
        return Bytes(group.begin() + 2 + 22 * count, group.end());
    }
};

void start() {
    set_paths();
    sys::group_files_init();
}

// Reads one character at a time until FGETC reports -1. The result therefore also shows where the
// handle thinks its member ends, since the data of the next member follows directly in the same
// file.
std::string read_all(u32 h) {
    std::string out;
    for (i32 c; (c = sys::FGETC(h)) != -1;) out += static_cast<char>(c);
    return out;
}

TEST_F(GroupFiles, StartBuildsTheTablesAndCopiesGroup24) {
    run([&] {
        // Set before start so that the stamp of group 24 can be traced to this counter: the copy
        // made during start must carry 77.
        sys::use_counter = 77;
        start();
        const GroupSlot* s24 = sys::group_slot(24).operator->();
        EXPECT_EQ(s24->state, sys::kGroupOnDisk);
        // The count is one more than the five members listed in the fixture. The same extra entry
        // appears in the other groups, which gives counts of 3, 3 and 2 for groups 5, 26 and 27.
        EXPECT_EQ(s24->count, 6);
        EXPECT_EQ(s24->header_size, 2u + 22 * 6);
        EXPECT_EQ(s24->data_size, group24.size() - s24->header_size);
        EXPECT_EQ(s24->stamp, 77u);
        EXPECT_EQ(sys::disk_copy_total, s24->data_size);
        EXPECT_EQ(sys::group_slot(5)->state, sys::kGroupOnCd);
        EXPECT_EQ(sys::group_slot(6)->state, sys::kGroupMissing);
        // the in-memory directory: offsets rebased to the copy, links 22 bytes apart
        const u32 dir = s24->directory;
        EXPECT_EQ(rd8(dir), 0) << "the head node has no name";
        const u32 first = GuestPtr<GroupDirEntry>(dir)->link;
        EXPECT_EQ(first, dir + 22);
        EXPECT_EQ(host_text(first), "COMMON.DAT");
        EXPECT_EQ(GuestPtr<GroupDirEntry>(first)->offset, 0u);
        // Entry 0 is the nameless head, so the six counted entries stand at dir + 22 to dir + 132,
        // and the last of them ends the chain with a zero link.
        EXPECT_EQ(GuestPtr<GroupDirEntry>(dir + 22 * 6)->link, 0u);
        // every group takes (count + 1) x 22 bytes of the store
        EXPECT_EQ(sys::header_store_fill, sys::kHeaderStore + (7 + 4 + 4 + 3) * 22);
        // the patch list holds the one patch file
        const u32 patch = GuestPtr<PatchFileEntry>(sys::kPatchRoot)->link;
        ASSERT_NE(patch, 0u);
        EXPECT_EQ(host_text(patch), "PATCHED.DAT");
        EXPECT_EQ(GuestPtr<PatchFileEntry>(patch)->size, 8u);
        EXPECT_EQ(GuestPtr<PatchFileEntry>(patch)->link, 0u);
        // master lookups upper-case the caller's name; the first record of a name wins
        const u32 name = text("dup.dat");
        const u32 rec = sys::master_lookup(gstr(name));
        ASSERT_NE(rec, 0u);
        EXPECT_EQ(host_text(name), "DUP.DAT");
        EXPECT_EQ(GuestPtr<MasterRecord>(rec)->group, 24);
        EXPECT_EQ(sys::master_lookup(gstr(text("NONE.DAT"))), 0u);
        // An insert returns 0 when the name is already present, whatever its case or group, and 1
        // when a record was added. Group 30 has no file here, so inserting does not depend on the
        // group existing.
        EXPECT_EQ(sys::master_insert(gstr(text("common.dat")), 30, 0), 0u);
        EXPECT_EQ(sys::master_insert(gstr(text("new.dat")), 30, 0), 1u);
        const u32 added = sys::master_lookup(gstr(text("NEW.DAT")));
        ASSERT_NE(added, 0u);
        EXPECT_EQ(GuestPtr<MasterRecord>(added)->group, 30);
    });
    EXPECT_EQ(read(hd("DATA/GROUP24")), copy_of(group24));
    // Group 5 is known to the tables but stays on the CD, since start copies group 24 and leaves
    // the others until they are fetched.
    EXPECT_FALSE(std::filesystem::exists(hd("DATA/GROUP05")));
    EXPECT_TRUE(std::filesystem::is_directory(hd("PATCH")));
}

TEST_F(GroupFiles, NameHashesAndGroupNames) {
    run([] {
        EXPECT_EQ(sys::name_hash8(gstr(text("AB"))), 0xC0u);
        EXPECT_EQ(sys::name_hash(gstr(text("AB"))), 'A' ^ 'B');
        // The byte 80h enters the hash as a signed character, giving -128 and not 128. Code that
        // turns this hash into a bucket index has to cope with negative values, which the last
        // part of this test exercises.
        EXPECT_EQ(sys::name_hash(gstr(text("\x80"))), -128);
        // The four bytes of the address are folded together by exclusive or, here to 08h.
        EXPECT_EQ(sys::ptr_hash8(0x12345678), 0x12u ^ 0x34 ^ 0x56 ^ 0x78);
        // Nine characters leave room for the seven of GROUPnn and the terminator. The old x's
        // would show up behind the name if the terminator were not written.
        const u32 b = text("xxxxxxxxx");
        sys::group_file_name(gstr(b), 0);
        EXPECT_EQ(host_text(b), "GROUP00");
        sys::group_file_name(gstr(b), 7);
        EXPECT_EQ(host_text(b), "GROUP07");
        // a name with one high byte hashes negative and still lands in a bucket
        set_paths();
        sys::master_hash_init();
        const u32 odd = text("\xE9T\xC9.DAT");
        EXPECT_EQ(sys::master_insert(gstr(odd), 40, 0), 1u);
        EXPECT_NE(sys::master_lookup(gstr(odd)), 0u);
    });
}

TEST_F(GroupFiles, MembersReadSeekAndEndRelativeToTheMember) {
    run([&] {
        start();
        // The three spellings must reach the same member: the directory part is dropped and case
        // is ignored. The length of 26 is 17 bytes for the first line and 9 for the second,
        // newlines included.
        for (const char* name : {"data\\objtype.def", "OBJTYPE.DEF", "c:\\x\\ObjType.Def"}) {
            const u32 h = sys::FOPEN(gstr(text(name)), gstr(text("rb")));
            EXPECT_EQ(sys::FILELENGTH(h), 26) << name;
            EXPECT_EQ(read_all(h), "objtype:line one\nline two\n") << name;
            EXPECT_EQ(sys::FEOF(h), 1);
            EXPECT_EQ(sys::FCLOSE(h), 0);
        }
        const u32 h = sys::FOPEN(gstr(text("COMMON.DAT")), gstr(text("r")));
        const u32 buf = text(std::string(32, '.'));
        // 16 bytes starting 4 before the end: the member's last 4 and 12 of the next member
        EXPECT_EQ(sys::FSEEK(h, -4, 2), 0);
        EXPECT_EQ(sys::FREAD(buf, 1, 16, h), 16u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(dos32_mem(buf)), 16), "6789objtype:line");
        EXPECT_EQ(sys::FSEEK(h, 0, 2), 0);
        // Seeking to the end is enough to set the end state, without a failed read first. From
        // there FREAD gives 0, FGETC gives -1 and FGETS gives null.
        EXPECT_EQ(sys::FEOF(h), 1);
        EXPECT_EQ(sys::FREAD(buf, 1, 1, h), 0u);
        EXPECT_EQ(sys::FGETC(h), -1);
        EXPECT_FALSE(sys::FGETS(gstr(buf), 8, h));
        // Origin 0 counts from the member's start, 1 from the current position and 2 from its end.
        // Position 10 holds 'a' and reading it moves to 11, so going back 10 lands on position 1,
        // the 'o' of "common".
        EXPECT_EQ(sys::FSEEK(h, 10, 0), 0);
        EXPECT_EQ(sys::FGETC(h), 'a');
        EXPECT_EQ(sys::FSEEK(h, -10, 1), 0);
        EXPECT_EQ(sys::FGETC(h), 'o');
        EXPECT_EQ(sys::REWIND(h), 0);
        EXPECT_EQ(sys::FGETC(h), 'c');
        // A size of 7 leaves room for six characters and the terminator. On success the buffer's
        // own address comes back.
        EXPECT_EQ(sys::FGETS(gstr(buf), 7, h).addr(), buf);
        EXPECT_EQ(host_text(buf), "ommon-");
        sys::FCLOSE(h);
        // a long name looks up its 8.3 form
        const u32 l = sys::FOPEN(gstr(text("LONGFILENAME.DAT")), gstr(text("rb")));
        EXPECT_EQ(read_all(l), "long");
        sys::FCLOSE(l);
    });
}

TEST_F(GroupFiles, PatchFilesWinAndTakeNoPoolSlot) {
    run([&] {
        start();
        const u32 h = sys::FOPEN(gstr(text("patched.dat")), gstr(text("rb")));
        EXPECT_EQ(sys::FILELENGTH(h), 8);
        EXPECT_EQ(read_all(h), "patched!");
        // Pool slots are 32 bytes apart and begin with a 16-bit word that is zero while the slot
        // is free. The patch file is open at this point, yet no slot is marked.
        for (u32 i = 0; i < sys::kOpenPoolSlots; ++i)
            EXPECT_EQ(rd16(sys::kOpenPool + 32 * i), 0) << i;
        // The link of the open list lies 21 bytes into a record. A patch file is listed there like
        // a member so that handle lookups find it, but its start is 0 because it is a file of its
        // own.
        const u32 rec = rd32(sys::kOpenListHead + 21);
        EXPECT_EQ(GuestPtr<GroupFileHandle>(rec)->handle, h);
        EXPECT_EQ(GuestPtr<GroupFileHandle>(rec)->start, 0);
        EXPECT_EQ(sys::FCLOSE(h), 0);
        EXPECT_EQ(rd32(sys::kOpenListHead + 21), 0u);
    });
}

TEST_F(GroupFiles, LevelMembersComeFromTheCurrentLevelsGroup) {
    run([&] {
        start();
        // The level must be set before the fetch, which takes the group number from it.
        sys::current_level = 5;
        sys::group_cache_fetch_level();
        // group 5 and the group it depends on are on the disk now
        EXPECT_EQ(sys::group_slot(5)->state, sys::kGroupOnDisk);
        EXPECT_EQ(sys::group_slot(26)->state, sys::kGroupOnDisk);
        const u32 h = sys::FOPEN(gstr(text("level.maz")), gstr(text("rb")));
        EXPECT_EQ(read_all(h), "maze five");
        sys::FCLOSE(h);
        const u32 d = sys::FOPEN(gstr(text("DEP.DAT")), gstr(text("rb")));
        EXPECT_EQ(read_all(d), "dependency");
    });
    EXPECT_EQ(read(hd("DATA/GROUP26")), copy_of(group26));

    // on level 0 a per-level file is not grouped
    neighbours().keys = {'x'};
    // The key lets the error box finish its wait. With level 0 there is no level group to turn to,
    // so the open ends in the fatal error.
    EXPECT_EQ(run([] {
                  start();
                  sys::current_level = 0;
                  sys::FOPEN(gstr(text("LEVEL.MAZ")), gstr(text("rb")));
              }),
              1);
    EXPECT_TRUE(box_shows("FOPEN failure LEVEL.MAZ not GROUPED"));
}

TEST_F(GroupFiles, FailuresEndWithTheirMessages) {
    struct Case {
        const char* what;
        std::function<void()> body;
        const char* message;
    };
    const Case cases[] = {
        {"a name no table holds", [] { sys::FOPEN(gstr(text("nothing.xyz")), gstr(text("rb"))); },
         "FOPEN failure NOTHING.XYZ not GROUPED"},
        {"a member missing from its group",
         [] {
             // Without this fetch the open would stop earlier, with the message that the group
             // file cannot be found. The member search is reached only once the group is on the
             // disk.
             sys::group_cache_fetch(27);
             sys::FOPEN(gstr(text("MISSING.DAT")), gstr(text("rb")));
         },
         "File MISSING.DAT not in GROUPFILE GROUP27."},
        {"a group with no copy on the disk",
         [] { sys::FOPEN(gstr(text("DEP.DAT")), gstr(text("rb"))); }, "Can't find GROUPFILE 26"},
        {"an eleventh member",
         [] {
             // Ten open members fill the pool. The patch file opened next needs no slot and
             // succeeds, so the failure must come from the eleventh member.
             for (int i = 0; i < 10; ++i) sys::FOPEN(gstr(text("COMMON.DAT")), gstr(text("rb")));
             // patch files still open
             sys::FOPEN(gstr(text("PATCHED.DAT")), gstr(text("rb")));
             sys::FOPEN(gstr(text("COMMON.DAT")), gstr(text("rb")));
         },
         "Too many open files."},
        {"a handle FOPEN did not return", [] { sys::FREAD(text("b"), 1, 1, 0x1234); },
         "Error in FREAD calculation"},
        {"a closed handle",
         [] {
             const u32 h = sys::FOPEN(gstr(text("COMMON.DAT")), gstr(text("rb")));
             sys::FCLOSE(h);
             // Closing takes the record off the open list, so the old handle is treated like one
             // that was never returned.
             sys::FILELENGTH(h);
         },
         "Error in FILELENGTH calculation"},
    };
    for (const Case& c : cases) {
        // Starts each case with fresh recorded state, so the box text and the key belong to this
        // case alone.
        neighbours() = Neighbours{};
        neighbours().keys = {'x'};
        EXPECT_EQ(run([&] {
                      start();
                      c.body();
                  }),
                  1)
            << c.what;
        EXPECT_TRUE(box_shows(c.message)) << c.what << ":\n" << neighbours().last_box;
    }
    // a closed pool record serves the next member
    run([] {
        start();
        u32 h[10];
        for (u32& x : h) x = sys::FOPEN(gstr(text("COMMON.DAT")), gstr(text("rb")));
        // With the other nine slots still taken, slot 3 is the only one the allocator can give.
        // The returned address lies 2 bytes into the slot, behind its in-use word.
        sys::FCLOSE(h[3]);
        EXPECT_EQ(sys::open_record_alloc(), sys::kOpenPool + 32 * 3 + 2);
    });
}

}  // namespace
