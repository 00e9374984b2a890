/*
 * Runs the INT 21h file services of the guest against real host folders, with C: and E: mapped to
 * the game folder and D: to a read-only CD folder. A test prepares host files, issues calls inside
 * run, checks the carry flag and the error code in AX, and often looks at the host files
 * afterwards. Two global hooks widen this: dos32_map_path can redirect a path by kind of access,
 * and dos32_virtual supplies files that exist only in memory. Both are plain function pointers
 * without a context argument, so their test versions reach their data through statics or globals.
 */
#include "runtime/dos_files.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "dos_guest_fixture.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/file_hooks.h"

namespace dostest {
namespace {

std::string translated(const char* dos_path) {
    char out[kHostPathSize];
    if (!host_path(dos_path, out, sizeof out)) return "<refused>";
    return out;
}

class DosFiles : public DosTest {};

TEST_F(DosFiles, DosPathsBecomeHostPathsBelowTheirRoot) {
    // The mixed case matters: a path part that exists takes the spelling on disk, and a missing
    // one keeps the guest's. So \DATA\FILE.BIN becomes /Data/File.Bin, but c:\data\new.txt becomes
    // /Data/new.txt.
    write_file(game / "Data" / "File.Bin", "x");
    run([&] {
        const struct {
            const char* dos;
            std::string host;
        } cases[] = {
            {"D:\\DATA\\X", cd_s + "/DATA/X"},
            {"d:/data/x", cd_s + "/data/x"},
            {"E:\\X", game_s + "/X"},
            {"X", game_s + "//X"},  // the root as current directory: a doubled slash
            {"\\DATA\\FILE.BIN", game_s + "/Data/File.Bin"},
            {"c:\\data\\new.txt", game_s + "/Data/new.txt"},  // new files keep the guest's case
            {"DATA\\..\\X", game_s + "/X"},
            {"\\DATA\\.\\FILE.BIN", game_s + "/Data/File.Bin"},
            {"..\\X", "<refused>"},
            {"\\DATA\\..\\..\\X", "<refused>"},
            {"D:\\..\\GAME.EXE", "<refused>"},
            {"C:..", "<refused>"},
        };
        // Refusal depends on the depth reached, not on the mere presence of "..": DATA\..\X goes
        // 1, 0 and is accepted, while \DATA\..\..\X goes 1, 0, -1 and is refused.
        for (const auto& c : cases) EXPECT_EQ(translated(c.dos), c.host) << c.dos;
    });
}

TEST_F(DosFiles, ReadsSeeksAndWritesRealFilesWhateverTheirCase) {
    write_file(game / "data" / "readme.txt", "hello world");
    run([&] {
        dos32_regs r = open("C:\\DATA\\README.TXT", 0);
        ASSERT_FALSE(cf(r));
        const u32 h = ax(r);
        // Handles 0 to 4 are the standard ones, so the first file gets 5.
        EXPECT_EQ(h, 5u);
        r = read(h, 5);
        EXPECT_FALSE(cf(r));
        EXPECT_EQ(r.eax, 5u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(dos32_mem(kBufAt)), 5), "hello");
        // method 2 with CX:DX = FFFFFFFFh: one byte before the end
        r = call(0x21, regs(0x4202, h, 0xFFFF, 0xFFFF));
        EXPECT_FALSE(cf(r));
        // The file has 11 bytes, so one before the end is position 10. The new position comes back
        // in DX:AX, hence the check that DX is 0.
        EXPECT_EQ(ax(r), 10u);
        EXPECT_EQ(r.edx & 0xFFFF, 0u);
        r = read(h, 100);
        EXPECT_EQ(r.eax, 1u);
        EXPECT_EQ(rd8(kBufAt), 'd');
        EXPECT_EQ(read(h, 100).eax, 0u);  // end of file
        EXPECT_FALSE(cf(close(h)));

        r = create("C:\\Data\\NewFile.Sav");
        ASSERT_FALSE(cf(r));
        EXPECT_EQ(ax(r), 5u);  // the lowest free handle again
        EXPECT_EQ(write(ax(r), "saved").eax, 5u);
        close(ax(r));
    });
    EXPECT_EQ(read_file(game / "data" / "NewFile.Sav"), "saved");
}

TEST_F(DosFiles, FiftyNineOpenFilesAndTheLowestFreeHandle) {
    write_file(game / "F", "f");
    run([&] {
        // Handles run from 5 to 63, which makes 59 files. The next open must fail with error 4,
        // too many open files.
        for (u32 h = 5; h < 64; ++h) {
            const dos32_regs r = open("F", 0);
            ASSERT_FALSE(cf(r));
            EXPECT_EQ(ax(r), h);
        }
        dos32_regs r = open("F", 0);
        EXPECT_TRUE(cf(r));
        EXPECT_EQ(ax(r), 4u);
        close(10);
        close(20);
        // The freed handles are reused from the lowest up, so 10 comes before 20 whatever was
        // closed last.
        EXPECT_EQ(ax(open("F", 0)), 10u);
        EXPECT_EQ(ax(open("F", 0)), 20u);
    });
}

TEST_F(DosFiles, DriveDRefusesEveryWrite) {
    write_file(cd / "DATA" / "TRACK", "cd bytes");
    write_file(game / "OLD", "old");
    run([&] {
        EXPECT_FALSE(cf(open("D:\\DATA\\TRACK", 0)));
        // The rename case at the end fills only kPathAt and relies on this text still being at
        // kPath2At.
        put_text(kPath2At, "D:\\NEW");
        // The initialisers run in the order written, so every call has been made before the loop
        // below looks at the results. Each must give error 5, access denied, and the setting of
        // attributes is included although on the game folder it succeeds without doing anything.
        struct {
            const char* what;
            dos32_regs r;
        } cases[] = {
            {"create", create("D:\\NEW")},
            {"create new", create("D:\\NEW", 0x5B)},
            {"open write", open("D:\\DATA\\TRACK", 1)},
            {"open read-write", open("d:\\DATA\\TRACK", 2)},
            {"delete", path_call(0x4100, "D:\\DATA\\TRACK")},
            {"make directory", path_call(0x3900, "D:\\NEWDIR")},
            {"set attributes", path_call(0x4301, "D:\\DATA\\TRACK")},
            {"rename to D:",
             [&] {
                 put_text(kPathAt, "OLD");
                 dos32_regs r = regs(0x5600, 0, 0, kPathAt);
                 r.edi = kPath2At;
                 return call(0x21, r);
             }()},
        };
        for (const auto& c : cases) {
            EXPECT_TRUE(cf(c.r)) << c.what;
            EXPECT_EQ(ax(c.r), 5u) << c.what;
        }
    });
    EXPECT_EQ(read_file(cd / "DATA" / "TRACK"), "cd bytes");
    EXPECT_FALSE(fs::exists(cd / "NEW"));
    EXPECT_TRUE(fs::exists(game / "OLD"));
}

TEST_F(DosFiles, StandardHandlesAndBadHandles) {
    run([&] {
        for (u32 h = 0; h < 5; ++h) {
            dos32_regs r = read(h, 10);
            EXPECT_FALSE(cf(r));
            EXPECT_EQ(ax(r), 0u);
            // Standard handles accept a seek but have no position: 100 is asked for and 0 comes
            // back.
            r = call(0x21, regs(0x4200, h, 0, 100));
            EXPECT_FALSE(cf(r));
            EXPECT_EQ(ax(r), 0u);
            EXPECT_EQ(r.edx & 0xFFFF, 0u);
            EXPECT_FALSE(cf(close(h)));
        }
        // The loop above has closed handles 0 to 4, yet writes to them still work: closing a
        // standard handle reports success and has no effect.
        EXPECT_EQ(write(3, "abc").eax, 3u);
        testing::internal::CaptureStdout();
        EXPECT_EQ(write(1, "to stdout").eax, 9u);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout");
        testing::internal::CaptureStderr();
        write(2, "to stderr");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr");

        // 7 is in range but free, 64 is the first number past the table, and 0x1234 is far
        // outside. All must give error 6, invalid handle, for read, write, seek and file times.
        for (u32 bad : {7u, 64u, 0x1234u}) {
            for (u32 axv : {0x3F00u, 0x4000u, 0x4200u, 0x5700u}) {
                const dos32_regs r = call(0x21, regs(axv, bad, 1, kBufAt));
                EXPECT_TRUE(cf(r)) << std::hex << axv << " handle " << bad;
                EXPECT_EQ(ax(r), 6u) << std::hex << axv << " handle " << bad;
            }
        }
        EXPECT_FALSE(cf(close(7)));  // closing a free handle is no error
    });
}

TEST_F(DosFiles, WriteOfZeroBytesTruncatesAtThePosition) {
    write_file(game / "LOG", "0123456789");
    run([&] {
        const u32 h = ax(open("LOG", 2));
        // Moves to position 4. A write with a count of 0 then cuts the file there, which is how
        // DOS truncates, so "0123456789" ends as "0123".
        call(0x21, regs(0x4200, h, 0, 4));
        const dos32_regs r = write(h, "");
        EXPECT_FALSE(cf(r));
        EXPECT_EQ(r.eax, 0u);
        close(h);
    });
    EXPECT_EQ(read_file(game / "LOG"), "0123");
}

TEST_F(DosFiles, MissingFilesAndFoldersGiveTheirErrors) {
    write_file(game / "DATA" / "FILE", "x");
    run([&] {
        // The codes are those the guest gets here: a missing folder in the path gives 2, the same
        // as a missing file, and making a folder that exists gives 3. Error 3 is also the answer
        // to a path that leaves its root.
        const struct {
            const char* what;
            dos32_regs r;
            u32 error;
        } cases[] = {
            {"open missing", open("NOFILE", 0), 2},
            {"open in missing folder", open("NODIR\\FILE", 0), 2},
            {"create in missing folder", create("NODIR\\FILE"), 2},
            {"create new over a file", create("DATA\\FILE", 0x5B), 5},
            {"delete missing", path_call(0x4100, "NOFILE"), 2},
            {"attributes of missing", path_call(0x4300, "NOFILE"), 2},
            {"make directory twice", path_call(0x3900, "DATA"), 3},
        };
        for (const auto& c : cases) {
            EXPECT_TRUE(cf(c.r)) << c.what;
            EXPECT_EQ(ax(c.r), c.error) << c.what;
        }
        dos32_regs r = path_call(0x4300, "data");
        EXPECT_FALSE(cf(r));
        // Bit 0x10 marks a folder and 0x20 an ordinary file with the archive bit. The lower-case
        // "data" also shows that the lookup ignores case.
        EXPECT_EQ(r.ecx & 0xFFFF, 0x10u);
        r = path_call(0x4300, "DATA\\FILE");
        EXPECT_EQ(r.ecx & 0xFFFF, 0x20u);
        EXPECT_FALSE(cf(path_call(0x4301, "NOFILE")));  // setting attributes changes nothing
        EXPECT_FALSE(cf(path_call(0x3900, "NEWDIR")));
        EXPECT_FALSE(cf(path_call(0x4100, "DATA\\FILE")));
    });
    EXPECT_TRUE(fs::is_directory(game / "NEWDIR"));
    EXPECT_FALSE(fs::exists(game / "DATA" / "FILE"));
}

TEST_F(DosFiles, DotDotNeverLeavesTheGameOrCdFolder) {
    write_file(root / "OUTSIDE", "secret");
    write_file(game / "INSIDE", "inside");
    std::vector<std::string> mapped;
    // The hook cannot capture, so it reaches the local vector through this static pointer.
    // Returning null from the hook keeps the path as it is.
    static std::vector<std::string>* seen;
    seen = &mapped;
    dos32_map_path = [](const char* path, int, char*, std::size_t) -> const char* {
        seen->push_back(path);
        return nullptr;
    };
    run([&] {
        const struct {
            const char* what;
            dos32_regs r;
        } cases[] = {
            {"open", open("..\\OUTSIDE", 0)},
            {"open deeper", open("\\DATA\\..\\..\\OUTSIDE", 0)},
            {"open from the CD", open("D:\\..\\..\\OUTSIDE", 0)},
            {"create", create("..\\EVIL")},
            {"delete", path_call(0x4100, "..\\OUTSIDE")},
            {"attributes", path_call(0x4300, "..\\OUTSIDE")},
            {"make directory", path_call(0x3900, "..\\EVILDIR")},
            {"find", path_call(0x4E00, "..\\*.*", 0x10)},
            {"change directory", path_call(0x3B00, "..")},
        };
        for (const auto& c : cases) {
            EXPECT_TRUE(cf(c.r)) << c.what;
            EXPECT_EQ(ax(c.r), 3u) << c.what;
        }
        EXPECT_STREQ(dos32_current_dir(), "\\");
        // ".." inside the folder still works, and the hook sees the resolved path
        EXPECT_FALSE(cf(path_call(0x3900, "SUB")));
        EXPECT_FALSE(cf(path_call(0x3B00, "SUB")));
        // Forgets the paths seen so far, so that the size check below counts the one open alone.
        mapped.clear();
        const dos32_regs r = open("..\\INSIDE", 0);
        ASSERT_FALSE(cf(r));
        ASSERT_EQ(mapped.size(), 1u);
        EXPECT_EQ(mapped[0], game_s + "/INSIDE");
        // From \SUB the first ".." reaches the root and the second would leave it. The whole
        // change is refused, and the directory stays \SUB instead of stopping at the root.
        EXPECT_TRUE(cf(path_call(0x3B00, "..\\..")));
        EXPECT_STREQ(dos32_current_dir(), "\\SUB");
        // The source ..\INSIDE is valid from \SUB, so the expected error 3 can come only from the
        // destination.
        put_text(kPath2At, "..\\..\\STOLEN");
        dos32_regs ren = regs(0x5600, 0, 0, kPathAt);
        put_text(kPathAt, "..\\INSIDE");
        ren.edi = kPath2At;
        ren = call(0x21, ren);
        EXPECT_TRUE(cf(ren));
        EXPECT_EQ(ax(ren), 3u);
    });
    EXPECT_EQ(read_file(root / "OUTSIDE"), "secret");
    EXPECT_FALSE(fs::exists(root / "EVIL"));
    EXPECT_FALSE(fs::exists(root / "EVILDIR"));
    EXPECT_FALSE(fs::exists(root / "STOLEN"));
    EXPECT_TRUE(fs::exists(game / "INSIDE"));
}

TEST_F(DosFiles, CurrentDirectory) {
    run([&] {
        // The steps build on each other, each starting where the last one ended: .\A\..\B from
        // \other gives \other\B. None of these folders exists on disk, so the change is worked out
        // on the text alone. A drive letter is dropped and a trailing slash removed.
        const struct {
            const char* change;
            const char* cwd;
        } steps[] = {
            {"DATA", "\\DATA"},
            {"SUB/", "\\DATA\\SUB"},
            {"\\", "\\"},
            {"C:\\X\\", "\\X"},
            {"..", "\\"},
            {"MISSING\\DEEP", "\\MISSING\\DEEP"},
            {"d:/other", "\\other"},
            {".\\A\\..\\B", "\\other\\B"},
        };
        for (const auto& s : steps) {
            const dos32_regs r = path_call(0x3B00, s.change);
            EXPECT_FALSE(cf(r)) << s.change;
            EXPECT_STREQ(dos32_current_dir(), s.cwd) << s.change;
        }
        const dos32_regs r = call(0x21, [] {
            dos32_regs q = regs(0x4700);
            q.esi = kBufAt;
            return q;
        }());
        EXPECT_FALSE(cf(r));
        // Function 47h returns the directory without its leading backslash, unlike
        // dos32_current_dir.
        EXPECT_EQ(get_text(kBufAt), "other\\B");
    });
}

TEST_F(DosFiles, RenameReplacesAnExistingFile) {
    write_file(game / "NEW.SAV", "new");
    write_file(game / "GAME.SAV", "old");
    run([&] {
        // The lower-case names must find the upper-case files on disk. Otherwise the rename would
        // make a second file, game.sav, beside the old save. DOS itself refuses an existing
        // destination, but here it is replaced.
        put_text(kPathAt, "new.sav");
        put_text(kPath2At, "game.sav");
        dos32_regs r = regs(0x5600, 0, 0, kPathAt);
        r.edi = kPath2At;
        EXPECT_FALSE(cf(call(0x21, r)));
    });
    EXPECT_EQ(read_file(game / "GAME.SAV"), "new");
    EXPECT_FALSE(fs::exists(game / "NEW.SAV"));
}

TEST_F(DosFiles, FailedRenameFallbackLeavesTheDestinationIntact) {
    // Renaming a folder over a file fails; so does copying it: the save must survive.
    fs::create_directories(game / "FOLDER");
    write_file(game / "GAME.SAV", "precious");
    run([&] {
        put_text(kPathAt, "FOLDER");
        put_text(kPath2At, "GAME.SAV");
        dos32_regs r = regs(0x5600, 0, 0, kPathAt);
        r.edi = kPath2At;
        r = call(0x21, r);
        EXPECT_TRUE(cf(r));
        EXPECT_EQ(ax(r), 5u);
    });
    EXPECT_EQ(read_file(game / "GAME.SAV"), "precious");
    // The copy goes through a side file named after the destination plus ".tmp", and a failure
    // must not leave it behind.
    EXPECT_FALSE(fs::exists(game / "GAME.SAV.tmp"));
}

TEST_F(DosFiles, CopyFile) {
    write_file(game / "FROM", std::string(20000, 'a'));
    write_file(game / "TO", "keep");
    fs::create_directories(game / "DIR");
    const std::string from = (game / "FROM").string(), to = (game / "TO").string();
    // The failing copies come first, while TO still holds "keep". A missing source and an
    // unreadable one must both leave the destination as it was, and the third fails because the
    // destination's folder does not exist.
    EXPECT_EQ(copy_file((game / "MISSING").c_str(), to.c_str()), -1);
    EXPECT_EQ(copy_file((game / "DIR").c_str(), to.c_str()), -1);  // read error
    EXPECT_EQ(copy_file(from.c_str(), (game / "NODIR" / "X").c_str()), -1);
    EXPECT_EQ(read_file(game / "TO"), "keep");
    EXPECT_FALSE(fs::exists(game / "TO.tmp"));
    EXPECT_EQ(copy_file(from.c_str(), to.c_str()), 0);
    EXPECT_EQ(read_file(game / "TO"), std::string(20000, 'a'));
    EXPECT_FALSE(fs::exists(game / "TO.tmp"));
}

TEST_F(DosFiles, RenameToAnotherFileSystemCopiesAndDeletes) {
    struct stat a, b;
    // A host rename works only within one file system, so the copy path is reached only if the two
    // folders are on different devices. Where /dev/shm is missing or on the same device the test
    // is skipped.
    if (stat("/dev/shm", &b) != 0 || stat(game_s.c_str(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/dev/shm/mirebrook-save-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    static std::string target;
    target = std::string(tmpl) + "/GAME.SAV";
    write_file(game / "SAVE.TMP", "slot");
    dos32_map_path = [](const char*, int op, char* out, std::size_t n) -> const char* {
        // A rename asks for its destination as kPathCreate and for its source with another kind.
        // Answering only the first moves the destination to the other file system and leaves the
        // source in the game folder.
        if (op != kPathCreate) return nullptr;
        std::snprintf(out, n, "%s", target.c_str());
        return out;
    };
    run([&] {
        put_text(kPathAt, "SAVE.TMP");
        put_text(kPath2At, "GAME.SAV");
        dos32_regs r = regs(0x5600, 0, 0, kPathAt);
        r.edi = kPath2At;
        EXPECT_FALSE(cf(call(0x21, r)));
    });
    EXPECT_EQ(read_file(target), "slot");
    EXPECT_FALSE(fs::exists(game / "SAVE.TMP"));
    // This folder lies outside the game folder, so the test removes it itself.
    fs::remove_all(tmpl);
}

// The mapping hook is asked with the kind of access of each call and can redirect it.
std::vector<std::pair<std::string, int>>* hook_log;
// Folder that redirect_config puts in place of the original one. The test sets it before it
// installs the hook.
std::string redirect_dir;

// Logs every request, then redirects by the last part of the path, so "/g//CONFIG" becomes
// redirect_dir + "/CONFIG". Returning `out` means use the new path, and null means keep the given
// one. For a path without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole text is
// taken as the name. hook_log must point to a live vector whenever this runs.
const char* redirect_config(const char* path, int op, char* out, std::size_t n) {
    hook_log->push_back({path, op});
    const std::string p = path;
    const std::size_t slash = p.rfind('/');
    const std::string name = p.substr(slash + 1);
    if (name != "CONFIG" && name != "CONFIG2") return nullptr;
    std::snprintf(out, n, "%s/%s", redirect_dir.c_str(), name.c_str());
    return out;
}

TEST_F(DosFiles, PathMappingHookRedirectsByKindOfAccess) {
    std::vector<std::pair<std::string, int>> log;
    hook_log = &log;
    redirect_dir = (root / "user").string();
    fs::create_directories(root / "user");
    write_file(root / "user" / "CONFIG", "user config");
    write_file(game / "CONFIG", "game config");
    dos32_map_path = redirect_config;
    run([&] {
        const u32 h = ax(open("CONFIG", 0));
        read(h, 100);
        EXPECT_EQ(get_text(kBufAt), "user config");
        close(h);
        // The actions are stored as functions so that each runs inside the loop, after the log is
        // cleared, and can be matched with exactly one entry. Their order matters: "create new"
        // makes CONFIG2 and "delete" removes it again.
        const struct {
            const char* what;
            std::function<void()> act;
            int op;
        } cases[] = {
            {"open read", [&] { close(ax(open("CONFIG", 0))); }, kPathRead},
            {"open write", [&] { close(ax(open("CONFIG", 1))); }, kPathModify},
            {"open read-write", [&] { close(ax(open("CONFIG", 2))); }, kPathModify},
            {"create", [&] { close(ax(create("CONFIG"))); }, kPathCreate},
            {"create new", [&] { close(ax(create("CONFIG2", 0x5B))); }, kPathCreate},
            {"make directory", [&] { path_call(0x3900, "CONFIG3"); }, kPathMakeDirectory},
            {"delete", [&] { path_call(0x4100, "CONFIG2"); }, kPathDelete},
            {"find", [&] { path_call(0x4E00, "CONFIG"); }, kPathFind},
            {"attributes", [&] { path_call(0x4300, "CONFIG"); }, kPathRead},
        };
        for (const auto& c : cases) {
            log.clear();
            c.act();
            ASSERT_EQ(log.size(), 1u) << c.what;
            EXPECT_EQ(log[0].second, c.op) << c.what;
        }
        log.clear();
        put_text(kPathAt, "OLD");
        put_text(kPath2At, "CONFIG");
        dos32_regs r = regs(0x5600, 0, 0, kPathAt);
        r.edi = kPath2At;
        // OLD does not exist, so the result is ignored. What counts is that both paths are mapped,
        // source first, before the rename can fail.
        call(0x21, r);
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].second, kPathRenameSource);
        EXPECT_EQ(log[1].second, kPathCreate);
        // The doubled slash comes from a relative name joined to the root as current directory.
        EXPECT_EQ(log[1].first, game_s + "//CONFIG");
    });
    EXPECT_EQ(read_file(game / "CONFIG"), "game config");  // never touched
    EXPECT_FALSE(fs::exists(root / "user" / "CONFIG2"));
}

// A composed-file table standing in for the host's: files by lower-cased path.
struct Composed {
    std::map<std::string, std::string> files;
    // Goes up on open and down on close, so 0 means that every open was matched by a close.
    int open_handles = 0;
};
// The table whose files the callbacks below serve. The fixture points it at the current test's own
// table.
Composed* composed;

// Brings a path to one form, so that different spellings find the same entry: lower case, forward
// slashes, and runs of slashes reduced to one. "/G//DATA\A" gives "/g/data/a", which matters
// because relative names arrive with a doubled slash.
std::string key_of(const char* path) {
    std::string k;
    for (const char* p = path; *p; ++p) {
        const char c = *p == '\\' ? '/' : static_cast<char>(std::tolower(*p));
        if (c == '/' && !k.empty() && k.back() == '/') continue;
        k.push_back(c);
    }
    return k;
}

// The callbacks are, in order, open, read, close, size by path and the n-th file of a folder. An
// open file's handle is the address of its string in the map, which stays valid while other files
// are added, because std::map does not move its elements.
const dos32_virtual_table stand_in = {
    [](const char* path, u64* size) -> void* {
        auto it = composed->files.find(key_of(path));
        if (it == composed->files.end()) return nullptr;
        *size = it->second.size();
        ++composed->open_handles;
        return &it->second;
    },
    [](void* h, u64 offset, void* dst, u32 count) -> i64 {
        const std::string& s = *static_cast<std::string*>(h);
        // Reading at or past the end gives 0 bytes. The check also keeps the subtraction below
        // from wrapping round to a huge count.
        if (offset >= s.size()) return 0;
        const u64 n = std::min<u64>(count, s.size() - offset);
        std::memcpy(dst, s.data() + offset, n);
        return static_cast<i64>(n);
    },
    [](void*) { --composed->open_handles; },
    [](const char* path, u64* size) {
        auto it = composed->files.find(key_of(path));
        if (it == composed->files.end()) return false;
        *size = it->second.size();
        return true;
    },
    [](const char* folder, u64 n, char name[13], u64* size) {
        const std::string dir = key_of(folder);
        u64 i = 0;
        for (const auto& [k, v] : composed->files) {
            // The folder is expected to end in a slash. A key counts if it starts with the folder
            // and has no further slash: with "/g/data/", "/g/data/voices" is listed and
            // "/g/data/sub/x" is not.
            if (k.compare(0, dir.size(), dir) != 0 || k.find('/', dir.size()) != std::string::npos)
                continue;
            // Only files of this folder advance i, so n is a zero-based position among them.
            // Asking past the last one ends the loop and returns false.
            if (i++ != n) continue;
            std::string upper = k.substr(dir.size());
            for (char& c : upper) c = static_cast<char>(std::toupper(c));
            // 13 bytes hold a DOS name of 8 + 1 + 3 characters and its terminator; a longer name
            // is cut.
            std::snprintf(name, 13, "%s", upper.c_str());
            *size = v.size();
            return true;
        }
        return false;
    },
};

// Fixture for tests with in-memory files. The table is a member, so each test starts with no files
// and no open handles, and SetUp connects it to the callbacks before the test body runs. A test
// that wants only disk files clears dos32_virtual again.
class ComposedFiles : public DosTest {
   protected:
    void SetUp() override {
        DosTest::SetUp();
        composed = &table;
        dos32_virtual = &stand_in;
    }
    void add(const fs::path& p, const std::string& content) {
        table.files[key_of(p.c_str())] = content;
    }
    Composed table;
};

TEST_F(ComposedFiles, ReadOnlyOpensReadFromMemory) {
    write_file(game / "cd" / "data" / "voices", "on disk");
    add(cd / "DATA" / "VOICES", "translated voices");
    run([&] {
        dos32_regs r = open("D:\\DATA\\VOICES", 0);
        ASSERT_FALSE(cf(r));
        const u32 h = ax(r);
        // A composed file has no host descriptor, so its handle carries this marker value instead.
        EXPECT_EQ(dos32_handle_fd(static_cast<int>(h)), kComposedFd);
        r = read(h, 10);
        EXPECT_EQ(r.eax, 10u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(dos32_mem(kBufAt)), 10), "translated");
        // The text has 17 bytes. After reading 10, one step forward gives 11, and the next read
        // gets the remaining 6. Later CX:DX = FFFFFFFEh is -2 from the end, which gives 15.
        r = call(0x21, regs(0x4201, h, 0, 1));  // from the current position
        EXPECT_EQ(ax(r), 11u);
        r = read(h, 100);
        EXPECT_EQ(r.eax, 6u);
        EXPECT_EQ(read(h, 100).eax, 0u);  // past the end
        r = call(0x21, regs(0x4202, h, 0xFFFF, 0xFFFE));
        EXPECT_EQ(ax(r), 15u);
        // The first two are negative as signed 32-bit offsets from the start, and the third uses
        // method 3, which does not exist. All must give error 19h, a seek error.
        const struct {
            u32 ax, cx, dx;
        } bad_seeks[] = {{0x4200, 0x8000, 0}, {0x4200, 0xFFFF, 0xFFFF}, {0x4203, 0, 0}};
        for (const auto& s : bad_seeks) {
            r = call(0x21, regs(s.ax, h, s.cx, s.dx));
            EXPECT_TRUE(cf(r));
            EXPECT_EQ(ax(r), 0x19u);
        }
        r = write(h, "x");
        EXPECT_TRUE(cf(r));
        EXPECT_EQ(ax(r), 5u);
        close(h);
        EXPECT_EQ(table.open_handles, 0);
        // opened for writing it is the file on disk (drive D: refuses; use a game-folder copy)
    });
}

TEST_F(ComposedFiles, OpenForWritingReachesTheDisk) {
    write_file(game / "PATCH" / "BOOK.ENC", "disk");
    add(game / "PATCH" / "BOOK.ENC", "memory");
    run([&] {
        // The same path exists in both places, and write access alone decides for the disk.
        // Otherwise the guest's changes would have no real file to go to.
        const u32 h = ax(open("PATCH\\BOOK.ENC", 2));
        EXPECT_NE(dos32_handle_fd(static_cast<int>(h)), kComposedFd);
        read(h, 4);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(dos32_mem(kBufAt)), 4), "disk");
        close(h);
    });
}

