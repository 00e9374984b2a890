/*
 * Implements the file functions of INT 21h on host files. dos32_int21_files picks a handler by AH;
 * the handler takes its arguments from the guest registers, turns DOS names into host paths, and
 * reports through the carry flag and AX. Open files live in parallel arrays indexed by DOS handle,
 * backed either by a host descriptor or by a file that the dos32_virtual hooks supply.
 * dos32_files_start must run first, because a zeroed table would make the handles look open.
 * Functions not listed here go on to dos32_int21_find.
 */
#include "runtime/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "runtime/dispatch.h"
#include "runtime/dos_regs.h"
#include "runtime/file_hooks.h"
#include "runtime/run.h"

namespace {
// A host descriptor, -1 for a free slot, or kComposedFd for a hook-supplied file. The three arrays
// below matter only in the last case.
int fh[kDosHandles];
void* vfile[kDosHandles];
u64 vpos[kDosHandles];
u64 vsize[kDosHandles];

using namespace dos;

bool handle_open(u32 h) {
    // The range test comes first so that a guest's handle value cannot index past the table.
    return h < kDosHandles && fh[h] != -1;
}
bool is_composed(u32 h) {
    return fh[h] == kComposedFd;
}

int lowest_free_handle() {
    // Handles 0 to 4 are the DOS standard devices and are not given out.
    for (int h = 5; h < kDosHandles; ++h)
        if (fh[h] == -1) return h;
    return -1;
}

// The DOS path at a guest address as a host path; false when it climbs out of its root.
bool translate(u32 address, std::string& host) {
    const std::string dos_name = guest_text(address, kDosPathMax);
    char out[kHostPathSize];
    if (!host_path(dos_name.c_str(), out, sizeof out)) return false;
    host = out;
    return true;
}

u32 open_error() {
    // Depends on errno, so it must be called before any other library call can change it.
    return errno == ENOENT || errno == ENOTDIR ? kErrFileNotFound : kErrAccessDenied;
}

void trace_open(const char* kind, const std::string& path, int result) {
    if (tracing()) std::fprintf(stderr, "dos32: open %s%s -> %d\n", path.c_str(), kind, result);
}

// AH=3Ch create, 3Dh open, 5Bh create new.
void dos_open(dos32_regs& r, u32 ah) {
    const u32 name_at = ds_addr(r, r.edx);
    const std::string dos_name = guest_text(name_at, kDosPathMax);
    const u32 access = r.eax & 3;
    const bool read_only = ah == 0x3D && access == 0;
    // Creating, or opening with any access but read, is refused on the CD before the path is even
    // translated.
    if (!read_only && dos_path_on_cd(dos_name.c_str())) return fail(r, kErrAccessDenied);
    std::string path;
    if (!translate(name_at, path)) return fail(r, kErrPathNotFound);
    int flags = O_RDONLY;
    int op = kPathRead;
    if (ah == 0x3D) {
        if (access == 1) flags = O_WRONLY, op = kPathModify;
        // Access value 3 is treated like 2, as read and write.
        if (access >= 2) flags = O_RDWR, op = kPathModify;
    } else if (ah == 0x3C) {
        flags = O_RDWR | O_CREAT | O_TRUNC, op = kPathCreate;
    } else {
        // O_EXCL makes an existing file an error, which open_error reports as access denied.
        flags = O_RDWR | O_CREAT | O_EXCL, op = kPathCreate;
    }
    // A path that was mapped skips the overlay lookup further down.
    const bool mapped = map_path(path, op);
    if (read_only && dos32_virtual && dos32_virtual->open) {
        u64 size = 0;
        // The hooks get the first try at read-only opens; null means the file is looked for on
        // disk instead.
        if (void* vh = dos32_virtual->open(path.c_str(), &size)) {
            const int h = alloc_virtual(vh, size);
            trace_open(" (host)", path, h);
            // alloc_virtual has already closed the hook's file when it returns -1.
            if (h < 0) return fail(r, kErrTooManyFiles);
            set16(r.eax, static_cast<u32>(h));
            return clear_carry(r);
        }
    }
    int fd = -1;
    const Dos32Config* cfg = dos32_config();
    if (read_only && !mapped && cfg && cfg->alt_root && cfg->game_root) {
        // The overlay stands for the game folder only: a path below another root has no
        // counterpart there.
        const std::size_t root_len = std::strlen(cfg->game_root);
        if (path.compare(0, root_len, cfg->game_root) == 0) {
            // The part after game_root is kept: with roots /game and /over, /game/A.DAT is first
            // tried as /over/A.DAT.
            std::string second = std::string(cfg->alt_root) + path.substr(root_len);
            // Cut so that the text and its terminating zero fit into buf.
            if (second.size() >= kHostPathSize) second.resize(kHostPathSize - 1);
            char buf[kHostPathSize];
            std::memcpy(buf, second.c_str(), second.size() + 1);
            fix_case(buf);
            fd = open(buf, O_RDONLY | O_CLOEXEC);
            if (fd >= 0) trace_open(" (overlay)", buf, fd);
        }
    }
    // Reached without a descriptor when no overlay applies or it lacks the file; the ordinary path
    // is then opened.
    if (fd < 0) {
        fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
        // Saved before tracing, because the print may change errno.
        const u32 err = fd < 0 ? open_error() : 0;
        trace_open("", path, fd);
        if (fd < 0) return fail(r, err);
    } else {
        trace_open("", path, fd);
    }
    const int h = lowest_free_handle();
    if (h < 0) {
        // No DOS handle refers to the descriptor yet, so it would leak if left open.
        close(fd);
        return fail(r, kErrTooManyFiles);
    }
    fh[h] = fd;
    set16(r.eax, static_cast<u32>(h));
    clear_carry(r);
}

void dos_close(dos32_regs& r) {
    const u32 h = lo16(r.ebx);
    // Standard handles stay open, and closing an unused handle still counts as success.
    if (h >= 5 && handle_open(h)) close_handle(static_cast<int>(h));
    clear_carry(r);
}

void dos_read(dos32_regs& r) {
    const u32 h = lo16(r.ebx);
    // Standard handles read as being at end of file: zero bytes and no error.
    if (h < 5) {
        set16(r.eax, 0);
        return clear_carry(r);
    }
    if (!handle_open(h)) return fail(r, kErrInvalidHandle);
    const u32 dst = ds_addr(r, r.edx);
    const u32 count = count_of(r);
    i64 n = 0;
    if (is_composed(h)) {
        // A seek may have gone past the end; such a read returns zero bytes without calling the
        // hook.
        if (vpos[h] < vsize[h]) {
            if (!dos32_virtual || !dos32_virtual->read) return fail(r, kErrAccessDenied);
            n = dos32_virtual->read(vfile[h], vpos[h], dos32_mem(dst), count);
            if (n < 0) return fail(r, kErrAccessDenied);
            vpos[h] += static_cast<u64>(n);
        }
    } else {
        n = read(fh[h], dos32_mem(dst), count);
        if (n < 0) return fail(r, kErrAccessDenied);
    }
    const Dos32Config* cfg = dos32_config();
    // Code modules are recognised from what a read delivers, so a module must arrive in a single
    // read of exactly its size.
    if (cfg && cfg->module_count > 0) module_loaded(dst, static_cast<u32>(n));
    return_count(r, static_cast<u32>(n));
    clear_carry(r);
}

void dos_write(dos32_regs& r) {
    const u32 h = lo16(r.ebx);
    const u32 src = ds_addr(r, r.edx);
    const u32 count = count_of(r);
    // Standard output and error go to the host's streams, flushed at once so that the text appears
    // without delay.
    if (h == 1 || h == 2) {
        std::FILE* out = h == 1 ? stdout : stderr;
        std::fwrite(dos32_mem(src), 1, count, out);
        std::fflush(out);
        r.eax = count;
        return clear_carry(r);
    }
    // Output to these two devices is dropped but reported as fully written.
    if (h == 3 || h == 4) {
        r.eax = count;
        return clear_carry(r);
    }
    if (!handle_open(h)) return fail(r, kErrInvalidHandle);
    if (is_composed(h)) return fail(r, kErrAccessDenied);
    // In DOS a write of zero bytes sets the file's length to the current position, which can
    // shorten or extend it.
    if (count == 0) {
        const off_t at = lseek(fh[h], 0, SEEK_CUR);
        if (at < 0 || ftruncate(fh[h], at) != 0) return fail(r, kErrAccessDenied);
        return_count(r, 0);
        return clear_carry(r);
    }
    const ssize_t n = write(fh[h], dos32_mem(src), count);
    if (n < 0) return fail(r, kErrAccessDenied);
    return_count(r, static_cast<u32>(n));
    clear_carry(r);
}

void set_position(dos32_regs& r, u64 pos) {
    // The position is returned in DX:AX: 12345h gives DX 1 and AX 2345h.
    set16(r.eax, static_cast<u32>(pos));
    set16(r.edx, static_cast<u32>(pos >> 16));
    clear_carry(r);
}

void dos_seek(dos32_regs& r) {
    const u32 h = lo16(r.ebx);
    if (!handle_open(h)) return fail(r, kErrInvalidHandle);
    if (h < 5) return set_position(r, 0);
    const u32 method = lo8(r.eax);
    // CX:DX is one signed 32-bit value: FFFF:FFFC is -4, which with method 2 lands four bytes
    // before the end.
    const i64 offset = static_cast<i32>((lo16(r.ecx) << 16) | lo16(r.edx));
    if (is_composed(h)) {
        if (method > 2) return fail(r, kErrSeek);
        const i64 base = method == 0 ? 0 : static_cast<i64>(method == 1 ? vpos[h] : vsize[h]);
        const i64 pos = base + offset;
        // Positions past the end are allowed, but negative ones and those from 2 GB up are
        // refused, leaving vpos unchanged.
        if (pos < 0 || pos >= (i64{1} << 31)) return fail(r, kErrSeek);
        vpos[h] = static_cast<u64>(pos);
        return set_position(r, vpos[h]);
    }
    const int whence = method == 0   ? SEEK_SET
                       : method == 1 ? SEEK_CUR
                       : method == 2 ? SEEK_END
                                     : -1;
    if (whence < 0) return fail(r, kErrSeek);
    const off_t pos = lseek(fh[h], offset, whence);
    if (pos < 0) return fail(r, kErrSeek);
    set_position(r, static_cast<u64>(pos));
}

void dos_delete(dos32_regs& r) {
    const u32 at = ds_addr(r, r.edx);
    if (dos_path_on_cd(guest_text(at, kDosPathMax).c_str())) return fail(r, kErrAccessDenied);
    std::string path;
    if (!translate(at, path)) return fail(r, kErrPathNotFound);
    map_path(path, kPathDelete);
    if (unlink(path.c_str()) != 0) return fail(r, kErrFileNotFound);
    clear_carry(r);
}

void dos_rename(dos32_regs& r) {
    const u32 old_at = ds_addr(r, r.edx);
    const u32 new_at = es_addr(r, r.edi);
    if (dos_path_on_cd(guest_text(old_at, kDosPathMax).c_str()) ||
        dos_path_on_cd(guest_text(new_at, kDosPathMax).c_str()))
        return fail(r, kErrAccessDenied);
    std::string from, to;
    if (!translate(old_at, from) || !translate(new_at, to)) return fail(r, kErrPathNotFound);
    map_path(from, kPathRenameSource);
    map_path(to, kPathCreate);
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        // A plain rename fails between file systems, so the file is copied and the source then
        // deleted. The source is removed only after a complete copy.
        if (copy_file(from.c_str(), to.c_str()) != 0 || unlink(from.c_str()) != 0)
            return fail(r, kErrAccessDenied);
    }
    clear_carry(r);
}

