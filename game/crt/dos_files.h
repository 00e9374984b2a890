// File and folder services of the run-time library that work on names: removal, folder
// creation and the DOS wildcard search.
#pragma once
#include "game/crt/strings.h"

namespace crt {

#pragma pack(push, 1)
// The DOS find record that find-first fills and find-next continues.
struct FindRecord {
    u8 reserved[21];
    u8 attrib;
    u16 wr_time;
    u16 wr_date;
    u32 size;
    char name[13];
};
#pragma pack(pop)
MB_RECORD_SIZE(FindRecord, 43);
MB_FIELD_AT(FindRecord, attrib, 21);
MB_FIELD_AT(FindRecord, size, 26);
MB_FIELD_AT(FindRecord, name, 30);

// 0 when the file was removed, -1 otherwise.
i32 remove(gstr name);
// 0 when the folder was created, -1 otherwise.
i32 mkdir(gstr name);
// 0 when a match was found and written into the record, otherwise the DOS error code.
u32 dos_findfirst(gstr pattern, u32 attrib, GuestPtr<FindRecord> record);
u32 dos_findnext(GuestPtr<FindRecord> record);

}  // namespace crt
