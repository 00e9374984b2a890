// Find-first and find-next over a host folder and the composed files of the same folder, and
// the disk transfer area they fill.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <string>

#include "runtime/dos_files.h"
#include "runtime/dos_regs.h"
#include "runtime/file_hooks.h"
#include "runtime/snapshot.h"

namespace {
using namespace dos;

// A find-first before the guest sets its own address fills the area here; dos32_find_start returns
// to this value.
constexpr u32 kDtaStart = 0x180;
constexpr std::size_t kPatternMax = 63;

// Guest address that fill_dta writes each found entry to. AH=1Ah moves it without touching the
// search in progress, so the next result simply lands in the new place.
u32 dta = kDtaStart;

const dos32::SnapshotBlock find_blocks[] = {
    {"dos.dta", &dta, sizeof dta},
};
const dos32::SnapshotRegistration find_reg{find_blocks};

// One search at a time for the whole process.
DIR* find_dir = nullptr;
// Folder of the host search without its closing slash, so it is empty when the folder is the host
// root; _findnext adds the slash back.
std::string find_path;
std::string find_pat;
// A flag, not a descriptor: 1 while the host folder may still have entries, -1 once it is used up
// or no search runs. find_next reads the folder only while it is not -1.
i64 fhandle = -1;
// CX of the find-first call, kept for the find-next calls after it; only bit 10h (folders wanted)
// is looked at.
u16 fattr = 0;
// Folder part of the mapped host path with its closing separator, so that fdir + name is a full
// path.
std::string fdir;
std::string vpattern;
// Next position to ask the composed-file list for; it counts the skipped names too.
u64 vindex = 0;
bool vsearch = false;

struct FindEntry {
    u32 attribute;  // 10h for a folder, else 0
    i64 mtime;
    i64 size;
    std::string name;
};

// Advances the open folder to the next name matching find_pat, in the order readdir gives. Entries
// whose stat fails, such as a dangling link, are passed over. Returns 0 with out filled, or -1 at
// the end or when no folder is open.
int _findnext(FindEntry& out) {
    if (!find_dir) return -1;
    while (dirent* e = readdir(find_dir)) {
        if (fnmatch(find_pat.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
        struct stat st;
        const std::string full = find_path + "/" + e->d_name;
        if (stat(full.c_str(), &st) != 0) continue;
        out.attribute = S_ISDIR(st.st_mode) ? 0x10 : 0;
        out.mtime = st.st_mtime;
        out.size = st.st_size;
        out.name = std::string(e->d_name).substr(0, 259);
        return 0;
    }
    return -1;
}

// Leaves vsearch alone, so callers that want the composed files dropped as well must clear it
// themselves.
void end_host_search() {
    if (find_dir) closedir(find_dir);
    find_dir = nullptr;
    fhandle = -1;
}

// Works on a copy because fix_case rewrites the path in place. The size test keeps room for the
// terminating zero.
bool host_file_readable(const std::string& path) {
    char buf[kHostPathSize];
    if (path.size() >= sizeof buf) return false;
    std::memcpy(buf, path.c_str(), path.size() + 1);
    fix_case(buf);
    const int fd = open(buf, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// The next composed file of the folder that matches the pattern and has no file on disk (that
// one was listed with the host folder already).
bool next_composed(FindEntry& out) {
    if (!vsearch || !dos32_virtual || !dos32_virtual->list) return false;
    char name[13];
    u64 size = 0;
    for (;;) {
        std::memset(name, 0, sizeof name);
        if (!dos32_virtual->list(fdir.c_str(), vindex, name, &size)) {
            vsearch = false;
            return false;
        }
        // Advanced before the tests below, so a name they reject is not asked for again.
        ++vindex;
        name[12] = 0;
        const std::string path = fdir + name;
        if (!virtual_pattern_matches(vpattern.c_str(), name)) continue;
        if (path.size() > kHostPathSize - 1) continue;
        if (host_file_readable(path)) continue;
        out.attribute = 0;
        out.mtime = static_cast<i64>(std::time(nullptr));
        out.size = static_cast<i64>(size);
        out.name = name;
        return true;
    }
}

void fill_dta(const FindEntry& e) {
    // 20h is the archive bit, which every plain file reports.
    wr8(dta + 0x15, e.attribute & 0x10 ? 0x10 : 0x20);
    u16 time = 0, date = 0;
    const std::time_t t = static_cast<std::time_t>(e.mtime);
    std::tm tm{};
    if (localtime_r(&t, &tm)) {
        // DOS packs the time as hours, minutes and two-second units: 13:45:30 gives 13 * 2048 + 45
        // * 32 + 15 = 28079. In the date, 15 March 1995 gives 15 * 512 + 3 * 32 + 15 = 7791.
        time = static_cast<u16>(tm.tm_hour * 2048 + tm.tm_min * 32 + tm.tm_sec / 2);
        date =
            static_cast<u16>((tm.tm_year + 1900 - 1980) * 512 + (tm.tm_mon + 1) * 32 + tm.tm_mday);
    }
    wr16(dta + 0x16, time);
    wr16(dta + 0x18, date);
    u64 size = static_cast<u64>(e.size);
    // A file the size hook knows reports its composed size, even when the entry came from the
    // disk. Folders are not asked about, and a composed size of 2 GiB or more is ignored.
    if (!(e.attribute & 0x10) && dos32_virtual && dos32_virtual->size &&
        fdir.size() + e.name.size() <= kHostPathSize - 1) {
        u64 composed = 0;
        if (dos32_virtual->size((fdir + e.name).c_str(), &composed) && composed < (u64{1} << 31))
            size = composed;
    }
    wr32(dta + 0x1A, static_cast<u32>(size));
    // The name field holds 12 characters and a zero. Longer host names are cut, so
    // "longfilename.txt" is reported as "LONGFILENAME", and short ones are padded with zeros.
    for (u32 i = 0; i < 13; ++i) {
        const char c = i < 12 && i < e.name.size() ? e.name[i] : 0;
        wr8(dta + 0x1E + i, static_cast<u8>(std::toupper(static_cast<unsigned char>(c))));
    }
}

// Takes the next entry the search admits, starting with the host entry already read when
// have_host is set.
void select_entry(dos32_regs& r, bool have_host, FindEntry& e) {
    while (have_host) {
        const bool folder = e.attribute & 0x10;
        // Folders are skipped unless the search asked for them, and "." is skipped even then,
        // while ".." is listed. Plain files pass whatever attributes were requested.
        if (!(folder && (!(fattr & 0x10) || e.name == "."))) {
            fill_dta(e);
            return clear_carry(r);
        }
        have_host = _findnext(e) == 0;
        // Marks the host part as finished, so later find-next calls go straight to the composed
        // files.
        if (!have_host) fhandle = -1;
    }
    if (next_composed(e)) {
        fill_dta(e);
        return clear_carry(r);
    }
    fail(r, kErrNoMoreFiles);
}

void find_first(dos32_regs& r) {
    const std::string pattern = guest_text(ds_addr(r, r.edx), kDosPathMax);
    char out[kHostPathSize];
    const bool inside = host_path(pattern.c_str(), out, sizeof out);
    // The previous search ends before the new path is judged. After a find-first that fails with
    // path not found, find-next therefore reports no more files instead of continuing the old
    // search.
    end_host_search();
    vsearch = false;
    if (!inside) return fail(r, kErrPathNotFound);
    std::string host = out;
    fattr = static_cast<u16>(lo16(r.ecx));
    map_path(host, kPathFind);
    const std::size_t sep = host.find_last_of("/\\");
    const std::size_t dir_len = sep == std::string::npos ? 0 : sep + 1;
    fdir = dir_len < kHostPathSize ? host.substr(0, dir_len) : std::string();
    vpattern = host.substr(dir_len, kPatternMax);
    vindex = 0;
    vsearch = dos32_virtual && dos32_virtual->list;
    const std::size_t slash = host.rfind('/');
    const std::string last = slash == std::string::npos ? host : host.substr(slash + 1);
    // fnmatch would demand a dot for "*.*", but in DOS it also matches names without an extension.
    find_pat = last == "*.*" ? "*" : last.substr(0, kPatternMax);
    find_path = slash == std::string::npos ? std::string() : host.substr(0, slash);
    // A path without any folder part lists nothing on the host.
    if (slash != std::string::npos) find_dir = opendir(slash == 0 ? "/" : find_path.c_str());
    FindEntry e;
    const bool found = _findnext(e) == 0;
    fhandle = found ? 1 : -1;
    select_entry(r, found, e);
}

// Carries on from the shared search state; nothing is read back from the transfer area, so the
// guest cannot interleave two searches.
void find_next(dos32_regs& r) {
    FindEntry e;
    bool found = false;
    if (fhandle != -1) {
        found = _findnext(e) == 0;
        if (!found) fhandle = -1;
    }
    select_entry(r, found, e);
}
}  // namespace

bool virtual_pattern_matches(const char* pattern, const char* name) {
    // The recursion brings the rest of a longer pattern here too, so "A*.*" matches "ABC" although
    // it has no dot.
    if (std::strcmp(pattern, "*.*") == 0) return true;
    if (*pattern == 0) return *name == 0;
    if (*pattern == '*') {
        // Tries the rest of the pattern against every tail of the name, the empty one included, so
        // "*" can also stand for nothing.
        for (const char* n = name;; ++n) {
            if (virtual_pattern_matches(pattern + 1, n)) return true;
            if (*n == 0) return false;
        }
    }
    if (*name == 0) return false;
    if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) !=
                               std::tolower(static_cast<unsigned char>(*name)))
        return false;
    return virtual_pattern_matches(pattern + 1, name + 1);
}

void dos32_find_start() {
    end_host_search();
    vsearch = false;
    dta = kDtaStart;
}

u32 dos32_dta() {
    return dta;
}

bool dos32_int21_find(dos32_regs& r) {
    switch (hi8(r.eax)) {
        case 0x1A:
            dta = ds_addr(r, r.edx);
            return true;
        case 0x2F:
            // Real mode gets the address as segment 0 with the offset in BX; protected mode gets
            // the whole address in EBX.
            if (r.real_mode) {
                r.es = 0;
                set16(r.ebx, dta);
            } else {
                r.es = kFlatDataSelector;
                r.ebx = dta;
            }
            return true;
        case 0x4E:
            find_first(r);
            return true;
        case 0x4F:
            find_next(r);
            return true;
        default:
            return false;
    }
}