TEST_F(ComposedFiles, ARestartClosesHandlesAndResetsDirectoryAndDta) {
    write_file(game / "DATA" / "F", "f");
    add(game / "V", "v");
    run([&] {
        EXPECT_EQ(ax(open("DATA\\F", 0)), 5u);
        // Composed and disk files share one series of handle numbers, so this one follows 5.
        EXPECT_EQ(ax(open("V", 0)), 6u);
        path_call(0x3B00, "DATA");
        call(0x21, regs(0x1A00, 0, 0, 0x28000));
        EXPECT_EQ(table.open_handles, 1);
    });
    EXPECT_EQ(table.open_handles, 1);  // still open after the run: the screen may be read
    run([&] {
        // The cleaning up happens when the next run starts, not when the last one ends.
        EXPECT_EQ(table.open_handles, 0);
        EXPECT_STREQ(dos32_current_dir(), "\\");
        EXPECT_EQ(dos32_dta(), 0x180u);
        // The handle is free again, and the relative name is found only because the directory went
        // back to the root; from \DATA it would mean \DATA\DATA\F.
        EXPECT_EQ(ax(open("DATA\\F", 0)), 5u);
    });
}

TEST_F(ComposedFiles, NoFreeHandleClosesTheComposedFile) {
    write_file(game / "F", "f");
    add(game / "V", "v");
    run([&] {
        // Takes all 59 handles, so the composed file finds none left. The open must then leave no
        // composed handle behind, since the guest has no number with which to close it.
        for (u32 h = 5; h < 64; ++h) open("F", 0);
        const dos32_regs r = open("V", 0);
        EXPECT_TRUE(cf(r));
        EXPECT_EQ(ax(r), 4u);
        EXPECT_EQ(table.open_handles, 0);
    });
}

