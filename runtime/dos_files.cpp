#include "runtime/dos_files.h"

#include <unistd.h>

#include <cstring>

#include "runtime/snapshot.h"

namespace {
int handle_fd[kDosHandles];
char cur_dir[260];

const dos32::SnapshotBlock file_blocks[] = {
    {"dos.cur_dir", cur_dir, sizeof cur_dir},
};
const dos32::SnapshotRegistration file_reg{file_blocks};
}  // namespace

void dos32_files_start(const char* start_dir) {
    for (int h = 0; h < kDosHandles; ++h) handle_fd[h] = h < 5 ? h : -1;
    std::memset(cur_dir, 0, sizeof cur_dir);
    if (start_dir) std::strncpy(cur_dir, start_dir, sizeof cur_dir - 1);
}

void dos32_files_close_guest_handles() {
    for (int h = 5; h < kDosHandles; ++h) {
        if (handle_fd[h] >= 0) close(handle_fd[h]);
        handle_fd[h] = -1;
    }
}

int dos32_handle_fd(int handle) {
    return handle >= 0 && handle < kDosHandles ? handle_fd[handle] : -1;
}

const char* dos32_current_dir() { return cur_dir; }
