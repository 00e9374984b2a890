// Sprite groups loaded whole into one block, and the operations on storage handles.
#include "game/startup/storage.h"

#include <gtest/gtest.h>

#include "game/startup/startup_globals.h"
#include "game/startup/system_services.h"
#include "game/startup/text_frame.h"
#include "game_folder.h"

namespace {
using namespace startup;
using startup_test::GameFolder;
using startup_test::sprite_group;

// Runs body after the group-file layer is set up over the folder (files come from PATCH).
int with_groups(const GameFolder& folder, const std::function<void()>& body) {
    // The paths have to be set before group_files_init runs, and body comes last so that it can
    // load files by bare name. Callers compare the returned status: 0 when body reaches its end, 1
    // when a fatal error stops the run first.
    return guest_test::run_guest(
        [&] {
            crt::from_host(cd_data_path.ptr(), "D:\\DATA\\");
            crt::from_host(disk_data_path.ptr(), "DATA\\");
            crt::from_host(patch_path.ptr(), "PATCH\\");
            sys::low_memory_init();
            sys::group_files_init();
            body();
        },
        folder.config(false));
}

// Passes 0 where the first test gives an address for the element count, so callers get the handle
// and nothing else.
StorageHandle load(const char* name) {
    TextFrame t;
    return load_spriter_group(t.text(name).addr(), 0, kKindMemory);
}

std::string bytes_at(u32 at, u32 n) {
    std::string s;
    for (u32 i = 0; i < n; ++i) s += static_cast<char>(rd8(at + i));
    return s;
}

TEST(SpriteGroups, LoadsWholeIntoOneBlockInElementOrder) {
    GameFolder folder;
    const std::string a(100, 'a'), c(50, 'c');
    folder.write("PATCH/three.msp", sprite_group({a, "", c}, 0x8000));  // bit 15 is dropped
    // a table listing its data out of element order and with a gap between
    std::string odd = {2, 0};
    // Appends one six-byte table entry, low byte first: a 32-bit file offset, then a 16-bit size.
    // With the two-byte count and two such entries, data starts at offset 14.
    auto put = [&](u32 off, u16 size) {
        for (int i = 0; i < 4; ++i) odd += static_cast<char>(off >> (8 * i));
        odd += static_cast<char>(size), odd += static_cast<char>(size >> 8);
    };
    // Element 0 lies at 14 + 3 + 2 = 19, behind BBB and the filler xx, while element 1 lies at 14.
    // Copying the file's data in one piece would therefore give the wrong order.
    put(2 + 12 + 3 + 2, 2);  // element 0 after the gap and element 1
    put(2 + 12, 3);
    odd += "BBBxxAA";
    folder.write("PATCH/odd.msp", odd);
    EXPECT_EQ(with_groups(folder,
                          [&] {
                              const u32 count = 0xE80000;
                              TextFrame t;
                              const StorageHandle g = load_spriter_group(t.text("three.msp").addr(),
                                                                         count, kKindMemory);
                              EXPECT_EQ(g.kind, 'M');
                              EXPECT_EQ(rd16(count), 3);
                              // Each element has a five-byte record, a kind byte and a 32-bit
                              // address, so the block holds 15 bytes of records and 100 + 0 + 50
                              // bytes of data.
                              EXPECT_EQ(sprite_group_size.get(), 3u * 5 + 150);
                              const u32 b = g.pointer;
                              EXPECT_EQ(rd8(b), 'M');
                              EXPECT_EQ(rd32(b + 1), b + 15);
                              // An empty element keeps its record, so later indexes do not shift,
                              // but it is marked G with a zero pointer and takes up no data:
                              // element 2 follows element 0 directly.
                              EXPECT_EQ(rd8(b + 5), 'G');
                              EXPECT_EQ(rd32(b + 6), 0u);
                              EXPECT_EQ(rd32(b + 11), rd32(b + 1) + 100);
                              EXPECT_EQ(bytes_at(rd32(b + 1), 100), a);
                              EXPECT_EQ(bytes_at(rd32(b + 11), 50), c);

                              const StorageHandle o = load("odd.msp");
                              // Two records and five data bytes make 15; the filler xx is not
                              // counted. AA takes the first two bytes after the records, and BBB
                              // follows it.
                              EXPECT_EQ(sprite_group_size.get(), 2u * 5 + 5);
                              EXPECT_EQ(bytes_at(rd32(o.pointer + 1), 2), "AA");
                              EXPECT_EQ(bytes_at(rd32(o.pointer + 6), 3), "BBB");
                              EXPECT_EQ(rd32(o.pointer + 6), o.pointer + 10 + 2);
                          }),
              0);
}

TEST(SpriteGroups, DamagedFilesAndWrongKindsEndTheProgram) {
    struct Case {
        std::string bytes;
        i32 kind;
        const char* fatal;
    };
    std::string beyond = sprite_group({"abcd"});
    // This is the low byte of the offset; the file is only 2 + 6 + 4 = 12 bytes long.
    beyond[2] = 100;  // element 0 starts past the end of the file
    std::string too_long = sprite_group({"abcd"});
    too_long[6] = 9;  // element 0 claims 9 bytes of the 4 there are
    // The first file is too short to hold its count. The second announces two elements but ends
    // after 6 bytes, where the table alone needs 14. A count of zero ends with the out-of-memory
    // message, not a read error. The last file is well formed, so only the kind X can be what
    // stops it.
    const Case cases[] = {
        {std::string(1, '\x01'), 'M', "Error in reading %s"},
        {std::string("\x02\x00\x08\x00\x00\x00", 6), 'M', "Error in reading %s"},
        {beyond, 'M', "Error in reading %s"},
        {too_long, 'M', "Error in reading %s"},
        {std::string("\x00\x00", 2), 'M', "OUT OF MEMORY allocating: %s (%d bytes)"},
        {sprite_group({"abcd"}), 'X', "Error in %s %d, old style memory format."},
    };
    for (const Case& k : cases) {
        GameFolder folder;
        folder.write("PATCH/bad.msp", k.bytes);
        // The list outlives a run, so it is emptied for each case; otherwise the size check below
        // would count earlier messages.
        startup_test::fatal_formats().clear();
        EXPECT_EQ(with_groups(folder,
                              [&] {
                                  TextFrame t;
                                  load_spriter_group(t.text("bad.msp").addr(), 0, k.kind);
                              }),
                  1);
        ASSERT_EQ(startup_test::fatal_formats().size(), 1u) << k.fatal;
        EXPECT_EQ(startup_test::fatal_formats()[0], k.fatal);
    }
}

TEST(StorageHandles, SameFreeAndLock) {
    GameFolder folder;
    folder.write("PATCH/two.msp", sprite_group({"xy", ""}));
    startup_test::fatal_formats().clear();
    EXPECT_EQ(with_groups(folder,
                          [] {
                              // A handle in guest memory is a kind byte followed by a 32-bit
                              // pointer, five bytes in all, so slots eight bytes apart do not
                              // overlap.
                              const u32 a = 0xE80000, b = a + 8, out = a + 16;
                              storage_set(a, 'G', 0);
                              storage_set(b, 'G', 0);
                              // Two G handles hold no storage and count as different, even with
                              // equal kinds and pointers.
                              EXPECT_EQ(storage_same(a, b), 0);
                              storage_set(a, 'M', 0x1234);
                              storage_set(b, 'M', 0x1234);
                              EXPECT_EQ(storage_same(a, b), 1);
                              storage_set(b, 'M', 0x1235);
                              EXPECT_EQ(storage_same(a, b), 0);
                              storage_set(b, 'G', 0x1234);
                              EXPECT_EQ(storage_same(a, b), 0);

                              const StorageHandle g = load("two.msp");
                              storage_set(a, g.kind, g.pointer);
                              EXPECT_EQ(storage_lock(a, out), g.pointer);
                              EXPECT_EQ(rd8(out), 'M');
                              // The element's address comes from its record, whose pointer starts
                              // one byte after the kind.
                              EXPECT_EQ(storage_lock_element(a, 0, out), rd32(g.pointer + 1));
                              storage_free(a);
                              EXPECT_EQ(rd8(a), 'G');
                              EXPECT_EQ(rd32(a + 1), 0u);
                              storage_free(a);  // finds "G": nothing more happens
                              storage_set(a, 'Q', 7);
                              storage_free(a);  // an invalid kind is ignored
                              EXPECT_EQ(rd8(a), 'Q');

                              const StorageHandle h = load("two.msp");
                              storage_set(a, h.kind, h.pointer);
                              // Locking a G record is fatal and ends the run with status 1, so
                              // this has to be the last step.
                              storage_lock_element(a, 1, out);  // the empty element
                          }),
              1);
    // One message for the whole run also shows that the repeated free and the free of kind Q
    // raised none.
    ASSERT_EQ(startup_test::fatal_formats().size(), 1u);
    EXPECT_EQ(startup_test::fatal_formats()[0], "Can't lock storage %u %p\n");
}

}  // namespace
