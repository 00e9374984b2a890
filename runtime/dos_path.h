// DOS paths as host paths: drive letters, the current directory, backslashes and a
// case-insensitive match of every component that does not exist with the guest's spelling.
// Drive D: is the CD folder (when there is one), every other drive and no drive the game folder.
#pragma once
#include <cstddef>
#include <string>

#include "runtime/types.h"

constexpr std::size_t kHostPathSize = 600;
constexpr std::size_t kDosPathMax = 259;
constexpr std::size_t kCwdSize = 260;

// Translates a DOS path into a host path of at most out_size - 1 bytes. Returns false (and
// leaves out empty) when "." and ".." components would climb above the root of the drive: the
// guest never reaches outside the game folder or the CD folder.
bool host_path(const char* dos_path, char* out, std::size_t out_size);
bool dos32_host_path(const char* dos_path, char* out, std::size_t out_size);

// Corrects, in place, the case of the components of a host path that do not exist as spelled.
void fix_case(char* path);

// True when the DOS path names drive D: ("D:" or "d:" in front).
bool dos_path_on_cd(const char* dos_path);

namespace dos {
// Resolves "." and ".." components of a path below a root (separators '\' or '/'). A path
// without such components is left exactly as it is; otherwise it is rebuilt with single
// backslashes. Returns false when ".." would climb above the root.
bool resolve_dots(std::string& path);
}  // namespace dos

// The current DOS directory: a leading backslash, no trailing one (the root is "\").
const char* dos32_current_dir();
void dos32_set_current_dir(const char* dir);
// The change-directory rule of DOS: a drive prefix is dropped, an absolute path replaces the
// directory, a relative one is appended. Returns false, changing nothing, when the result would
// climb above the root.
bool dos32_change_dir(const char* path);