void dos_attributes(dos32_regs& r) {
    const u32 at = ds_addr(r, r.edx);
    // Changing attributes is accepted without effect, except on the CD, where it is refused.
    if (lo8(r.eax) != 0) {
        if (dos_path_on_cd(guest_text(at, kDosPathMax).c_str())) return fail(r, kErrAccessDenied);
        return clear_carry(r);
    }
    std::string path;
    if (!translate(at, path)) return fail(r, kErrPathNotFound);
    map_path(path, kPathRead);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return fail(r, kErrFileNotFound);
    // The DOS attribute bits for a directory and for an ordinary file with its archive bit set.
    set16(r.ecx, S_ISDIR(st.st_mode) ? 0x10 : 0x20);
    clear_carry(r);
}

void dos_mkdir(dos32_regs& r) {
    const u32 at = ds_addr(r, r.edx);
    if (dos_path_on_cd(guest_text(at, kDosPathMax).c_str())) return fail(r, kErrAccessDenied);
    std::string path;
    if (!translate(at, path)) return fail(r, kErrPathNotFound);
    map_path(path, kPathMakeDirectory);
    if (mkdir(path.c_str(), 0777) != 0) return fail(r, kErrPathNotFound);
    clear_carry(r);
}

void dos_chdir(dos32_regs& r) {
    const std::string path = guest_text(ds_addr(r, r.edx), kDosPathMax);
    if (!dos32_change_dir(path.c_str())) return fail(r, kErrPathNotFound);
    clear_carry(r);
}

