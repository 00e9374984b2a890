// Open members of the group-file layer: a name resolves to a patch file or to a member of its
// group's disk copy, and every stream call works relative to the member's start and end.
#include "game/system/file_wrappers.h"
#include "game/system/group_files.h"
#include "game/system/guest_frame.h"
#include "game/system/heap_trace.h"
#include "game/system/message_box.h"
#include "game/system/system_addresses.h"
#include "runtime/guest/routine.h"

namespace sys {
namespace {
using mb::guest::FuncScope;
using mb::guest::GuestPtr;

constexpr u32 kFopenVa = 0x41BBF0;
enum : u32 {
    kFreadVa = routine_va(kGroupRoutines + 20),
    kFseekVa = routine_va(kGroupRoutines + 21),
    kLengthVa = routine_va(kGroupRoutines + 22),
    kRewindVa = routine_va(kGroupRoutines + 23),
    kFeofVa = routine_va(kGroupRoutines + 24),
    kFgetcVa = routine_va(kGroupRoutines + 25),
    kFgetsVa = routine_va(kGroupRoutines + 26),
    kFcloseVa = routine_va(kGroupRoutines + 27),
    kRecordAllocVa = routine_va(kGroupRoutines + 28),
};

// 8 characters of base, 4 of extension with its dot, and the terminator.
constexpr u32 kLookupSize = 13;

GroupFileHandle* record(u32 at) {
    return GuestPtr<GroupFileHandle>(at).operator->();
}
// A fixed record of which only `next` is used. It lets unlink treat the first open record like the
// others.
GroupFileHandle* head() {
    return record(kOpenListHead);
}

bool is_separator(u8 c) {
    return c == '\\' || c == '/' || c == ':';
}

// The last path component, its base cut to 8 characters and its extension (from the last dot)
// to 4 with the dot, upper-cased.
void lookup_name(u32 dst, u32 name) {
    u32 start = name;
    for (u32 at = name; rd8(at); ++at)
        if (is_separator(rd8(at))) start = at + 1;
    // Searched from the last component on, so a dot in a folder name does not count. 0 means no
    // extension.
    u32 dot = 0;
    for (u32 at = start; rd8(at); ++at)
        if (rd8(at) == '.') dot = at;
    u32 n = 0;
    // "maps/longfilename.data" gives "longfile" here and ".dat" below, which ends as
    // "LONGFILE.DAT": 12 characters and a terminator, the full 13 bytes.
    for (u32 at = start; rd8(at) && (!dot || at < dot) && at - start < 8; ++at)
        wr8(dst + n++, rd8(at));
    if (dot)
        for (u32 at = dot; rd8(at) && at - dot < 4; ++at) wr8(dst + n++, rd8(at));
    wr8(dst + n, 0);
    // The name is compared with strcmp, which tells case apart. Only a to z change; other bytes
    // stay as they are.
    for (u32 i = 0; i < n; ++i)
        if (rd8(dst + i) >= 'a' && rd8(dst + i) <= 'z') wr8(dst + i, rd8(dst + i) - 32);
}

// The open record of a handle; a handle no record holds ends the program.
u32 find_record(u32 handle, const char* message) {
    for (u32 r = head()->next; r; r = record(r)->next)
        if (record(r)->handle == handle) return r;
    fatal_error_text_at(message);
}

void link_front(u32 rec) {
    record(rec)->next = head()->next;
    head()->next = rec;
}

// Walks from the fixed head to the record before `rec`. A record that is not in the list leaves it
// unchanged.
void unlink(u32 rec) {
    u32 prev = kOpenListHead;
    while (record(prev)->next && record(prev)->next != rec) prev = record(prev)->next;
    if (record(prev)->next == rec) record(prev)->next = record(rec)->next;
}

// Counted from the start of the underlying file, as are a record's start and end, so the three
// compare directly.
i32 position(u32 handle) {
    return file_tell(handle);
}

}  // namespace

// Each 32-byte pool slot is a 16-bit in-use flag followed by the 30-byte record, and the address
// returned is that of the record. Slot 3 lies at 0x60A1BC + 96 = 0x60A21C, its record at 0x60A21E.
// The record keeps its old contents; FOPEN fills the fields in use.
u32 open_record_alloc() {
    FuncScope f(kRecordAllocVa);
    for (u32 i = 0; i < kOpenPoolSlots; ++i) {
        const u32 slot = kOpenPool + kOpenPoolSlotSize * i;
        if (rd16(slot) == 0) {
            wr16(slot, 1);
            return slot + 2;
        }
    }
    fatal_error_text_at("Too many open files.");
}

// Looks in the patch list first, then in a group's disk copy; the mode is ignored. The result is
// the library's stream handle, by which the other calls find the record again.
u32 FOPEN(gstr name, gstr) {
    FuncScope f(kFopenVa);
    GuestFrame lookup(kLookupSize);
    lookup_name(lookup.addr(), name.addr());
    // Only the low byte is kept, because patch and directory entries store one byte. It spares
    // most string compares; strcmp still decides.
    const u8 hash = static_cast<u8>(name_hash(lookup.str()));
    u32 rec = 0;
    u32 stream = 0;
    for (u32 e = GuestPtr<PatchFileEntry>(kPatchRoot)->link; e;
         e = GuestPtr<PatchFileEntry>(e)->link) {
        if (GuestPtr<PatchFileEntry>(e)->hash != hash) continue;
        if (crt::strcmp(gstr(e), lookup.str()) != 0) continue;
        GuestText tag("POPEN_FILE");
        // Patch records come from the heap and take no pool slot, so the limit of 10 applies to
        // group members alone. FCLOSE has to tell the two kinds apart.
        rec = mem_alloc(sizeof(GroupFileHandle), tag.str());
        GuestFrame path(kPathSize);
        crt::strcpy(path.str(), gstr(kPatchPath));
        crt::strcat(path.str(), lookup.str());
        stream = file_open_read_retry(path.str());
        record(rec)->handle = stream;
        // A patch file is one member that fills its file: it starts at 0 and ends at its size.
        record(rec)->start = 0;
        record(rec)->end = static_cast<i32>(GuestPtr<PatchFileEntry>(e)->size);
        break;
    }
    if (!rec) {
        const u32 master = master_lookup(lookup.str());
        // A name without a master record gives 0, which is below 24 and so leads to the current
        // level's group.
        i32 group = master ? GuestPtr<MasterRecord>(master)->group : 0;
        // Numbers below 24 all give way to the level's own group: a master record with group 5
        // opens from group 7 while level 7 runs. The same name can thus exist in several level
        // groups.
        if (group < 24)
            group = current_level;
        else if (group == 30 && current_level == 3 && level3_switch == 1)
            group = 31;
        if (group == 0) fatal_error_text_at("FOPEN failure %s not GROUPED", {lookup.addr()});
        GuestFrame group_name(8), stream_at(4);
        // a group number outside the slot table has no copy: group_header_open refuses it
        group_file_name(group_name.str(), static_cast<u32>(group) % kGroupCount);
        const u32 slot =
            group_header_open(group_name.str(), static_cast<u32>(group), stream_at.addr());
        stream = rd32(stream_at.addr());
        // the end entry only marks where the last member ends: no member is opened under its name
        u32 member = 0;
        // Starts behind the nameless head node. A member found here always has a successor, and
        // the end position below relies on that.
        for (u32 node = GuestPtr<GroupDirEntry>(GuestPtr<GroupSlot>(slot)->directory)->link;
             node && GuestPtr<GroupDirEntry>(node)->link;
             node = GuestPtr<GroupDirEntry>(node)->link) {
            if (GuestPtr<GroupDirEntry>(node)->hash == hash &&
                crt::strcmp(gstr(node), lookup.str()) == 0) {
                member = node;
                break;
            }
        }
        if (!member)
            fatal_error_text_at("File %s not in GROUPFILE %s.", {lookup.addr(), group_name.addr()});
        rec = open_record_alloc();
        record(rec)->handle = stream;
        // Offsets already count from the first data byte, so they serve as positions in the
        // headerless disk copy. A member at 500 whose successor lies at 1200 gets start 500 and
        // end 1200, a length of 700.
        record(rec)->start = static_cast<i32>(GuestPtr<GroupDirEntry>(member)->offset);
        const u32 next = GuestPtr<GroupDirEntry>(member)->link;
        record(rec)->end = static_cast<i32>(GuestPtr<GroupDirEntry>(next)->offset);
    }
    link_front(rec);
    // The copy was opened at the start of the group's data; the caller expects to read from the
    // start of the member.
    file_seek(stream, record(rec)->start, 0);
    return stream;
}

i32 FILELENGTH(u32 handle) {
    FuncScope f(kLengthVa);
    const u32 r = find_record(handle, "Error in FILELENGTH calculation");
    return record(r)->end - record(r)->start;
}

i32 REWIND(u32 handle) {
    FuncScope f(kRewindVa);
    const u32 r = find_record(handle, "Error in REWIND calculation");
    return file_seek(handle, record(r)->start, 0);
}

i32 FEOF(u32 handle) {
    FuncScope f(kFeofVa);
    const u32 r = find_record(handle, "Error in FEOF calculation");
    // Judged by position, so it is true as soon as the last byte has been read; C's feof needs a
    // failed read first.
    return position(handle) >= record(r)->end ? 1 : 0;
}

i32 FGETC(u32 handle) {
    FuncScope f(kFgetcVa);
    const u32 r = find_record(handle, "Error in FGETC calculation");
    // The next member follows directly in the same file, so the library would not report an end
    // here.
    if (position(handle) >= record(r)->end) return -1;
    return file_getc(handle);
}

gstr FGETS(gstr buffer, i32 size, u32 handle) {
    FuncScope f(kFgetsVa);
    const u32 r = find_record(handle, "Error in FGETS calculation");
    // At the member's end the answer is a null string and the buffer stays as it was.
    if (position(handle) >= record(r)->end) return gstr();
    file_gets(buffer, size, handle);
    return buffer;
}

u32 FREAD(u32 buffer, u32 size, u32 count, u32 handle) {
    FuncScope f(kFreadVa);
    const u32 r = find_record(handle, "Error in FREAD calculation");
    // 0 items at the member's end, the same answer as fread gives at the end of a file.
    if (position(handle) >= record(r)->end) return 0;
    return file_read(buffer, size, count, handle);
}

i32 FSEEK(u32 handle, i32 offset, i32 whence) {
    FuncScope f(kFseekVa);
    const u32 r = find_record(handle, "Error in FSEEK calculation");
    // Offsets from the start or the end become positions in the whole file. With a member at 500
    // to 1200, offset 20 from the start seeks to 520 and -10 from the end to 1190. A move from the
    // current position needs no change.
    if (whence == 0) return file_seek(handle, record(r)->start + offset, 0);
    if (whence == 1) return file_seek(handle, offset, 1);
    // Any whence other than 0 and 1 counts from the member's end.
    return file_seek(handle, record(r)->end + offset, 0);
}

i32 FCLOSE(u32 handle) {
    FuncScope f(kFcloseVa);
    const u32 r = find_record(handle, "Error in FCLOSE calculation");
    bool pooled = false;
    for (u32 i = 0; i < kOpenPoolSlots; ++i) {
        const u32 slot = kOpenPool + kOpenPoolSlotSize * i;
        // A record belongs to the pool exactly when it lies 2 bytes into a slot in use. Clearing
        // the flag gives the slot back.
        if (rd16(slot) && slot + 2 == r) {
            wr16(slot, 0);
            pooled = true;
            break;
        }
    }
    // Has to come before mem_free, because unlink still reads the record's `next`.
    unlink(r);
    if (!pooled) mem_free(r);
    return file_close(handle);
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kFopenVa, FOPEN, Watcom);
MB_GUEST_ROUTINE(kFreadVa, FREAD, Watcom);
MB_GUEST_ROUTINE(kFseekVa, FSEEK, Watcom);
MB_GUEST_ROUTINE(kLengthVa, FILELENGTH, Watcom);
MB_GUEST_ROUTINE(kRewindVa, REWIND, Watcom);
MB_GUEST_ROUTINE(kFeofVa, FEOF, Watcom);
MB_GUEST_ROUTINE(kFgetcVa, FGETC, Watcom);
MB_GUEST_ROUTINE(kFgetsVa, FGETS, Watcom);
MB_GUEST_ROUTINE(kFcloseVa, FCLOSE, Watcom);
MB_GUEST_ROUTINE(kRecordAllocVa, open_record_alloc, Watcom);

}  // namespace sys