// A copy of one search result. It is needed because the next find call overwrites the same area in
// guest memory.
struct DtaEntry {
    u8 attribute;
    u16 time, date;
    u32 size;
    std::string name;
};

DtaEntry dta_entry(u32 dta) {
    // DOS layout of a search result: attribute at 15h, time at 16h, date at 18h, size at 1Ah and
    // the zero-terminated name at 1Eh.
    return {rd8(dta + 0x15), rd16(dta + 0x16), rd16(dta + 0x18), rd32(dta + 0x1A),
            get_text(dta + 0x1E)};
}

// Collects a whole search: 4Eh for the first match, then 4Fh until carry is set. Each search must
// end with 12h, no more files, also when nothing matches at all. The caller gives the address
// where the DTA already is; this function does not set it. The map loses the order of the results,
// so a test of the order has to loop itself.
std::map<std::string, DtaEntry> find_all(const std::string& pattern, u32 attributes, u32 dta) {
    std::map<std::string, DtaEntry> found;
    put_text(kPathAt, pattern);
    dos32_regs r = call(0x21, regs(0x4E00, 0, attributes, kPathAt));
    while (!cf(r)) {
        const DtaEntry e = dta_entry(dta);
        EXPECT_EQ(found.count(e.name), 0u) << e.name << " listed twice";
        found[e.name] = e;
        r = call(0x21, regs(0x4F00));
    }
    EXPECT_EQ(ax(r), 0x12u);
    return found;
}

