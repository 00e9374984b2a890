// The group-file layer: the group archives (GROUPnn) named by the master directory, overridden
// by loose files in the PATCH folder, read from copies on the hard disk that are made on demand
// within a disk budget, and opened as members with stream calls relative to the member.
#pragma once
#include <cstddef>

#include "game/crt/strings.h"
#include "runtime/guest/memory_view.h"

namespace sys {

using crt::gstr;
using mb::guest::Global;

#pragma pack(push, 1)
// A directory entry of a group file; in memory bytes 18..21 link to the next node.
struct GroupDirEntry {
    char name[13];
    u8 hash;
    u32 offset;
    u32 link;
};
// A node of the master hash table.
struct MasterRecord {
    char name[13];
    u8 quick;
    u32 link;
    u16 group;
};
// A file of the PATCH folder.
struct PatchFileEntry {
    char name[13];
    u32 size;
    u32 link;
    u8 hash;
};
struct GroupSlot {
    u32 stamp;
    u32 data_size;
    u32 header_size;
    u16 count;
    u32 directory;
    u8 unused;
    u8 state;
};
// The record of one open member.
struct GroupFileHandle {
    u32 handle;
    u8 unused[9];
    i32 start;
    i32 end;
    u32 next;
    u8 unused2[5];
};
#pragma pack(pop)
MB_RECORD_SIZE(GroupDirEntry, 22);
MB_FIELD_AT(GroupDirEntry, offset, 14);
MB_RECORD_SIZE(MasterRecord, 20);
MB_FIELD_AT(MasterRecord, link, 14);
MB_FIELD_AT(MasterRecord, group, 18);
MB_RECORD_SIZE(PatchFileEntry, 22);
MB_FIELD_AT(PatchFileEntry, link, 17);
MB_FIELD_AT(PatchFileEntry, hash, 21);
MB_RECORD_SIZE(GroupSlot, 20);
MB_FIELD_AT(GroupSlot, directory, 14);
MB_FIELD_AT(GroupSlot, state, 19);
MB_RECORD_SIZE(GroupFileHandle, 30);
MB_FIELD_AT(GroupFileHandle, start, 13);
MB_FIELD_AT(GroupFileHandle, next, 21);

// Slot states.
enum : u8 { kGroupOnDisk = 1, kGroupOnCd = 2, kGroupMissing = 3 };

constexpr u32 kGroupCount = 100;
constexpr u32 kGroupSlots = 0x60A2FC;
constexpr u32 kHeaderStore = 0x60AACC;
constexpr u32 kHeaderStoreEnd = 0x62316C;
constexpr u32 kMaxGfHeaderMem = 100000;
constexpr Global<u32> header_store_fill{0x4E49A0};
constexpr Global<u32> low_memory{0x62316C};
constexpr Global<u16> low_memory_selector{0x6231AE};
constexpr Global<u16> low_memory_allocated{0x4E49A4};
constexpr u32 kLowMemorySize = 65536;
constexpr Global<u32> disk_copy_total{0x623170};
constexpr Global<u32> master_array{0x623174};
constexpr u32 kPatchRoot = 0x623178;
constexpr u32 kOpenListHead = 0x623190;
constexpr Global<u16> full_install{0x6231B0};
constexpr u32 kMasterBuckets = 0x63CA4C;
constexpr u32 kMasterBucketCount = 211;
constexpr u32 kOpenPool = 0x60A1BC;
constexpr u32 kOpenPoolSlots = 10;
constexpr u32 kOpenPoolSlotSize = 32;

// Paths set by the start-up.
constexpr u32 kCdRootPath = 0x623D74;
constexpr u32 kCdDataPath = 0x623C54;
constexpr u32 kDiskDataPath = 0x623CE4;
constexpr u32 kPatchPath = 0x623E04;
constexpr u32 kPathSize = 144;

// Game words read here.
constexpr Global<u32> use_counter{0x4EB6C4};
constexpr Global<i16> current_level{0x69C6A0};
constexpr Global<i16> level3_switch{0x69C712};

constexpr u32 kGroupCacheBudget = 32000000;

inline mb::guest::GuestPtr<GroupSlot> group_slot(u32 n) {
    return mb::guest::GuestPtr<GroupSlot>(kGroupSlots + sizeof(GroupSlot) * n);
}

// Tables (built once at start).
void group_files_init();
void group_headers_load();
void patch_list_load();
void master_hash_init();
u32 master_lookup(gstr name);
u32 master_insert(gstr name, u16 group, u32 record);
i32 name_hash(gstr name);
u32 name_hash8(gstr name);
u32 ptr_hash8(u32 value);
void group_file_name(gstr buffer, u32 n);
void low_memory_init();
void low_memory_free();

// Disk copies.
u32 group_cache_budget();
void group_cache_fetch(u32 n);
void group_cache_fetch_level();
u32 group_header_open(gstr name, u32 n, u32 file_at);

// Open members.
u32 FOPEN(gstr name, gstr mode);
u32 FREAD(u32 buffer, u32 size, u32 count, u32 handle);
i32 FSEEK(u32 handle, i32 offset, i32 whence);
i32 FILELENGTH(u32 handle);
i32 REWIND(u32 handle);
i32 FEOF(u32 handle);
i32 FGETC(u32 handle);
gstr FGETS(gstr buffer, i32 size, u32 handle);
i32 FCLOSE(u32 handle);
u32 open_record_alloc();

// The group number written in a name from position `at` on: blanks and one sign skipped, then
// decimal digits.
i32 group_number_at(u32 at);

}  // namespace sys
