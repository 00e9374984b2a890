/*
 * Cuts a guest path into pieces as host strings, then writes the requested ones back to guest
 * memory.
 */
#include "game/crt/path_split.h"

#include "game/crt/crt_addresses.h"
#include "runtime/guest/routine.h"

namespace crt {

void splitpath(gstr path, gstr drive, gstr dir, gstr fname, gstr ext) {
    std::string p = to_host(path, 260);
    std::string d, folder, name, extension;
    if (p.size() >= 2 && p[1] == ':') {
        d = p.substr(0, 2);
        p = p.substr(2);
    }
    const std::size_t slash = p.find_last_of("\\/");
    if (slash != std::string::npos) {
        folder = p.substr(0, slash + 1);
        p = p.substr(slash + 1);
    }
    // Searched after the folder is cut off, so a dot in a folder name does not count:
    // C:\A.B\READ.ME gives C:, \A.B\, READ and .ME.
    const std::size_t dot = p.find_last_of('.');
    if (dot != std::string::npos) {
        extension = p.substr(dot);
        p = p.substr(0, dot);
    }
    name = p;
    if (drive) from_host(drive, d);
    if (dir) from_host(dir, folder);
    if (fname) from_host(fname, name);
    if (ext) from_host(ext, extension);
}

MB_GUEST_ROUTINE(routine_va(80), splitpath, mb::guest::Watcom);

}  // namespace crt