TEST_F(ComposedFiles, FindFirstAndNextFillTheDta) {
    write_file(game / "DATA" / "a.txt", "12345");
    write_file(game / "DATA" / "B.DAT", "1");
    fs::create_directories(game / "DATA" / "Sub");
    // 1999-12-31 23:58:30 local time
    std::tm tm{};
    // Years count from 1900 and months from 0, so 99 and 11 mean December 1999. With tm_isdst at
    // -1, mktime finds out about summer time itself, and the local time reads back the same in any
    // time zone.
    tm.tm_year = 99, tm.tm_mon = 11, tm.tm_mday = 31, tm.tm_hour = 23, tm.tm_min = 58,
    tm.tm_sec = 30, tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    utimbuf times{t, t};
    utime((game / "DATA" / "a.txt").c_str(), &times);
    // Disk files only from here on.
    dos32_virtual = nullptr;
    run([&] {
        constexpr u32 kDta = 0x28000;
        EXPECT_EQ(call(0x21, regs(0x1A00, 0, 0, kDta)).eflags & 1, 0u);
        dos32_regs r = call(0x21, regs(0x2F00));
        EXPECT_EQ(r.es, kFlatDataSelector);
        EXPECT_EQ(r.ebx, kDta);

        auto files = find_all("DATA\\*.*", 0, kDta);
        ASSERT_EQ(files.size(), 2u);
        const DtaEntry a = files.at("A.TXT");
        EXPECT_EQ(a.attribute, 0x20);
        EXPECT_EQ(a.size, 5u);
        // DOS packs the time as hours * 2048 + minutes * 32 + seconds / 2, so 30 seconds are
        // stored as 15. The date is years since 1980 * 512 + month * 32 + day.
        EXPECT_EQ(a.time, 23 * 2048 + 58 * 32 + 15);
        EXPECT_EQ(a.date, (1999 - 1980) * 512 + 12 * 32 + 31);
        EXPECT_EQ(files.count("B.DAT"), 1u);

        auto all = find_all("DATA\\*.*", 0x10, kDta);
        // Attribute 10h adds folders to the ordinary files: the two files, SUB and "..". The entry
        // "." is left out.
        EXPECT_EQ(all.size(), 4u);
        EXPECT_EQ(all.at("SUB").attribute, 0x10);
        EXPECT_EQ(all.count(".."), 1u);
        EXPECT_EQ(all.count("."), 0u);

        EXPECT_EQ(find_all("data\\*.dat", 0, kDta).size(), 1u);
        // Even a missing folder ends the search with 12h, as find_all checks, and not with a path
        // error.
        EXPECT_EQ(find_all("NODIR\\*.*", 0, kDta).size(), 0u);
        r = call(0x21, regs(0x4F00));  // still no more files
        EXPECT_TRUE(cf(r));
        EXPECT_EQ(ax(r), 0x12u);
    });
}

