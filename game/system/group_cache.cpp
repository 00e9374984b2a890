// Copies of groups on the hard disk: made from the CD on demand, verified against the group
// checksum, kept below the disk budget by deleting the least recently fetched copies.
#include <array>

#include "game/crt/dos_call.h"
#include "game/system/file_wrappers.h"
#include "game/system/group_files.h"
#include "game/system/guest_frame.h"
#include "game/system/message_box.h"
#include "game/system/neighbours.h"
#include "game/system/system_addresses.h"

namespace sys {
namespace {
using mb::guest::FuncScope;
using mb::guest::GuestPtr;

enum : u32 {
    kBudgetVa = routine_va(kGroupRoutines + 10),
    kFetchVa = routine_va(kGroupRoutines + 11),
    kFetchLevelVa = routine_va(kGroupRoutines + 12),
    kHeaderOpenVa = routine_va(kGroupRoutines + 13),
};

// Start value for the search of the smallest stamp. The comparison is strict, so a slot stamped
// with this value or above is not picked as victim.
constexpr u32 kNoStamp = 0x7FFFFFFF;

// Groups whose fetch is under way: a dependency that leads back to one of them is a cycle and
// is not followed again.
std::array<bool, kGroupCount> g_fetching{};

// Keeps the mark of group n set for the length of one fetch. The destructor clears it on every way
// out, so the group can be fetched again later. The index is not checked here: n has to be below
// kGroupCount.
class FetchGuard {
   public:
    explicit FetchGuard(u32 n) : n_(n) { g_fetching[n] = true; }
    ~FetchGuard() { g_fetching[n_] = false; }

