/*
 * Wraps DOS calls that take a name by its guest address in edx. The search calls first point DOS
 * at the caller's record.
 */
#include "game/crt/dos_files.h"

#include "game/crt/crt_addresses.h"
#include "game/crt/dos_call.h"
#include "runtime/guest/routine.h"

namespace crt {
namespace {
// DOS writes matches to its current transfer area, a single setting, so it is set again before
// each search call.
bool set_record(GuestPtr<FindRecord> record) {
    DosRegs r;
    r.eax = 0x1A00;  // set the disk transfer area
    r.edx = record.addr();
    return dos(r);
}
}  // namespace

i32 remove(gstr name) {
    DosRegs r;
    r.eax = 0x4100;
    r.edx = name.addr();
    return dos(r) ? 0 : -1;
}

i32 mkdir(gstr name) {
    DosRegs r;
    r.eax = 0x3900;
    r.edx = name.addr();
    return dos(r) ? 0 : -1;
}

u32 dos_findfirst(gstr pattern, u32 attrib, GuestPtr<FindRecord> record) {
    set_record(record);
    DosRegs r;
    r.eax = 0x4E00;
    r.ecx = attrib & 0xFFFF;
    r.edx = pattern.addr();
    return dos(r) ? 0 : (r.eax & 0xFFFF);
}

u32 dos_findnext(GuestPtr<FindRecord> record) {
    set_record(record);
    // No pattern is passed: the record carries the search on, so it must be the one find-first
    // filled.
    DosRegs r;
    r.eax = 0x4F00;
    return dos(r) ? 0 : (r.eax & 0xFFFF);
}

using mb::guest::Watcom;
MB_GUEST_ROUTINE(routine_va(101), remove, Watcom);
MB_GUEST_ROUTINE(routine_va(102), mkdir, Watcom);
MB_GUEST_ROUTINE(routine_va(103), dos_findfirst, Watcom);
MB_GUEST_ROUTINE(routine_va(104), dos_findnext, Watcom);

}  // namespace crt