TEST_F(ComposedFiles, ComposedFilesAreListedOnceAfterTheHostEntries) {
    write_file(game / "DATA" / "voices", "disk");
    write_file(game / "DATA" / "OTHER", "other");
    add(game / "DATA" / "VOICES", "composed voices");
    add(game / "DATA" / "EXTRA.TXT", "extra");
    add(game / "PATCH" / "BOOK.ENC", "book");
    add(game / "PATCH" / "FONT.MMP", "font");
    run([&] {
        const u32 dta = 0x180;
        std::vector<std::string> order;
        put_text(kPathAt, "DATA\\*.*");
        dos32_regs r = call(0x21, regs(0x4E00, 0, 0, kPathAt));
        while (!cf(r)) {
            order.push_back(dta_entry(dta).name);
            if (order.back() == "VOICES") {
                // VOICES exists on disk with 4 bytes and in memory with 15. It is listed once, in
                // the place of the disk entry but with the size the guest will get on reading it.
                EXPECT_EQ(dta_entry(dta).size, 15u);  // the composed size
            }
            r = call(0x21, regs(0x4F00));
        }
        ASSERT_EQ(order.size(), 3u);
        // The host gives its entries in no fixed order, so only the last place can be checked: the
        // file that exists just in memory comes after them.
        EXPECT_EQ(order.back(), "EXTRA.TXT");
        EXPECT_EQ(std::count(order.begin(), order.end(), "VOICES"), 1);

        // a folder that exists only in memory
        auto patch = find_all("PATCH\\*.*", 0, dta);
        ASSERT_EQ(patch.size(), 2u);
        EXPECT_EQ(patch.at("BOOK.ENC").size, 4u);
        EXPECT_EQ(patch.at("BOOK.ENC").attribute, 0x20);
        EXPECT_EQ(find_all("PATCH\\*.MMP", 0, dta).size(), 1u);
        EXPECT_EQ(find_all("PATCH\\B?OK.*", 0, dta).size(), 1u);
    });
}