void dos_getcwd(dos32_regs& r) {
    const u32 dst = ds_addr(r, r.esi);
    // DOS returns the directory without its leading backslash. At most 63 characters and a zero
    // are written, which fits the guest's 64-byte buffer.
    const char* dir = dos32_current_dir() + 1;
    const std::size_t n = strnlen(dir, 63);
    std::memcpy(dos32_mem(dst), dir, n);
    wr8(dst + static_cast<u32>(n), 0);
    clear_carry(r);
}

void dos_ioctl(dos32_regs& r) {
    const u32 al = lo8(r.eax);
    // Function 0 tells devices from files by bit 7, which is set for the five standard handles.
    // Function 8 answers 1, a fixed disk.
    if (al == 0)
        set16(r.edx, lo16(r.ebx) < 5 ? 0x80D3 : 0x0002);
    else if (al == 8)
        set16(r.eax, 1);
    else
        once("int 21h 44h", al, 0);
    clear_carry(r);
}

void dos_file_time(dos32_regs& r) {
    if (!handle_open(lo16(r.ebx))) return fail(r, kErrInvalidHandle);
    // Reading gives the same fixed stamp for any open file; other subfunctions succeed without
    // changing anything.
    if (lo8(r.eax) == 0) {
        set16(r.ecx, 0);
        set16(r.edx, 0x1C21);
    }
    clear_carry(r);
}

