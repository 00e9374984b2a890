// The tables of the group-file layer, built once at start: the 100 group slots with their
// in-memory directories, the patch list, the master hash table; and the low-memory buffer.
#include "game/crt/dos_call.h"
#include "game/system/file_wrappers.h"
#include "game/system/group_files.h"
#include "game/system/guest_frame.h"
#include "game/system/heap_trace.h"
#include "game/system/message_box.h"
#include "game/system/neighbours.h"
#include "game/system/system_addresses.h"
#include "runtime/guest/image.h"

namespace sys {
namespace {
using mb::guest::FuncScope;
using mb::guest::GuestPtr;

enum : u32 {
    kInitVa = routine_va(kGroupRoutines + 0),
    kHeadersLoadVa = routine_va(kGroupRoutines + 1),
    kPatchLoadVa = routine_va(kGroupRoutines + 2),
    kHashInitVa = routine_va(kGroupRoutines + 3),
    kLookupVa = routine_va(kGroupRoutines + 4),
    kInsertVa = routine_va(kGroupRoutines + 5),
    kFileNameVa = routine_va(kGroupRoutines + 6),
    kLowInitVa = routine_va(kGroupRoutines + 7),
    kLowFreeVa = routine_va(kGroupRoutines + 8),
};

enum : u32 {
    kTextGroup = 0x4E0794,
    kTextGroupPattern = 0x4E08D0,
    kTextStoreFull = 0x4E08D8,
    kTextDiskGroups = 0x4E0940,
    kTextPatchFiles = 0x4E094C,
    kTextPatchTag = 0x4E0958,
    kTextData = 0x4E0964,
    kTextPatch = 0x4E096C,
    kTextMaster = 0x4E0974,
    kTextMasterTag = 0x4E097C,
    kTextLowMemory = 0x4E09C0,
    kTextMasterRecordTag = 0x4E27BC,
};
MB_GUEST_TEXT(kTextGroup, group_name_start, "GROUP");
MB_GUEST_TEXT(kTextGroupPattern, cd_group_pattern, "GROUP*");
MB_GUEST_TEXT(kTextStoreFull, header_store_full,
              "RAM space allocated for directory headers too small\n"
              "adjust debug MAX_GF_HEADER_MEM to more than %d");
MB_GUEST_TEXT(kTextDiskGroups, disk_group_pattern, "DATA\\GROUP*");
MB_GUEST_TEXT(kTextPatchFiles, patch_pattern, "PATCH\\*.*");
MB_GUEST_TEXT(kTextPatchTag, patch_tag, "PATCH_ll");
MB_GUEST_TEXT(kTextData, data_folder, "DATA");
MB_GUEST_TEXT(kTextPatch, patch_folder, "PATCH");
MB_GUEST_TEXT(kTextMaster, master_name, "MASTER");
MB_GUEST_TEXT(kTextMasterTag, master_tag, "Master Directory");
MB_GUEST_TEXT(kTextLowMemory, low_memory_failed, "Internal error allocating low memory");
MB_GUEST_TEXT(kTextMasterRecordTag, master_record_tag, "OfCommon Master");
// First free byte of the header store. group_headers_load moves it on and does not set it back, so
// a second load would put its directories behind the first ones.
MB_GUEST_DATA(0x4E49A0, u32, header_store_fill_start, kHeaderStore);

// 12 characters and a terminator.
constexpr u32 kNameSize = 13;

GuestPtr<MasterRecord> bucket_head(i32 hash) {
    // names with an odd number of bytes of 128 and above hash negative: they take the
    // non-negative remainder
    i32 b = hash % static_cast<i32>(kMasterBucketCount);
    // In C++ the remainder takes the sign of the dividend: -5 % 211 is -5, which becomes bucket
    // 206. Without this the address would lie before the table.
    if (b < 0) b += kMasterBucketCount;
    return GuestPtr<MasterRecord>(kMasterBuckets + sizeof(MasterRecord) * static_cast<u32>(b));
}

bool same_name(u32 a, u32 b) {
    return crt::strcmp(gstr(a), gstr(b)) == 0;
}

// Walks the DOS directory search of `pattern` (plain files), calling each(name, size).
template <typename Each>
void list_files(u32 pattern, Each each) {
    // Function 2Fh returns the disk transfer area in EBX. Find-first (4Eh) and find-next (4Fh) put
    // their result there, the size at 1Ah and the name at 1Eh. The search state lives there too,
    // so `each` must not start a search of its own, and has to copy a name it wants to keep.
    crt::DosRegs r;
    r.eax = 0x2F00;
    crt::dos(r);
    const u32 dta = r.ebx;
    r = {};
    r.eax = 0x4E00;
    r.edx = pattern;
    for (bool found = crt::dos(r); found;) {
        each(dta + 0x1E, rd32(dta + 0x1A));
        r = {};
        r.eax = 0x4F00;
        found = crt::dos(r);
    }
}

// The group number after "GROUP" in a found name; -1 outside the slot table.
i32 group_of_name(u32 name) {
    // "GROUP" takes 5 characters: "GROUP07" gives 7, while "GROUP123" gives 123 and so -1.
    const i32 n = group_number_at(name + 5);
    return n >= 0 && n < static_cast<i32>(kGroupCount) ? n : -1;
}

void path_join(u32 dst, u32 folder, u32 name) {
    crt::strcpy(gstr(dst), gstr(folder));
    crt::strcat(gstr(dst), gstr(name));
}

void make_folder(u32 name) {
    crt::DosRegs r;
    // DOS function 39h creates the folder named at EDX.
    r.eax = 0x3900;
    r.edx = name;
    crt::dos(r);  // an existing folder is no error here
}

// Reads a 16-bit record count, then 20-byte records straight into one array. The hash table links
// the records where they lie, so the array has to stay allocated as long as lookups are made.
void master_load() {
    GuestFrame path(kPathSize);
    path_join(path.addr(), kCdDataPath, kTextMaster);
    const u32 stream = file_open_cd_retry(path.str());
    GuestFrame count_at(4);
    ext::file_read_retry(count_at.addr(), 2, 1, stream);
    const u32 count = rd16(count_at.addr());
    const u32 array = mem_alloc(count * sizeof(MasterRecord), gstr(kTextMasterTag));
    master_array = array;
    // records beyond the count find no room in the array and are not read
    for (u32 used = 0; used < count;) {
        const u32 rec = array + sizeof(MasterRecord) * used;
        // A short read ends the load early; the records read so far remain usable.
        if (file_read(rec, sizeof(MasterRecord), 1, stream) != 1) break;
        wr8(rec + kNameSize - 1, 0);  // a name without its terminator is cut to 12 characters
        // A name already in the table returns 0 and does not advance `used`, so the next record
        // overwrites it. The first record of a name therefore wins. The group number is at byte
        // 18.
        if (master_insert(gstr(rec), rd16(rec + 18), rec)) ++used;
    }
    file_close(stream);
}

}  // namespace

i32 group_number_at(u32 at) {
    return crt::atoi(gstr(at));
}

// The order matters: the buckets are emptied before master_load fills them, and the slots have to
// be known before group 24 can be fetched. The CD path has to be set before this runs.
void group_files_init() {
    FuncScope f(kInitVa);
    make_folder(kTextData);
    make_folder(kTextPatch);
    group_headers_load();
    patch_list_load();
    master_hash_init();
    master_load();
    group_cache_fetch(24);
}

void group_headers_load() {
    FuncScope f(kHeadersLoadVa);
    // Groups the CD search does not find keep this state, which group_header_open refuses.
    for (u32 n = 0; n < kGroupCount; ++n) group_slot(n)->state = kGroupMissing;
    GuestFrame pattern(kPathSize);
    path_join(pattern.addr(), kCdDataPath, kTextGroupPattern);
    list_files(pattern.addr(), [](u32 name, u32) {
        GuestFrame path(kPathSize);
        path_join(path.addr(), kCdDataPath, name);
        const i32 n = group_of_name(name);
        // a number outside the slot table names no group
        if (n < 0) return;
        const u32 stream = file_open_cd_retry(path.str());
        // Going to the end and asking for the position gives the file's length.
        file_seek(stream, 0, 2);
        const u32 length = static_cast<u32>(file_tell(stream));
        file_seek(stream, 0, 0);
        GuestFrame count_at(4);
        ext::file_read_retry(count_at.addr(), 2, 1, stream);
        const u32 count = rd16(count_at.addr());
        // The 2-byte count and 22 bytes per entry: 3 entries make a header of 68 bytes, so a file
        // of 10068 bytes has a data size of 10000.
        const u32 header = 2 + 22 * count;
        GroupSlot* slot = group_slot(static_cast<u32>(n)).operator->();
        slot->header_size = header;
        slot->state = kGroupOnCd;
        slot->count = static_cast<u16>(count);
        slot->stamp = use_counter;
        slot->directory = header_store_fill;
        slot->data_size = length - header;
        const u32 dir = header_store_fill;
        // One node more than the file has entries, for the head. The test comes before the read,
        // so a directory that is too large does not run past the store.
        if (dir + (count + 1) * sizeof(GroupDirEntry) >= kHeaderStoreEnd)
            fatal_error(gstr(kTextStoreFull), {kMaxGfHeaderMem});
        // The entries go in behind the head node, in the layout they have in the file.
        ext::file_read_retry(dir + sizeof(GroupDirEntry), sizeof(GroupDirEntry), count, stream);
        header_store_fill = dir + (count + 1) * sizeof(GroupDirEntry);
        file_close(stream);
        // An empty name also keeps the head from being taken for an '@' dependency.
        std::memset(dos32_mem(dir), 0, kNameSize);  // the head node has no name
        for (u32 i = 0; i <= count; ++i) {
            GroupDirEntry* node = GuestPtr<GroupDirEntry>(dir + 22 * i).operator->();
            // In the file, offsets count from its first byte. Less the header, they count from the
            // first data byte, which is where a disk copy begins.
            node->offset -= header;
            // Replaces the four bytes read from the file. The last entry gets 0, which is how
            // FOPEN recognises the end entry.
            node->link = i < count ? dir + 22 * (i + 1) : 0;
        }
    });
    // Empties the list of open members, so no member may be opened before this has run.
    wr32(kOpenListHead + offsetof(GroupFileHandle, next), 0);
    disk_copy_total = 0;
    // Has to follow the CD search: the state and size that this pass relies on were entered there.
    list_files(kTextDiskGroups, [](u32 name, u32) {
        const i32 n = group_of_name(name);
        if (n < 0) return;
        GroupSlot* slot = group_slot(static_cast<u32>(n)).operator->();
        // a copy of a group the CD does not hold has no directory and stays unused
        if (slot->state == kGroupMissing) return;
        slot->state = kGroupOnDisk;
        slot->stamp = use_counter;
        // Adds the data size from the CD header, the same figure make_room subtracts when it
        // deletes the copy.
        disk_copy_total += slot->data_size;
    });
}

void patch_list_load() {
    FuncScope f(kPatchLoadVa);
    PatchFileEntry* root = GuestPtr<PatchFileEntry>(kPatchRoot).operator->();
    root->link = 0;
    list_files(kTextPatchFiles, [](u32 name, u32 size) {
        const u32 at = mem_alloc(sizeof(PatchFileEntry), gstr(kTextPatchTag));
        PatchFileEntry* e = GuestPtr<PatchFileEntry>(at).operator->();
        // strncpy adds no terminator when it fills its 12 characters; the cleared 13th byte
        // provides it.
        std::memset(e->name, 0, kNameSize);
        crt::strncpy(gstr(at), gstr(name), kNameSize - 1);
        e->size = size;
        // The low byte of name_hash, the same value FOPEN computes for the name it looks up.
        e->hash = static_cast<u8>(name_hash(gstr(at)));
        PatchFileEntry* r = GuestPtr<PatchFileEntry>(kPatchRoot).operator->();
        // Each file goes to the front, so the list runs in the reverse order of the search.
        e->link = r->link;
        r->link = at;
    });
}

// Only the heads' links are cleared, which is enough to empty every chain. It has to run before
// the first insert or lookup.
void master_hash_init() {
    FuncScope f(kHashInitVa);
    for (u32 b = 0; b < kMasterBucketCount; ++b)
        GuestPtr<MasterRecord>(kMasterBuckets + sizeof(MasterRecord) * b)->link = 0;
}

// Upper-cases the caller's text in place, so the name has to be writable. The full hash picks the
// bucket and the one-byte hash rules out most entries before strcmp. Returns 0 when the name is
// unknown.
u32 master_lookup(gstr name) {
    FuncScope f(kLookupVa);
    crt::strupr(name);
    const auto head = bucket_head(name_hash(name));
    const u32 q = name_hash8(name);
    for (u32 r = head->link; r; r = GuestPtr<MasterRecord>(r)->link)
        if (GuestPtr<MasterRecord>(r)->quick == q && same_name(r, name.addr())) return r;
    return 0;
}

// Returns 1 when the record was linked and 0 when the name was there already, in which case the
// old group number stays. With `record` 0 a new record is allocated; otherwise the given memory
// becomes part of the table and must not be freed.
u32 master_insert(gstr name, u16 group, u32 record) {
    FuncScope f(kInsertVa);
    crt::strupr(name);
    const auto head = bucket_head(name_hash(name));
    const u32 q = name_hash8(name);
    for (u32 r = head->link; r; r = GuestPtr<MasterRecord>(r)->link)
        if (GuestPtr<MasterRecord>(r)->quick == q && same_name(r, name.addr())) return 0;
    if (!record) record = mem_alloc(sizeof(MasterRecord), gstr(kTextMasterRecordTag));
    // master_load passes the record's own name. Clearing the record would then wipe the name
    // before it could be copied.
    if (record != name.addr()) {
        // names longer than the record's 12 characters are cut
        crt::memset(gstr(record), 0, kNameSize);
        crt::strncpy(gstr(record), name, kNameSize - 1);
    }
    MasterRecord* rec = GuestPtr<MasterRecord>(record).operator->();
    rec->quick = static_cast<u8>(q);
    rec->group = group;
    // The old first record has to be saved in the new one before the head is changed, or the rest
    // of the chain would be lost.
    rec->link = head->link;
    head->link = record;
    return 1;
}

// Writes 8 bytes with the terminator. Two digits are kept, so 7 gives "GROUP07" and 107 would give
// the same name: n has to be below 100 to name its own group.
void group_file_name(gstr buffer, u32 n) {
    FuncScope f(kFileNameVa);
    crt::strcpy(buffer, gstr(kTextGroup));
    wr8(buffer.addr() + 5, static_cast<u8>('0' + n / 10 % 10));
    wr8(buffer.addr() + 6, static_cast<u8>('0' + n % 10));
    wr8(buffer.addr() + 7, 0);
}

// The allocator returns the address and is handed the guest word for the selector, which
// low_memory_free needs later.
void low_memory_init() {
    FuncScope f(kLowInitVa);
    low_memory = ext::dos_mem_alloc(kLowMemorySize, low_memory_selector.address());
    if (!low_memory) fatal_error(gstr(kTextLowMemory));
    low_memory_allocated = 1;
}

void low_memory_free() {
    FuncScope f(kLowFreeVa);
    // The block is freed by its selector, not by its address. Without an earlier successful
    // low_memory_init the flag is 0 and nothing happens.
    if (low_memory_allocated) ext::dos_mem_free(low_memory_selector);
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kInitVa, group_files_init, Watcom);
MB_GUEST_ROUTINE(kHeadersLoadVa, group_headers_load, Watcom);
MB_GUEST_ROUTINE(kPatchLoadVa, patch_list_load, Watcom);
MB_GUEST_ROUTINE(kHashInitVa, master_hash_init, Watcom);
MB_GUEST_ROUTINE(kLookupVa, master_lookup, Watcom);
MB_GUEST_ROUTINE(kInsertVa, master_insert, Watcom);
MB_GUEST_ROUTINE(kFileNameVa, group_file_name, Watcom);
MB_GUEST_ROUTINE(kLowInitVa, low_memory_init, Watcom);
MB_GUEST_ROUTINE(kLowFreeVa, low_memory_free, Watcom);

}  // namespace sys