TEST(DosWildcards, ComposedNamesMatchLikeDos) {
    // The whole name must match, without regard to case. "*.*" also takes names without a dot,
    // which an ordinary wildcard match would not, and "*" accepts an empty name while "?" needs
    // exactly one character.
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "ANYTHING", true},
        {"*", "", true},
        {"*.ENC", "book.enc", true},
        {"*.ENC", "BOOK.MMP", false},
        {"B?OK.*", "BOOK.ENC", true},
        {"B?OK.*", "BK.ENC", false},
        {"BOOK", "BOOKS", false},
        {"*S", "VOICES", true},
        {"?", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(virtual_pattern_matches(c.pattern, c.name), c.match)
            << c.pattern << " " << c.name;
}

TEST_F(DosFiles, ReadOnlyOpensTryTheOverlayFirst) {
    // The overlay's lower-case names must match the guest's DATA\X just as names in the game
    // folder do.
    write_file(root / "alt" / "data" / "x", "overlay");
    write_file(game / "DATA" / "X", "game");
    write_file(game / "DATA" / "Y", "only in game");
    const std::string alt = (root / "alt").string();
    cfg.alt_root = alt.c_str();
    run([&] {
        const struct {
            const char* path;
            u32 access;
            const char* content;
        } cases[] = {
            {"DATA\\X", 0, "overlay"},
            {"DATA\\X", 2, "game"},  // writable opens stay in the game folder
            {"DATA\\Y", 0, "only in game"},
        };
        for (const auto& c : cases) {
            const u32 h = ax(open(c.path, c.access));
            // Reads leave the rest of the buffer alone, so it is cleared first: "game" read over
            // "overlay" would otherwise come out as "gamelay". Reading 63 of the 64 bytes keeps a
            // terminator at the end.
            std::memset(dos32_mem(kBufAt), 0, 64);
            read(h, 63);
            EXPECT_EQ(get_text(kBufAt), c.content) << c.path << " " << c.access;
            close(h);
        }
    });
}

