// The guest's DOS file services: the handle table (host descriptors and composed files), open,
// create, read, write, seek, close, delete, rename, attributes, folders, the current directory
// and the disk transfer area with find-first and find-next (INT 21h).
#pragma once
#include <string>

#include "runtime/dos_path.h"
#include "runtime/guest_call.h"

constexpr int kDosHandles = 64;
constexpr int kComposedFd = 0x7FFFFFFF;  // handle table mark of a composed file

// Handles 0-4 map to host descriptors 0-4, the rest are closed; the current directory and the
// disk transfer address are set.
void dos32_files_start(const char* start_dir);
// Closes every guest handle from 5 up that is still open (composed ones through their table).
void dos32_files_close_guest_handles();

// Host descriptor of a guest handle: -1 when closed, kComposedFd for a composed file.
int dos32_handle_fd(int handle);

// Binds a composed-file handle to the lowest free DOS handle from 5; -1 (and the composed
// handle closed) when none is free.
int alloc_virtual(void* handle, u64 size);
void close_handle(int h);

// Copies from into to without ever leaving to half written: the copy goes to a temporary file
// beside to that is renamed over it only when complete. 0 on success, -1 on failure (to is
// untouched then).
int copy_file(const char* from, const char* to);

// Notes a separately loaded code module that the guest has just read into memory.
void module_loaded(u32 address, u32 length);

// The INT 21h file functions; false when AH is not one of them.
bool dos32_int21_files(dos32_regs& r);
// Find-first, find-next and the disk transfer address (part of the above).
bool dos32_int21_find(dos32_regs& r);
void dos32_find_start();
u32 dos32_dta();

namespace dos {
// Asks the path-mapping hook about path; true (path replaced) when it redirects the access.
bool map_path(std::string& path, int op);
}  // namespace dos

// DOS wildcard match of composed-file names: "*.*" matches everything, "*" any run, "?" one
// character, everything else without regard to case; the whole name must be consumed.
bool virtual_pattern_matches(const char* pattern, const char* name);
