// The two process-wide hooks through which the host changes what the guest's DOS file calls see:
// a path mapping that redirects single files by kind of access, and a table of composed files
// that exist only in memory. Both are null when absent and are consulted on the game thread.
#pragma once
#include <cstddef>

#include "runtime/types.h"

// Kind of access the path mapping is asked about; the values are those of the host's path
// mapping (mb::PathOp).
enum : int {
    kPathRead = 0,           // open read-only, get attributes
    kPathModify = 1,         // open an existing file for writing or updating
    kPathCreate = 2,         // create, create new, the new name of a rename
    kPathMakeDirectory = 3,  // create a folder
    kPathDelete = 4,         // delete a file
    kPathFind = 5,           // find-first pattern
    kPathRenameSource = 6,   // the old name of a rename
};

// Returns null to leave the access where it is, or the host path to use instead (written into
// out, which holds out_size bytes). The answer is used unchanged.
extern const char* (*dos32_map_path)(const char* host_path, int op, char* out,
                                     std::size_t out_size);

// The composed-file table: five operations over host paths.
struct dos32_virtual_table {
    // A handle and the size of the composed file at path, or null when there is none.
    void* (*open)(const char* path, u64* size);
    // Bytes copied from offset (0 at or after the end), negative on failure.
    i64 (*read)(void* handle, u64 offset, void* dst, u32 count);
    void (*close)(void* handle);
    // True and the size when path is a composed file.
    bool (*size)(const char* path, u64* size);
    // True and the n-th composed file directly inside folder (which ends in a separator): its
    // name (at most 12 characters and a zero) and size; false when there is no n-th.
    bool (*list)(const char* folder, u64 n, char name[13], u64* size);
};
extern const dos32_virtual_table* dos32_virtual;