TEST_F(DosFiles, ReadingAModuleNotesWhereItWasLoaded) {
    static const u8 module_bytes[] = {'M', 'O', 'D', 'U', 'L', 'E', 0, 1};
    // Both entries point to the same bytes, but the first is only 4 long. The file has 8, so only
    // the second may match, and its slot in mod_load receives the address the guest read it to.
    const dos32_module modules[] = {{0x800000, 4, module_bytes},
                                    {0x900000, sizeof module_bytes, module_bytes}};
    cfg.modules = modules;
    cfg.module_count = 2;
    // The length is given explicitly because the data contains a zero byte, at which a plain
    // string would end.
    write_file(game / "MOD.BIN", std::string(reinterpret_cast<const char*>(module_bytes), 8));
    run([&] {
        const u32 h = ax(open("MOD.BIN", 0));
        read(h, 100, 0x00700000);
        EXPECT_EQ(mod_load[0], 0u);  // another length
        EXPECT_EQ(mod_load[1], 0x00700000u);
    });
}

TEST_F(DosFiles, DeviceInformationFileTimesAndFreeSpace) {
    write_file(game / "F", "f");
    run([&] {
        const u32 h = ax(open("F", 0));
        dos32_regs r = call(0x21, regs(0x4400, 1));
        // Bit 7 marks a character device and is set in 80D3h. For the file below it is clear, and
        // the low bits hold the drive, where 2 is C:.
        EXPECT_EQ(r.edx & 0xFFFF, 0x80D3u);
        EXPECT_FALSE(cf(r));
        r = call(0x21, regs(0x4400, h));
        EXPECT_EQ(r.edx & 0xFFFF, 0x0002u);
        r = call(0x21, regs(0x4408, 3));
        EXPECT_EQ(ax(r), 1u);
        r = call(0x21, regs(0x5700, h, 0x1111, 0x2222));
        EXPECT_FALSE(cf(r));
        EXPECT_EQ(r.ecx & 0xFFFF, 0u);
        // File times are a fixed answer, not the host's: time 0 and date 14 * 512 + 1 * 32 + 1,
        // which is the first day of year 14 after 1980. The values passed in CX and DX must be
        // overwritten.
        EXPECT_EQ(r.edx & 0xFFFF, 0x1C21u);
        EXPECT_FALSE(cf(call(0x21, regs(0x5701, h))));
        r = regs(0x3600, 0xAAAA0000, 0xBBBB0000, 0xCCCC0000);
        r.eflags = 0x203;  // carry is left as it was
        r = call(0x21, r);
        // Free space is fixed too: 64 sectors per cluster * 512 bytes * 32767 free clusters =
        // 1073709056 bytes, just under 1 GiB. Only the low 16 bits of the registers change, so the
        // marks in the upper halves must survive.
        EXPECT_EQ(r.eax, 0x00000040u);
        EXPECT_EQ(r.ebx, 0xAAAA7FFFu);
        EXPECT_EQ(r.ecx, 0xBBBB0200u);
        EXPECT_EQ(r.edx, 0xCCCCFFFFu);
        EXPECT_TRUE(cf(r));
    });
}

}  // namespace
}  // namespace dostest
