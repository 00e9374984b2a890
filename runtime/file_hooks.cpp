/*
 * Holds the two host hooks, null until set, and lets the path mapping replace a path, copying its
 * answer before the local buffer goes away.
 */
#include "runtime/file_hooks.h"

#include "runtime/dos_files.h"
#include "runtime/dos_path.h"

const char* (*dos32_map_path)(const char*, int, char*, std::size_t) = nullptr;
const dos32_virtual_table* dos32_virtual = nullptr;

namespace dos {
bool map_path(std::string& path, int op) {
    if (!dos32_map_path) return false;
    char out[kHostPathSize];
    out[0] = 0;
    const char* mapped = dos32_map_path(path.c_str(), op, out, sizeof out);
    if (!mapped) return false;
    path = mapped;
    return true;
}
}  // namespace dos