void dos_free_space(dos32_regs& r) {
    // 64 sectors of 512 bytes make a 32 KB cluster, so 7FFFh free clusters are just under 1 GB.
    // This call signals errors through AX rather than carry, so the flag is left alone.
    set16(r.eax, 64);
    set16(r.ebx, 0x7FFF);
    set16(r.ecx, 512);
    set16(r.edx, 0xFFFF);
}
}  // namespace

// Overwrites the table without closing anything, so after an earlier run
// dos32_files_close_guest_handles has to come first.
void dos32_files_start(const char* start_dir) {
    for (int h = 0; h < kDosHandles; ++h) {
        // The five standard handles count as open from the start, with their own numbers as
        // descriptors.
        fh[h] = h < 5 ? h : -1;
        vfile[h] = nullptr;
        vpos[h] = vsize[h] = 0;
    }
    dos32_set_current_dir(start_dir);
    dos32_find_start();
}

void dos32_files_close_guest_handles() {
    for (int h = 5; h < kDosHandles; ++h)
        if (fh[h] != -1) close_handle(h);
}

int dos32_handle_fd(int handle) {
    // For a hook-supplied file the result is kComposedFd, not a descriptor the host can use.
    return handle >= 0 && handle < kDosHandles ? fh[handle] : -1;
}

