/*
 * Tests files that are composed in memory from ranges of a source file and new bytes, and the
 * table that serves them by path. A ComposedFile is filled piece by piece, added to a
 * VirtualFileTable under a folded key, then opened and read through handles. The service tests go
 * through the callback interface with a small DOS file layer, which asks the table first and falls
 * back to the disk. Installing a table affects the whole process and succeeds only once, so a
 * single test here does it and checks the state before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "tests/text/fixtures.h"
#include "text/composed_file.h"

namespace {

using mb::ComposedFile;
using mb::VirtualFileTable;

// Without a source, the composed file can be opened and read with no file on disk.
ComposedFile BytesOnly(const std::string& bytes) {
    ComposedFile f;
    f.AddBytes(bytes);
    return f;
}

TEST(ComposedFile, PiecesFollowEachOther) {
    ComposedFile f;
    // Empty pieces are dropped, whether they are ranges or bytes, so each stored piece covers at
    // least one byte.
    f.AddRange(10, 0);
    f.AddBytes("");
    EXPECT_EQ(f.size, 0u);
    EXPECT_TRUE(f.pieces.empty());
    f.AddRange(4, 3);
    f.AddBytes("xy");
    f.AddRange(0, 2);
    // Each piece records where it starts in the composed file: the range of 3 bytes at 0, "xy" at
    // 3 and the last range at 5, for a size of 7.
    ASSERT_EQ(f.pieces.size(), 3u);
    EXPECT_EQ(f.pieces[1].offset, 3u);
    EXPECT_EQ(f.pieces[2].offset, 5u);
    EXPECT_EQ(f.size, 7u);
}

TEST(ComposedFile, ReadsAcrossRangesAndNewBytes) {
    mbtest::TempDir dir;
    ComposedFile f;
    f.source = dir.Write("src", "0123456789");
    f.AddRange(4, 3);  // 456
    f.AddBytes("xy");  // xy
    f.AddRange(0, 2);  // 01
    std::ifstream in(f.source, std::ios::binary);
    struct Case {
        uint64_t offset;
        uint64_t count;
        const char* expected;
    } cases[] = {{0, 7, "456xy01"}, {2, 3, "6xy"}, {4, 10, "y01"},
                 {6, 1, "1"},       {7, 3, ""},    {0, 0, ""}};
    // Reading 3 bytes at offset 2 crosses from the source range into the new bytes and gives
    // "6xy". A count beyond the end is cut, so 10 bytes at offset 4 give 3, and a read at offset
    // 7, the size, gives none.
    for (const auto& c : cases) {
        char buf[16] = {};
        const uint64_t n = f.Read(in, c.offset, buf, c.count);
        EXPECT_EQ(std::string(buf, n), c.expected) << c.offset;
    }
}

TEST(VirtualFileTable, KeysFoldCaseAndSeparators) {
    // Both separators become one backslash, runs of them collapse, and ASCII letters turn to lower
    // case.
    EXPECT_EQ(VirtualFileTable::Key("/Game//CD/DATA/Voices"), "\\game\\cd\\data\\voices");
    EXPECT_EQ(VirtualFileTable::Key("\\game\\cd\\data\\voices"), "\\game\\cd\\data\\voices");
    // Dot segments are not resolved and a trailing separator stays, so "a/b" and "a/./b" are
    // different keys.
    EXPECT_EQ(VirtualFileTable::Key("a/./B/../C/"), "a\\.\\b\\..\\c\\");
    // Only the ASCII T is folded; the bytes of the accented capital pass through unchanged, so
    // paths that differ in the case of such letters do not match.
    EXPECT_EQ(VirtualFileTable::Key("\xC3\x89T\xC3\xA9"), "\xC3\x89t\xC3\xA9");
    EXPECT_EQ(VirtualFileTable::Key("//x"), "\\x");
    EXPECT_EQ(VirtualFileTable::Key("").size(), 0u);

    VirtualFileTable table;
    table.Add("/g/DATA/GROUP24", BytesOnly("one"));
    // Both paths fold to the same key, so this replaces the first file: the count stays 1 and the
    // size is that of "second".
    table.Add("\\G\\data\\group24", BytesOnly("second"));
    EXPECT_EQ(table.Count(), 1u);
    uint64_t size = 0;
    ASSERT_TRUE(table.Size("/g//Data/Group24", size));
    EXPECT_EQ(size, 6u);
    EXPECT_FALSE(table.Size("/g/DATA/GROUP2", size));
}

TEST(VirtualFileTable, ListsOnlyTheDirectoryItself) {
    VirtualFileTable table;
    table.Add("/g/PATCH/menufont.mmp", BytesOnly("12"));
    table.Add("/g/PATCH/BOOK.MSP", BytesOnly("1"));
    table.Add("/g/patch/BOOKINT.ENC", BytesOnly("123"));
    table.Add("/g/PATCH/SUB/INNER.TXT", BytesOnly("x"));
    table.Add("TOP", BytesOnly("t"));
    std::vector<std::pair<std::string, uint64_t>> seen;
    std::string name;
    uint64_t size = 0;
    // Names come back in upper case and sorted, whatever the order and case in which they were
    // added. The loop ends when the index passes the last entry. Neither the file inside SUB nor
    // SUB itself is listed.
    for (uint64_t i = 0; table.List("/G/Patch", i, name, size); ++i) seen.emplace_back(name, size);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, uint64_t>>{
                        {"BOOK.MSP", 1}, {"BOOKINT.ENC", 3}, {"MENUFONT.MMP", 2}}));
    EXPECT_TRUE(table.List("/g/patch/", 2, name, size));
    EXPECT_FALSE(table.List("/g/patch", 3, name, size));
    // An empty folder stands for keys without any separator, here only TOP.
    ASSERT_TRUE(table.List("", 0, name, size));
    EXPECT_EQ(name, "TOP");
    EXPECT_FALSE(table.List("", 1, name, size));
}

TEST(VirtualFileTable, OpenReadClose) {
    mbtest::TempDir dir;
    ComposedFile f;
    f.source = dir.Write("VOICES", "ABCDEFGHIJ");
    f.AddBytes("hdr");
    f.AddRange(5, 5);
    VirtualFileTable table;
    // The key is copied out first because the next line moves f, and its source path with it.
    const std::string key = f.source.string();
    table.Add(key, std::move(f));
    table.Add("/only/new", BytesOnly("new bytes"));

    uint64_t size = 0;
    EXPECT_EQ(table.Open("/not/there", size), nullptr);
    // The disk file is named VOICES, yet the lower-case path opens it: the request only finds the
    // table entry, and the entry's own source path is what gets opened.
    VirtualFileTable::Handle* h = table.Open((dir.path() / "voices").string(), size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(size, 8u);
    char buf[16];
    // The composed content is "hdr" plus "FGHIJ", 8 bytes, so 7 are left from offset 1 however
    // many are asked for.
    EXPECT_EQ(VirtualFileTable::Read(h, 1, buf, 100), 7);
    EXPECT_EQ(std::string(buf, 7), "drFGHIJ");
    EXPECT_EQ(VirtualFileTable::Read(h, 8, buf, 1), 0);
    EXPECT_EQ(VirtualFileTable::Read(h, 2, buf, 0), 0);
    VirtualFileTable::Close(h);
    // Closing a null handle is allowed and does nothing.
    VirtualFileTable::Close(nullptr);

    h = table.Open("/only/new", size);  // no source: never touches the disk
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(VirtualFileTable::Read(h, 4, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "bytes");
    VirtualFileTable::Close(h);
}

TEST(VirtualFileTable, ChangedOrMissingSourceFiles) {
    mbtest::TempDir dir;
    ComposedFile f;
    f.source = dir.Write("src", "0123456789");
    f.AddRange(0, 10);
    VirtualFileTable table;
    table.Add("/a", f);
    ComposedFile gone = f;
    // Adding an entry does not check its source. The missing file shows up only when the entry is
    // opened.
    gone.source = dir.path() / "gone";
    table.Add("/b", gone);
    uint64_t size = 0;
    EXPECT_EQ(table.Open("/b", size), nullptr);
    dir.Write("src", "01234");  // shortened after composition
    VirtualFileTable::Handle* h = table.Open("/a", size);
    ASSERT_NE(h, nullptr);
    char buf[16];
    // When the source has become too short, the read fails with -1 instead of returning a short
    // count. The handle must stay usable, because the next read, which fits in the 5 bytes left,
    // succeeds.
    EXPECT_EQ(VirtualFileTable::Read(h, 0, buf, 10), -1);
    EXPECT_EQ(VirtualFileTable::Read(h, 0, buf, 5), 5);
    VirtualFileTable::Close(h);
}

// A small DOS file service over the guest's handle numbers, as the runtime's DOS layer serves
// files: open by DOS path (mapped to a host path, the table asked first), read at the handle's
// position, seek, close, and directory search merging disk entries with composed ones.
class DosFiles {
   public:
    DosFiles(std::filesystem::path root, const mb::VirtualFileCallbacks& vfs)
        : root_(std::move(root)), vfs_(vfs) {}

    // INT 21h AH=3Dh, read-only: returns a handle or -1.
    int Open(const std::string& dos_path) {
        const std::string host = HostPath(dos_path);
        File file;
        uint64_t size = 0;
        // The table is asked before the disk, so a composed file hides a disk file with the same
        // path.
        if (void* v = vfs_.open(host.c_str(), &size)) {
            file.virtual_handle = v;
            file.size = size;
        } else {
            file.disk.open(host, std::ios::binary);
            if (!file.disk) return -1;
            file.disk.seekg(0, std::ios::end);
            file.size = static_cast<uint64_t>(file.disk.tellg());
        }
        const int h = next_++;
        // File holds a stream, which can be moved but not copied.
        files_[h] = std::move(file);
        return h;
    }
    // AH=3Fh: bytes read (0 at the end), -1 on an error.
    int Read(int h, char* buffer, uint32_t count) {
        File& f = files_.at(h);
        if (f.virtual_handle) {
            // The position is capped at the size before subtracting, because a seek may have gone
            // past the end and the unsigned difference would wrap. With size 16, position 13
            // leaves 3 bytes and position 20 leaves 0.
            const uint64_t want = std::min<uint64_t>(count, f.size - std::min(f.size, f.position));
            const int64_t n =
                vfs_.read(f.virtual_handle, f.position, buffer, static_cast<uint32_t>(want));
            if (n < 0) return -1;
            f.position += static_cast<uint64_t>(n);
            return static_cast<int>(n);
        }
        // A read that reached the end leaves the stream in a failed state, and without this reset
        // the seek and all later reads would fail too.
        f.disk.clear();
        f.disk.seekg(static_cast<std::streamoff>(f.position));
        f.disk.read(buffer, count);
        f.position += static_cast<uint64_t>(f.disk.gcount());
        return static_cast<int>(f.disk.gcount());
    }
    // AH=42h, AL=0/1/2.
    uint64_t Seek(int h, int64_t offset, int whence) {
        // Only the stored position changes, for both kinds of file; the next Read applies it.
        // Offsets may be negative: -6 from position 16 gives 10.
        File& f = files_.at(h);
        const int64_t base = whence == 0   ? 0
                             : whence == 1 ? static_cast<int64_t>(f.position)
                                           : static_cast<int64_t>(f.size);
        f.position = static_cast<uint64_t>(base + offset);
        return f.position;
    }
    // AH=3Eh.
    void Close(int h) {
        File& f = files_.at(h);
        // A composed file's handle has to be given back through the callback, while a disk stream
        // closes when its entry is erased.
        if (f.virtual_handle) vfs_.close(f.virtual_handle);
        files_.erase(h);
    }
    // AH=4Eh/4Fh over a folder: disk entries first (composed sizes where below 2^31), then the
    // composed entries not on disk, stopping at a name beyond 8.3.
    std::vector<std::pair<std::string, uint64_t>> List(const std::string& dos_folder) {
        std::vector<std::pair<std::string, uint64_t>> out;
        const std::string host = HostPath(dos_folder);
        std::set<std::string> on_disk;
        for (const auto& e : std::filesystem::directory_iterator(host)) {
            std::string name = e.path().filename().string();
            // Upper case makes disk names comparable with those from the table's list. The cast is
            // needed because toupper is undefined for negative char values.
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            uint64_t size = e.file_size();
            uint64_t composed = 0;
            // A composed size of 2^31 or more is not reported, and the entry keeps its size on
            // disk.
            if (vfs_.size(e.path().string().c_str(), &composed) && composed < (1u << 31)) {
                size = composed;
            }
            on_disk.insert(name);
            out.emplace_back(name, size);
        }
        char name[64];
        uint64_t size = 0;
        for (uint64_t i = 0; vfs_.list(host.c_str(), i, name, sizeof name, &size); ++i) {
            // An 8.3 name has at most 8 + 1 + 3 = 12 characters. A longer one ends the listing
            // rather than being skipped, so names sorted after it are not listed either.
            if (std::strlen(name) > 12) break;
            if (!on_disk.count(name)) out.emplace_back(name, size);
        }
        return out;
    }

   private:
    struct File {
        void* virtual_handle = nullptr;
        std::ifstream disk;
        uint64_t size = 0;
        uint64_t position = 0;
    };

    // C:\X\Y -> <root>/X/Y (the game's own paths keep their case on this disk).
    std::string HostPath(const std::string& dos_path) const {
        // Drops the drive prefix of three characters, such as "C:\", so the path must be absolute
        // and at least that long.
        std::string rest = dos_path.substr(3);
        for (char& c : rest) {
            if (c == '\\') c = '/';
        }
        return (root_ / rest).string();
    }

    std::filesystem::path root_;
    // Held by reference, so the callbacks must outlive this object.
    const mb::VirtualFileCallbacks& vfs_;
    std::map<int, File> files_;
    // DOS programs start with handles 0 to 4 taken by the standard devices, so the first opened
    // file gets 5.
    int next_ = 5;
};

TEST(VirtualFileService, GuestFileCallsReadComposedFiles) {
    mbtest::TempDir dir;
    dir.Write("MB/CD/DATA/VOICES", "original-voices-audio");
    dir.Write("MB/PATCH/README.TXT", "disk file");
    dir.Write("MB/PATCH/BOOK.MSP", "old sprites");

    EXPECT_EQ(mb::InstalledVirtualFiles(), nullptr);
    const auto& vfs = mb::VirtualFileService();
    uint64_t size = 0;
    // With no table installed the service finds nothing, even for a path that exists on disk.
    EXPECT_EQ(vfs.open((dir.path() / "MB/CD/DATA/VOICES").c_str(), &size), nullptr);

    VirtualFileTable table;
    ComposedFile voices;
    voices.source = dir.path() / "MB/CD/DATA/VOICES";
    voices.AddBytes("TRANSLATED");
    voices.AddRange(15, 6);  // "-audio" from the game's file
    // Keys are matched ignoring case and separator style.
    table.Add((dir.path() / "mb/cd/data/voices").string(), std::move(voices));
    table.Add((dir.path() / "MB/PATCH/BOOKINT.ENC").string(), BytesOnly("scrambled book"));
    table.Add((dir.path() / "MB/PATCH/BOOK.MSP").string(), BytesOnly("new"));
    table.Add((dir.path() / "MB/PATCH/LONGFILENAME.TEXT").string(), BytesOnly("x"));
    ASSERT_TRUE(mb::InstallVirtualFiles(std::move(table)));
    ASSERT_NE(mb::InstalledVirtualFiles(), nullptr);
    // A second install is refused and the first table, with its 4 entries, stays in force.
    EXPECT_FALSE(mb::InstallVirtualFiles(VirtualFileTable{}));
    EXPECT_EQ(mb::InstalledVirtualFiles()->Count(), 4u);

    DosFiles dos(dir.path(), vfs);
    const int h = dos.Open("C:\\MB\\CD\\DATA\\VOICES");
    ASSERT_GE(h, 0);
    char buf[64];
    // Ten new bytes and six from the source give 16.
    EXPECT_EQ(dos.Seek(h, 0, 2), 16u);
    dos.Seek(h, 5, 0);
    // Offset 5 lies in the new bytes and the read runs on into the source range, so this covers
    // the seam between the two pieces.
    ASSERT_EQ(dos.Read(h, buf, 8), 8);
    EXPECT_EQ(std::string(buf, 8), "LATED-au");
    ASSERT_EQ(dos.Read(h, buf, 64), 3);
    EXPECT_EQ(std::string(buf, 3), "dio");
    EXPECT_EQ(dos.Read(h, buf, 64), 0);
    dos.Seek(h, -6, 1);
    ASSERT_EQ(dos.Read(h, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "-au");
    dos.Close(h);

    const int book = dos.Open("C:\\MB\\PATCH\\BOOKINT.ENC");  // exists only composed
    ASSERT_GE(book, 0);
    ASSERT_EQ(dos.Read(book, buf, 64), 14);
    dos.Close(book);
    const int readme = dos.Open("C:\\MB\\PATCH\\README.TXT");  // no composed file: the disk's
    ASSERT_EQ(dos.Read(readme, buf, 64), 9);
    EXPECT_EQ(std::string(buf, 9), "disk file");
    dos.Close(readme);

    auto listing = dos.List("C:\\MB\\PATCH");
    // Disk entries come in no fixed order, so only those first two are sorted; the composed entry
    // stays behind them. BOOK.MSP shows its composed size of 3 rather than the 11 bytes on disk,
    // and LONGFILENAME.TEXT is left out for its length.
    std::sort(listing.begin(), listing.begin() + 2);
    EXPECT_EQ(listing, (std::vector<std::pair<std::string, uint64_t>>{
                           {"BOOK.MSP", 3}, {"README.TXT", 9}, {"BOOKINT.ENC", 14}}));
}

TEST(VirtualFileService, HandleSeekAndSequentialReads) {
    VirtualFileTable table;
    table.Add("/f", BytesOnly("0123456789"));
    uint64_t size = 0;
    VirtualFileTable::Handle* h = table.Open("/f", size);
    ASSERT_NE(h, nullptr);
    char buf[8];
    uint64_t pos = 0;
    EXPECT_EQ(VirtualFileTable::ReadNext(h, buf, 4), 4);
    EXPECT_EQ(VirtualFileTable::ReadNext(h, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "4567");
    // Three bytes before the end of 10 is position 7, so a request for 8 bytes returns 3.
    ASSERT_TRUE(VirtualFileTable::Seek(h, -3, VirtualFileTable::Whence::kEnd, pos));
    EXPECT_EQ(pos, 7u);
    EXPECT_EQ(VirtualFileTable::ReadNext(h, buf, 8), 3);
    EXPECT_EQ(VirtualFileTable::ReadNext(h, buf, 8), 0);
    // From position 10 this would land at -1. The seek is refused and the position stays where it
    // was.
    EXPECT_FALSE(VirtualFileTable::Seek(h, -11, VirtualFileTable::Whence::kCurrent, pos));
    EXPECT_EQ(h->position, 10u);
    // Seeking past the end is allowed; reading there simply returns nothing.
    ASSERT_TRUE(VirtualFileTable::Seek(h, 20, VirtualFileTable::Whence::kSet, pos));
    EXPECT_EQ(VirtualFileTable::ReadNext(h, buf, 8), 0);
    VirtualFileTable::Close(h);
}

}  // namespace