   private:
    u32 n_;
};

// Puts no separator between the parts, so the folder text has to end with its own.
void path_join(u32 dst, u32 folder, u32 name) {
    crt::strcpy(gstr(dst), gstr(folder));
    crt::strcat(gstr(dst), gstr(name));
}

// Rewrites the whole disk copy after a failed check. Slot and disk total stay untouched, since the
// first attempt has already entered them and the size must not be counted twice.
void copy_from_cd(u32 cd_path, u32 disk_path, u32 header_size) {
    const u32 source = file_open_cd_retry(gstr(cd_path));
    file_seek(source, static_cast<i32>(header_size), 0);
    const u32 copy = file_open_write_retry(gstr(disk_path));
    ext::file_copy_remaining(copy, source);
    file_close(source);
    file_close(copy);
}

// Deletes least recently fetched copies until the new one fits the budget.
void make_room(u32 n) {
    GroupSlot* slot = group_slot(n).operator->();
    // Added in 64 bits so the sum cannot wrap. Reaching the budget exactly already counts as too
    // much: 30,000,000 on disk plus a new 2,000,000 makes one copy go.
    while (u64{disk_copy_total} + slot->data_size >= group_cache_budget()) {
        u32 best = kNoStamp, victim = kGroupCount;
        for (u32 i = 0; i < kGroupCount; ++i) {
            const GroupSlot* s = group_slot(i).operator->();
            if (s->state == kGroupOnDisk && s->stamp < best) best = s->stamp, victim = i;
        }
        // Either no copy is left to delete, or even the oldest one carries the current use
        // counter, so all of them were fetched at this count and none may go.
        if (victim == kGroupCount || best == use_counter) {
            GuestText text(
                "Minimum diskspace requirement exceeded.\nMirebrook requires more than %d "
                "bytes\nAt least %d bytes are required");
            fatal_error(text.str(), {kGroupCacheBudget, disk_copy_total + slot->data_size});
        }
        ext::file_cache_close_all();
        GuestFrame name(8), path(kPathSize);
        group_file_name(name.str(), victim);
        path_join(path.addr(), kDiskDataPath, name.addr());
        crt::DosRegs r;
        // DOS function 41h deletes the file whose path is at EDX.
        r.eax = 0x4100;
        r.edx = path.addr();
        crt::dos(r);
        GroupSlot* v = group_slot(victim).operator->();
        // Both updates are needed for the loop to end: the total falls, and the slot no longer
        // counts as a victim. The state also makes the next fetch of this group copy it again.
        disk_copy_total -= v->data_size;
        v->state = kGroupOnCd;
    }
}

}  // namespace

u32 group_cache_budget() {
    FuncScope f(kBudgetVa);
    return kGroupCacheBudget;
}

void group_cache_fetch(u32 n) {
    FuncScope f(kFetchVa);
    // FOPEN makes the same swap of 30 for 31, so the two conditions have to change together;
    // otherwise the copy fetched is not the one opened.
    if (n == 30 && current_level == 3 && level3_switch == 1) n = 31;
    // numbers outside the slot table name no group; a dependency cycle stops where it closes
    if (n >= kGroupCount || g_fetching[n]) return;
    FetchGuard guard(n);
    GuestFrame name(8), cd_path(kPathSize), disk_path(kPathSize);
    group_file_name(name.str(), n);
    path_join(cd_path.addr(), kCdDataPath, name.addr());
    path_join(disk_path.addr(), kDiskDataPath, name.addr());
    GroupSlot* slot = group_slot(n).operator->();
    // Without a CD state there is nothing to copy. The fresh stamp keeps an existing copy from
    // being the next victim.
    if (slot->state != kGroupOnCd) {
        slot->stamp = use_counter;
    } else {
        const u32 source = file_open_cd_retry(cd_path.str());
        // Skips the header, so the disk copy holds member data alone and the offsets kept in
        // memory are positions in it.
        file_seek(source, static_cast<i32>(slot->header_size), 0);
        // Room is made before the copy is opened for writing. A full install has no budget to
        // keep.
        if (!full_install) make_room(n);
        const u32 copy = file_open_write_retry(disk_path.str());
        ext::file_copy_remaining(copy, source);
        slot->stamp = use_counter;
        slot->state = kGroupOnDisk;
        disk_copy_total += slot->data_size;
        file_close(source);
        file_close(copy);
        // A result of 0 means the copy did not pass; it is written again up to twice, three
        // attempts in all, before the program gives up.
        if (!ext::file_list_copy(disk_path.str())) {
            copy_from_cd(cd_path.addr(), disk_path.addr(), slot->header_size);
            if (!ext::file_list_copy(disk_path.str())) {
                copy_from_cd(cd_path.addr(), disk_path.addr(), slot->header_size);
                GuestText text("ERROR:  Could not copy %s properly.");
                fatal_error(text.str(), {disk_path.addr()});
            }
        }
    }
    // dependencies: the head node and every entry but the end entry
    u32 node = slot->directory;
    for (u32 i = 0, count = slot->count; i < count && node; ++i) {
        // A name that starts with '@' stands for another group. In "@GROUP30" the digits begin at
        // position 6, giving 30. A negative number becomes a huge unsigned one and is refused by
        // the range test.
        if (rd8(node) == '@') group_cache_fetch(static_cast<u32>(group_number_at(node + 6)));
        node = GuestPtr<GroupDirEntry>(node)->link;
    }
}

// Group 24 is fetched along with the group numbered like the level. A negative level turns into a
// large unsigned number, which group_cache_fetch ignores.
void group_cache_fetch_level() {
    FuncScope f(kFetchLevelVa);
    group_cache_fetch(24);
    group_cache_fetch(static_cast<u32>(static_cast<i32>(current_level)));
}

// Opens the disk copy only and does not fetch it, so group_cache_fetch has to have run for the
// group. The stream goes to the guest word at `file_at`; the slot's address is returned.
u32 group_header_open(gstr name, u32 n, u32 file_at) {
    FuncScope f(kHeaderOpenVa);
    // The range is tested first, so the slot is not read for a number outside the table. States
    // above kGroupOnDisk are "on CD" and "missing".
    if (n >= kGroupCount || group_slot(n)->state > kGroupOnDisk) {
        GuestText text("Can't find GROUPFILE %d");
        fatal_error(text.str(), {n});
    }
    GuestFrame path(kPathSize);
    path_join(path.addr(), kDiskDataPath, name.addr());
    wr32(file_at, file_open_read_retry(path.str()));
    return group_slot(n).addr();
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(kBudgetVa, group_cache_budget, Watcom);
MB_GUEST_ROUTINE(kFetchVa, group_cache_fetch, Watcom);
MB_GUEST_ROUTINE(kFetchLevelVa, group_cache_fetch_level, Watcom);
MB_GUEST_ROUTINE(kHeaderOpenVa, group_header_open, Watcom);

}  // namespace sys
