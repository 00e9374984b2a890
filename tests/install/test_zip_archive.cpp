/*
 * Checks which archives the ZIP reader accepts, which message it gives for the others, and what it
 * returns for the entries it reads. Most archives are built in memory with one field bent, either
 * through the item's settings or by patching bytes at fixed offsets afterwards. Parsing judges the
 * structure, names, sizes and flags, while the data itself is checked only when an entry is read.
 * The last test repeats the work on archives written by the zip tool and by Python, and is skipped
 * where these are missing.
 */
#include <gtest/gtest.h>

#include "install/media/zip_archive.h"
#include "test_util.h"
#include "zip_writer.h"

namespace {

using mbtest::BuildZip;
using mbtest::File;
using mbtest::ZipItem;

// Folds success and failure into one string, so that a single comparison covers both and a
// mismatch prints the reason. The bytes are taken by value because Parse receives them by move.
std::string ParseError(std::vector<uint8_t> bytes) {
    mb::ZipArchive zip;
    std::string error;
    if (zip.Parse(std::move(bytes), &error)) return "ok";
    return error;
}

TEST(ZipArchive, SmallestArchives) {
    auto empty = BuildZip({});
    // Without entries only the end record remains, and its fixed part is 22 bytes.
    ASSERT_EQ(empty.size(), 22u);
    EXPECT_EQ(ParseError(empty), "ok");
    // One byte less and the end record no longer fits.
    empty.pop_back();
    EXPECT_EQ(ParseError(empty), "not a zip archive");
    EXPECT_EQ(ParseError(mbtest::Bytes(std::string(100, 'x'))), "not a zip archive");
}

TEST(ZipArchive, CommentMustReachTheEnd) {
    auto good = BuildZip({File("a.txt", "hello")}, "a comment");
    EXPECT_EQ(ParseError(good), "ok");
    // The comment has 9 characters but the record now claims 8, so it would end one byte before
    // the end of the file.
    EXPECT_EQ(ParseError(BuildZip({File("a.txt", "hello")}, "a comment", -1)),
              "invalid or unsupported zip directory");
    // A valid record further back does not rescue a bad one near the end.
    auto inner = BuildZip({File("a.txt", "hello")});
    auto outer = inner;
    // Appends a second copy of the end record, so that the file holds two.
    outer.insert(outer.end(), inner.end() - 22, inner.end());
    // The last two bytes of the record are the comment length. It now claims 5 bytes where none
    // follow, and the search must not go on to the earlier record.
    outer[outer.size() - 2] = 5;
    EXPECT_EQ(ParseError(outer), "invalid or unsupported zip directory");
}

TEST(ZipArchive, RecordLimitAndSplitArchives) {
    std::vector<ZipItem> items;
    // 20000 records are the most that is accepted; the item added below makes 20001.
    for (int i = 0; i < 20000; ++i) items.push_back(File("f" + std::to_string(i), ""));
    EXPECT_EQ(ParseError(BuildZip(items)), "ok");
    items.push_back(File("one-more", ""));
    EXPECT_EQ(ParseError(BuildZip(items)), "invalid or unsupported zip directory");
    auto split = BuildZip({File("a", "x")});
    // Offset 4 of the end record is the number of the disk it lies on. A value other than 0 means
    // the archive is split.
    mbtest::Put16(split, split.size() - 22 + 4, 1);
    EXPECT_EQ(ParseError(split), "invalid or unsupported zip directory");
}

TEST(ZipArchive, NamesAreNormalisedAndDuplicatesRefused) {
    mb::ZipArchive zip;
    ASSERT_TRUE(zip.Parse(BuildZip({File("data\\maps\\level1.dat", "map")})));
    ASSERT_EQ(zip.entries().size(), 1u);
    EXPECT_EQ(zip.entries()[0].name, "data/maps/level1.dat");
    // Lookup ignores case and accepts backslashes, while the entry listed above keeps the case it
    // was written with.
    ASSERT_NE(zip.Find("DATA\\MAPS\\LEVEL1.DAT"), nullptr);
    // A folder that is only implied by a file's path cannot be found as an entry.
    EXPECT_EQ(zip.Find("data/maps"), nullptr);
    EXPECT_EQ(ParseError(BuildZip({File("README.TXT", "a"), File("readme.txt", "b")})),
              "duplicate zip path");
    // Folder records count for duplicates although they are not listed: without the trailing slash
    // and ignoring case, both names are the same.
    EXPECT_EQ(ParseError(BuildZip({File("data/", ""), File("DATA", "b")})), "duplicate zip path");
}

TEST(ZipArchive, UnsafePaths) {
    std::string deep;
    // Builds d/d/d and so on with 33 parts, one more than the 32 accepted at the end of the test.
    for (int i = 0; i < 33; ++i) deep += (i ? "/d" : "d");
    std::string ok32;
    for (int i = 0; i < 32; ++i) ok32 += (i ? "/d" : "d");
    // Besides climbing, absolute and empty paths, the list has names that Windows treats
    // specially: a drive prefix, the devices con and lpt1, and a part ending in a space. The long
    // names are there for the length limits.
    for (const std::string& name : std::vector<std::string>{
             "../x", "x/./y", "/x", "x//y", "c:/x", "con.txt", "lpt1", "dir /x",
             std::string(256, 'n'), deep, std::string(""), std::string(1025, 'a')}) {
        EXPECT_EQ(ParseError(BuildZip({File(name, "x")})), "unsafe zip path") << name;
    }
    EXPECT_EQ(ParseError(BuildZip({File(ok32, "x")})), "ok");
}

TEST(ZipArchive, FoldersAreCheckedAndDropped) {
    mb::ZipArchive zip;
    ASSERT_TRUE(zip.Parse(BuildZip({File("maps/", ""), File("maps/a", "1")})));
    ASSERT_EQ(zip.entries().size(), 1u);
    EXPECT_EQ(zip.entries()[0].name, "maps/a");
    // A folder record must not carry data.
    EXPECT_EQ(ParseError(BuildZip({File("maps/", "12345")})), "damaged zip folder");
}

TEST(ZipArchive, LinksAndSpecialFiles) {
    // The upper 16 bits hold a Unix mode whose top four bits give the file type: 0xA1FF starts
    // with 0xA, a symbolic link, and 0x81A4 with 8, a regular file. The lower bits hold DOS
    // attributes. In the 0x20 case the mode is 0, which must not count as a special file.
    struct Case {
        uint32_t attributes;
        const char* expect;
    } cases[] = {
        {0xA1FFu << 16, "unsafe zip link"},  // symbolic link
        {0x61B6u << 16, "unsafe zip link"},  // block device
        {0x1000u << 16, "unsafe zip link"},  // fifo
        {0x400, "unsafe zip link"},          // reparse point
        {0x81A4u << 16, "ok"},               // regular file
        {0x20, "ok"},                        // made on DOS
    };
    for (const Case& c : cases) {
        ZipItem item = File("a", "x");
        item.attributes = c.attributes;
        EXPECT_EQ(ParseError(BuildZip({item})), c.expect) << std::hex << c.attributes;
    }
}

TEST(ZipArchive, SizeLimits) {
    // Only the headers claim the size; no data of that length exists. Parsing can therefore be
    // tested at the limits without allocating gigabytes.
    auto sized = [](std::string name, uint32_t size) {
        ZipItem item = File(std::move(name), "");
        item.override_sizes = true;
        item.usize = size;
        return item;
    };
    // Exactly 1 GiB for one entry is accepted; the next line adds one byte.
    EXPECT_EQ(ParseError(BuildZip({sized("a", 1073741824u)})), "ok");
    EXPECT_EQ(ParseError(BuildZip({sized("a", 1073741825u)})), "zip contents are too large");
    // No entry here exceeds its own limit. The sum of 2147483649 bytes, one over 2 GiB, is what
    // gets refused.
    EXPECT_EQ(
        ParseError(BuildZip({sized("a", 1073741824u), sized("b", 1073741824u), sized("c", 1)})),
        "zip contents are too large");
    // This value marks a size that is kept in a zip64 field, so it must give its own message and
    // not the one about large contents.
    EXPECT_EQ(ParseError(BuildZip({sized("a", 0xFFFFFFFFu)})), "zip64 archives are not supported");
}

TEST(ZipArchive, FlagsAndMethods) {
    ZipItem encrypted = File("a", "x");
    encrypted.flags = 1;
    EXPECT_EQ(ParseError(BuildZip({encrypted})), "encrypted or unsupported zip entry");
    ZipItem strong = File("a", "x");
    // Bit 6 stands for strong encryption. Bit 0 is left clear, so this flag has to be refused by
    // itself.
    strong.flags = 0x40;
    EXPECT_EQ(ParseError(BuildZip({strong})), "encrypted or unsupported zip entry");
    ZipItem bzip = File("a", "x");
    bzip.method = 12;
    EXPECT_EQ(ParseError(BuildZip({bzip})), "encrypted or unsupported zip entry");

    ZipItem descriptor = File("a", "hello", 8);
    // Bit 3 says that the CRC and sizes follow the data, so zeros in the local header are allowed
    // and the reader has to use the directory's values.
    descriptor.flags = 0x08;
    descriptor.descriptor_zeros = true;
    mb::ZipArchive zip;
    ASSERT_TRUE(zip.Parse(BuildZip({descriptor})));
    std::vector<uint8_t> out;
    ASSERT_TRUE(zip.Read(zip.entries()[0], out));
    EXPECT_EQ(out, mbtest::Bytes("hello"));
    // Without the bit the same zeros contradict the directory.
    descriptor.flags = 0;
    EXPECT_EQ(ParseError(BuildZip({descriptor})), "damaged zip entry");
}

TEST(ZipArchive, DataMustLieBeforeTheDirectory) {
    auto bytes = BuildZip({File("a", "hello")});
    // Claim a compressed size that runs into the central directory.
    mbtest::Put32(bytes, 18, 5000);
    // The directory record is 46 bytes plus a name of one, and the end record 22. The archive has
    // 105 bytes, so the directory starts at 36, right after 30 + 1 + 5 bytes of local record.
    size_t central = bytes.size() - 22 - 47;
    mbtest::Put32(bytes, central + 20, 5000);
    EXPECT_EQ(ParseError(bytes), "damaged zip entry");
    // A local header offset far outside the data must not wrap.
    bytes = BuildZip({File("a", "hello")});
    // In 32 bits, 0xFFFFFFF0 plus the 30 bytes of a local header would wrap to 14, which lies
    // inside the file.
    mbtest::Put32(bytes, central + 42, 0xFFFFFFF0u);
    EXPECT_EQ(ParseError(bytes), "damaged zip entry");
}

TEST(ZipArchive, ReadChecksEntries) {
    auto bytes = BuildZip({File("a.txt", "stored text"), File("b.txt", std::string(5000, 'q'), 8),
                           File("empty", "")});
    mb::ZipArchive zip;
    // Parse gets a copy here, so bytes can be altered and parsed again below.
    ASSERT_TRUE(zip.Parse(bytes));
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(zip.Read(zip.entries()[1], out, &error));
    EXPECT_EQ(out, std::vector<uint8_t>(5000, 'q'));
    // out still holds 5000 bytes from the previous read, so this also shows that old contents are
    // cleared.
    ASSERT_TRUE(zip.Read(zip.entries()[2], out, &error));
    EXPECT_TRUE(out.empty());

    bytes[30 + 5] ^= 1;  // alter the stored data of a.txt
    // Parsing succeeds despite the altered data, because checksums are compared only in Read.
    ASSERT_TRUE(zip.Parse(bytes));
    EXPECT_FALSE(zip.Read(zip.entries()[0], out, &error));
    EXPECT_EQ(error, "a.txt: checksum mismatch");

    mb::ZipEntry odd = zip.entries()[0];
    // A stored entry must have equal sizes. The change is made to a copy, so the archive's own
    // entry stays usable.
    odd.size = odd.compressed_size + 1;
    EXPECT_FALSE(zip.Read(odd, out, &error));
    EXPECT_EQ(error, "a.txt: damaged zip entry");

    // A callback returning false stops the read. The data of this entry is still altered, so the
    // message also shows that the cancel came before the checksum.
    EXPECT_FALSE(zip.Read(zip.entries()[0], out, &error, [](uint64_t) { return false; }));
    EXPECT_EQ(error, "a.txt: cancelled");
    // For a deflated entry the stop shows up as a failed inflate, so the message alone does not
    // tell a cancel from damage.
    EXPECT_FALSE(zip.Read(zip.entries()[1], out, &error, [](uint64_t) { return false; }));
    EXPECT_EQ(error, "b.txt: cannot inflate");
}

TEST(ZipArchive, ReadsArchivesMadeByRealTools) {
    if (!mbtest::HaveTool("zip") || !mbtest::HaveTool("python3"))
        GTEST_SKIP() << "zip or python3 missing";
    mbtest::TempDir dir;
    auto big = mbtest::Pattern(300000, 4, 20);
    mbtest::WriteFile(dir / "src/DATA/MB.EXE", big);
    mbtest::WriteText(dir / "src/readme.txt", "readme text\n");
    mbtest::WriteText(dir / "src/empty.txt", "");
    // Both archives are written one level above src, so that neither ends up packed into the
    // other.
    ASSERT_EQ(mbtest::Run("cd " + mbtest::Quote(dir / "src") +
                          " && zip -r -q ../deflated.zip . && zip -r -q -0 ../stored.zip ."),
              0);
    // zip reading standard input writes zip64 records and a FIFO's mode: refused.
    ASSERT_EQ(mbtest::Run("cd " + mbtest::Quote(dir / "src") +
                          " && cat readme.txt | zip -q ../stdin.zip -"),
              0);
    // The exact reason is left open; only acceptance would be wrong.
    EXPECT_NE(ParseError(mbtest::ReadFile(dir / "stdin.zip")), "ok");
    // Python's zipfile writing to a pipe uses data descriptors (flag bit 3, zero local sizes).
    mbtest::WriteText(dir / "stream.py",
                      "import zipfile,sys\n"
                      "z=zipfile.ZipFile(sys.stdout.buffer,'w',zipfile.ZIP_DEFLATED)\n"
                      "z.writestr('readme.txt','readme text\\n')\n"
                      "z.close()\n");
    ASSERT_EQ(mbtest::Run("python3 " + mbtest::Quote(dir / "stream.py") + " | cat > " +
                          mbtest::Quote(dir / "stream.zip")),
              0);
    {
        // Byte 6 is the low byte of the flags in the first local header. The check makes sure the
        // script really produced the streamed form this case is about.
        auto bytes = mbtest::ReadFile(dir / "stream.zip");
        ASSERT_GT(bytes.size(), 30u);
        EXPECT_TRUE(bytes[6] & 0x08);  // really streamed with a descriptor
    }
    for (const char* name : {"deflated.zip", "stored.zip", "stream.zip"}) {
        mb::ZipArchive zip;
        std::string error;
        ASSERT_TRUE(zip.Parse(mbtest::ReadFile(dir / name), &error)) << name << ": " << error;
        for (const mb::ZipEntry& e : zip.entries()) {
            std::vector<uint8_t> out;
            ASSERT_TRUE(zip.Read(e, out, &error)) << error;
            if (e.name == "DATA/MB.EXE") {
                EXPECT_EQ(out, big);
            }
            if (e.name == "readme.txt" || e.name == "-") {
                EXPECT_EQ(out, mbtest::Bytes("readme text\n"));
            }
        }
        // The loop above would pass without checking anything if no entries were listed.
        EXPECT_GE(zip.entries().size(), 1u);
    }
    // A symbolic link stored as a link is refused.
    std::filesystem::create_symlink("readme.txt", dir / "src/link");
    // The -y option stores the link itself instead of the file it points to.
    ASSERT_EQ(mbtest::Run("cd " + mbtest::Quote(dir / "src") +
                          " && zip -q -y ../links.zip readme.txt link"),
              0);
    EXPECT_EQ(ParseError(mbtest::ReadFile(dir / "links.zip")), "unsafe zip link");
    // Encrypted entries are refused.
    ASSERT_EQ(mbtest::Run("cd " + mbtest::Quote(dir / "src") +
                          " && zip -q -P secret ../locked.zip readme.txt"),
              0);
    EXPECT_EQ(ParseError(mbtest::ReadFile(dir / "locked.zip")),
              "encrypted or unsupported zip entry");
    // Python's zipfile: stored and deflated members, a folder record.
    std::string script =
        "import zipfile,sys\n"
        "z=zipfile.ZipFile(sys.argv[1],'w')\n"
        "z.writestr('Game/', '')\n"
        "z.writestr(zipfile.ZipInfo('Game/a.txt'), 'alpha')\n"
        "z.writestr('Game/b.bin', b'\\x00'*70000, compress_type=zipfile.ZIP_DEFLATED)\n"
        "z.close()\n";
    mbtest::WriteText(dir / "make.py", script);
    ASSERT_EQ(mbtest::Run("python3 " + mbtest::Quote(dir / "make.py") + " " +
                          mbtest::Quote(dir / "py.zip")),
              0);
    mb::ZipArchive zip;
    std::string error;
    ASSERT_TRUE(zip.Parse(mbtest::ReadFile(dir / "py.zip"), &error)) << error;
    // The script writes three records; the folder Game/ is dropped from the list.
    ASSERT_EQ(zip.entries().size(), 2u);
    std::vector<uint8_t> out;
    // Found in spite of the different case. The result is dereferenced directly, so the entry has
    // to exist.
    ASSERT_TRUE(zip.Read(*zip.Find("game/b.bin"), out, &error)) << error;
    EXPECT_EQ(out, std::vector<uint8_t>(70000, 0));
}

}  // namespace