// Takes over the hook's file: with no free handle it is closed here, so the caller must not close
// it again.
int alloc_virtual(void* handle, u64 size) {
    const int h = lowest_free_handle();
    if (h < 0) {
        if (dos32_virtual && dos32_virtual->close) dos32_virtual->close(handle);
        return -1;
    }
    fh[h] = kComposedFd;
    vfile[h] = handle;
    vpos[h] = 0;
    vsize[h] = size;
    return h;
}

// The caller must pass a handle within the table. Setting -1 at the end frees the slot for
// lowest_free_handle.
void close_handle(int h) {
    if (fh[h] == kComposedFd) {
        if (dos32_virtual && dos32_virtual->close) dos32_virtual->close(vfile[h]);
        vfile[h] = nullptr;
    } else if (fh[h] >= 0) {
        close(fh[h]);
    }
    fh[h] = -1;
}

int copy_file(const char* from, const char* to) {
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;
    // The copy is built under a temporary name and renamed when complete, so a failure midway
    // leaves an existing target as it was.
    const std::string tmp = std::string(to) + ".tmp";
    const int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        close(in);
        return -1;
    }
    bool ok = true;
    char buf[8192];
    for (;;) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n == 0) break;
        // A short write, as on a full disk, counts as failure.
        if (n < 0 || write(out, buf, static_cast<std::size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    close(in);
    // Some write errors only show up on closing, so this result decides as well.
    if (close(out) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), to) != 0) ok = false;
    if (!ok) {
        unlink(tmp.c_str());
        return -1;
    }
    return 0;
}

void module_loaded(u32 address, u32 length) {
    const Dos32Config* cfg = dos32_config();
    if (!cfg || !cfg->modules) return;
    const int n = cfg->module_count < 16 ? cfg->module_count : 16;
    for (int i = 0; i < n; ++i) {
        const dos32_module& m = cfg->modules[i];
        // The length is compared first, so memcmp stays within the module's bytes.
        if (m.size != length || !m.bytes || std::memcmp(dos32_mem(address), m.bytes, length) != 0)
            continue;
        // recomp_lookup_manual uses this address to map targets back to the link address. Loading
        // the module again elsewhere replaces it.
        mod_load[i] = address;
        if (tracing()) std::fprintf(stderr, "dos32: module %d loaded at %08X\n", i, address);
    }
}

// True means the call was handled, even when it ended in a DOS error; that error is in the
// registers.
bool dos32_int21_files(dos32_regs& r) {
    switch (hi8(r.eax)) {
        case 0x36:
            dos_free_space(r);
            return true;
        case 0x39:
            dos_mkdir(r);
            return true;
        case 0x3B:
            dos_chdir(r);
            return true;
        case 0x3C:
        case 0x3D:
        case 0x5B:
            dos_open(r, hi8(r.eax));
            return true;
        case 0x3E:
            dos_close(r);
            return true;
        case 0x3F:
            dos_read(r);
            return true;
        case 0x40:
            dos_write(r);
            return true;
        case 0x41:
            dos_delete(r);
            return true;
        case 0x42:
            dos_seek(r);
            return true;
        case 0x43:
            dos_attributes(r);
            return true;
        case 0x44:
            dos_ioctl(r);
            return true;
        case 0x47:
            dos_getcwd(r);
            return true;
        case 0x56:
            dos_rename(r);
            return true;
        case 0x57:
            dos_file_time(r);
            return true;
        default:
            return dos32_int21_find(r);
    }
}
