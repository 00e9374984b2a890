// The guest's DOS file handles and current directory, as far as the run call sets them up.
#pragma once
#include "runtime/types.h"

constexpr int kDosHandles = 64;

// Handles 0-4 map to host descriptors 0-4, the rest are closed; the current directory is set.
void dos32_files_start(const char* start_dir);
// Closes every guest handle from 5 up that is still open.
void dos32_files_close_guest_handles();

// Host descriptor of a guest handle, -1 when closed.
int dos32_handle_fd(int handle);
// The current DOS directory (260 bytes, zero-terminated).
const char* dos32_current_dir();
