/*
 * Builds small ISO images in a temporary directory, damages or wraps some of them, and checks what
 * the disc reader makes of them. Most tests go through Open, which also resolves CUE sheets and
 * caches images; a few call Load on a fresh object to get at the parser directly. Failures are
 * compared by their exact error text, so rewording a message breaks these tests. One test uses
 * external ISO tools when they are installed, to check the reader against images that IsoWriter
 * did not make.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "install/media/disc_image.h"
#include "install/versions/sha256.h"
#include "iso_writer.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using mbtest::IsoDir;
using mbtest::IsoFile;
using mbtest::IsoNode;

// The identifiers cover the stored forms the reader has to normalise: with a version suffix, with
// an empty extension (MASTER.;1 is listed as MASTER), and with no suffix at all. They are
// deliberately not in sorted order, since the listing is expected to be sorted. MB.EXE is large
// enough to need more than one piece in Visit.
IsoNode GameDisc() {
    return IsoDir("", {IsoDir("DATA", {IsoFile("MB.EXE;1", mbtest::Pattern(600000, 2)),
                                       IsoFile("MASTER.;1", mbtest::Bytes("master"))}),
                       IsoFile("SETUP.EXE;1", mbtest::Bytes("MZsetup")),
                       IsoFile("README.;1", mbtest::Bytes("read me")),
                       IsoFile("NOVERSION", mbtest::Bytes("nv")), IsoFile("EMPTY.TXT;1", {})});
}

// Writes the bytes under the given name and opens that file. The result is null on failure, with
// the reason in error if one was passed.
std::shared_ptr<const mb::DiscImage> OpenBytes(const mbtest::TempDir& dir, const std::string& name,
                                               const std::vector<uint8_t>& bytes,
                                               std::string* error = nullptr) {
    mbtest::WriteFile(dir / name, bytes);
    return mb::DiscImage::Open(dir / name, error);
}

std::vector<std::string> Paths(const mb::DiscImage& image) {
    std::vector<std::string> out;
    for (const auto& e : image.entries) out.push_back(e.path);
    return out;
}

TEST(DiscImage, ListsFilesInAllThreeSectorFormats) {
    mbtest::TempDir dir;
    // The trailing spaces of the label must be gone after loading, along with the padding the
    // writer adds up to 32 bytes.
    auto iso = mbtest::BuildIso(GameDisc(), "MIREBROOK_CD   ");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t sector_size, data_offset;
    } cases[] = {{"plain.iso", iso, 2048, 0},
                 {"mode1.bin", mbtest::WrapRaw(iso, 16), 2352, 16},
                 {"mode2.bin", mbtest::WrapRaw(iso, 24), 2352, 24}};
    for (const Case& c : cases) {
        std::string error;
        auto image = OpenBytes(dir, c.name, c.bytes, &error);
        ASSERT_TRUE(image) << c.name << ": " << error;
        EXPECT_EQ(image->sector_size, c.sector_size);
        EXPECT_EQ(image->data_offset, c.data_offset);
        EXPECT_EQ(image->label, "MIREBROOK_CD");
        EXPECT_EQ(Paths(*image),
                  (std::vector<std::string>{"DATA/MASTER", "DATA/MB.EXE", "EMPTY.TXT", "NOVERSION",
                                            "README", "SETUP.EXE"}));
        // Lookup ignores case and accepts backslashes, but a leading slash is not stripped, so the
        // next lookup finds nothing.
        const mb::DiscEntry* exe = image->Find("data\\mb.exe");
        ASSERT_NE(exe, nullptr);
        EXPECT_EQ(image->Find("/DATA/MB.EXE"), nullptr);
        EXPECT_EQ(exe->size, 600000u);

        std::vector<uint64_t> pieces;
        std::vector<uint8_t> got;
        EXPECT_TRUE(image->Visit(*exe, [&](const uint8_t* p, uint64_t n) {
            pieces.push_back(n);
            got.insert(got.end(), p, p + n);
            return true;
        }));
        // Visit hands out at most 524,288 bytes at a time, and 524,288 + 75,712 = 600,000. The
        // piece size must be the same for plain and raw images.
        EXPECT_EQ(pieces, (std::vector<uint64_t>{524288, 75712}));
        EXPECT_EQ(got, mbtest::Pattern(600000, 2));
        std::string digest;
        EXPECT_TRUE(image->Sha256(*exe, digest));
        EXPECT_EQ(digest, mb::Sha256Hex(got.data(), got.size()));

        std::ifstream in(image->path, std::ios::binary);
        std::vector<uint8_t> part(5000);
        // Starting 8 bytes before a sector boundary, the 5000 bytes split into 8 + 2048 + 2048 +
        // 896 and so touch four sectors.
        ASSERT_TRUE(image->Read(in, *exe, 2040, part.data(), part.size()));
        EXPECT_TRUE(std::equal(part.begin(), part.end(), got.begin() + 2040));
        EXPECT_TRUE(image->Read(in, *exe, 600000, part.data(), 0));
        EXPECT_FALSE(image->Read(in, *exe, 600000, part.data(), 1));
        // Offset 1 plus this count wraps to 0, so the bounds check must not rely on the plain sum.
        EXPECT_FALSE(image->Read(in, *exe, 1, part.data(), UINT64_MAX));

        const mb::DiscEntry* empty = image->Find("empty.txt");
        ASSERT_NE(empty, nullptr);
        bool called = false;
        // An empty file is a successful visit with no callback at all; the callback returns true,
        // so a stray call would show up only through the flag.
        EXPECT_TRUE(image->Visit(*empty, [&](const uint8_t*, uint64_t) { return called = true; }));
        EXPECT_FALSE(called);
        // A callback that returns false stops the visit, and Visit reports that as failure.
        EXPECT_FALSE(image->Visit(*exe, [](const uint8_t*, uint64_t) { return false; }));
    }
}

TEST(DiscImage, SizeProbesAndDescriptorType) {
    mbtest::TempDir dir;
    // One byte less than 17 sectors (17 * 2048 = 34,816), so the descriptor in sector 16 cannot be
    // complete.
    std::vector<uint8_t> small(34815, 0);
    std::string error;
    EXPECT_FALSE(OpenBytes(dir, "small.iso", small, &error));
    EXPECT_EQ(error, (dir / "small.iso").string() + " is not an ISO 9660 disc image");

    // 34,816 bytes with a descriptor at 32,768 and an empty root: loads plain.
    std::vector<uint8_t> tiny(34816, 0);
    tiny[32768] = 1;
    std::memcpy(&tiny[32769], "CD001", 5);
    EXPECT_TRUE(OpenBytes(dir, "tiny.iso", tiny, &error)) << error;

    auto iso = mbtest::BuildIso(GameDisc());
    // Only the type byte changes; the CD001 mark stays intact. A descriptor of another type must
    // not be taken for the primary one.
    iso[16 * 2048] = 2;
    EXPECT_FALSE(OpenBytes(dir, "type2.iso", iso, &error));
    EXPECT_EQ(error, (dir / "type2.iso").string() + " is not an ISO 9660 disc image");
    EXPECT_FALSE(mb::DiscImage::Open(dir / "missing.iso", &error));
    EXPECT_EQ(error, "cannot read " + (dir / "missing.iso").string());
    mb::DiscImage fresh;
    EXPECT_FALSE(fresh.Load(dir.path(), &error));
    EXPECT_EQ(error, "the disc image named by " + dir.path().string() + " was not found");
}

TEST(DiscImage, DamagedDirectories) {
    mbtest::TempDir dir;
    // Builds an image from the tree, opens it, and folds the outcome into one string: "ok" or the
    // error text. The name d.iso is reused for each tree, which lets one msg serve them all.
    auto damaged = [&](IsoNode root) {
        std::string error;
        auto image = OpenBytes(dir, "d.iso", mbtest::BuildIso(std::move(root)), &error);
        if (image) return std::string("ok");
        return error;
    };
    const std::string msg = "the directory of " + (dir / "d.iso").string() + " is damaged";
    // AUX and CON are reserved device names on Windows, with or without an extension, and a colon
    // is not allowed in a file name there. Such entries make the whole image fail instead of being
    // skipped.
    EXPECT_EQ(damaged(IsoDir("", {IsoFile("AUX.DAT;1", {1})})), msg);
    EXPECT_EQ(damaged(IsoDir("", {IsoFile("CON", {1})})), msg);
    EXPECT_EQ(damaged(IsoDir("", {IsoFile("A:B;1", {1})})), msg);
    // The two names differ only in case, which counts as the same path because lookups ignore
    // case.
    EXPECT_EQ(damaged(IsoDir("", {IsoFile("a.txt;1", {1}), IsoFile("A.TXT;1", {2})})),
              "duplicate disc path");
    // The image has only 20 sectors: 18 before the root directory, one for the root and one for
    // the file's single byte. Sector 1000 is therefore far outside.
    IsoNode beyond = IsoFile("FAR.DAT;1", {1});
    beyond.force = true;
    beyond.extent = 1000;
    beyond.length = 10;
    EXPECT_EQ(damaged(IsoDir("", {beyond})), msg);
    // The byte offset of this extent is about 8.8 TB, which does not fit in 32 bits. Computed in
    // 32 bits it would wrap, so this guards the width of the arithmetic.
    IsoNode huge = IsoFile("HUGE.DAT;1", {1});
    huge.force = true;
    huge.extent = 0xFFFFFFFFu;
    huge.length = 0xFFFFFFFFu;
    EXPECT_EQ(damaged(IsoDir("", {huge})), msg);
    // A zero-length file has nothing to read, so its extent is not checked, however wild it is.
    IsoNode nothing = IsoFile("ZERO.DAT;1", {});
    nothing.force = true;
    nothing.extent = 0xFFFFFF00u;
    nothing.length = 0;
    EXPECT_EQ(damaged(IsoDir("", {nothing})), "ok");

    // 16 levels below the root are read, 17 are not.
    auto chain = [](int levels) {
        IsoNode node = IsoFile("LEAF.TXT;1", {1});
        for (int i = levels; i >= 1; --i) node = IsoDir("D" + std::to_string(i), {node});
        return IsoDir("", {node});
    };
    EXPECT_EQ(damaged(chain(16)), "ok");
    EXPECT_EQ(damaged(chain(17)), msg);

    // A record whose length byte is below 34.
    auto iso = mbtest::BuildIso(GameDisc());
    // Reads the low two bytes of the root's extent from its record at offset 156 of the
    // descriptor. The two 34-byte records for the directory itself and its parent come first, so
    // byte 68 of the root is the length byte of the DATA record, normally 38.
    uint32_t root = iso[16 * 2048 + 158] | iso[16 * 2048 + 159] << 8;
    iso[root * 2048 + 68] = 20;
    EXPECT_FALSE(OpenBytes(dir, "short.iso", iso));
}

TEST(DiscImage, CacheSharesAndReloads) {
    mbtest::TempDir dir;
    mbtest::WriteFile(dir / "a.iso", mbtest::BuildIso(GameDisc()));
    auto first = mb::DiscImage::Open(dir / "a.iso");
    auto second = mb::DiscImage::Open(dir / "a.iso");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    // Only the timestamp moves, not the content. That alone must produce a new object, while the
    // old one stays usable for whoever still holds it.
    fs::last_write_time(dir / "a.iso",
                        fs::last_write_time(dir / "a.iso") + std::chrono::seconds(5));
    auto third = mb::DiscImage::Open(dir / "a.iso");
    ASSERT_TRUE(third);
    EXPECT_NE(third.get(), first.get());
    EXPECT_EQ(first->entries.size(), third->entries.size());

    // With 32 images cached, a 33rd drops the one whose path sorts first.
    mbtest::TempDir many;
    auto iso = mbtest::BuildIso(IsoDir("", {IsoFile("X;1", {1})}));
    // Holding each image keeps its address in use. Without this, a reloaded img00 could land at
    // the freed address and the pointer comparison below would mean nothing.
    std::vector<std::shared_ptr<const mb::DiscImage>> held;
    for (int i = 0; i < 33; ++i) {
        char name[16];
        // Two digits keep the path order equal to the numeric order, so img00 sorts first and
        // img32 last.
        std::snprintf(name, sizeof name, "img%02d.iso", i);
        mbtest::WriteFile(many / name, iso);
        held.push_back(mb::DiscImage::Open(many / name));
    }
    EXPECT_NE(mb::DiscImage::Open(many / "img00.iso").get(), held[0].get());
    EXPECT_EQ(mb::DiscImage::Open(many / "img32.iso").get(), held[32].get());
}

// The link's target is a valid image, so the link itself is the only reason for the refusal.
TEST(DiscImage, LinkedImagesAreRefused) {
    mbtest::TempDir dir;
    mbtest::WriteFile(dir / "a.iso", mbtest::BuildIso(GameDisc()));
    fs::create_symlink(dir / "a.iso", dir / "link.iso");
    std::string error;
    EXPECT_FALSE(mb::DiscImage::Open(dir / "link.iso", &error));
    EXPECT_EQ(error, "Cannot import a linked disc image.");
}

TEST(CueSheet, FindsTheDataFile) {
    mbtest::TempDir dir;
    auto bin = mbtest::WrapRaw(mbtest::BuildIso(GameDisc()), 16);
    mbtest::WriteFile(dir / "disc.bin", bin);
    mbtest::WriteText(dir / "track2.wav", "RIFF");
    const std::string invalid = "Invalid CUE file. Select the data BIN or its matching CUE.";
    // Accepted sheets show what is tolerated: another letter case, a byte order mark, CRLF line
    // ends, unquoted names and a leading ./ before the name. Directories, an unclosed quote, a
    // missing file type or no BINARY entry are refused. The byte order mark sits in its own string
    // literal because the F of FILE would otherwise be read as another hex digit of the last
    // escape.
    struct Case {
        std::string sheet;
        std::string expect;  // "ok" or the error text
    } cases[] = {
        {"FILE \"Disc.BIN\" BINARY\n  TRACK 01 MODE1/2352\n", "ok"},
        {"\xEF\xBB\xBF"
         "FILE disc.bin BINARY\r\n  TRACK 01 MODE1/2352\r\n",
         "ok"},
        {"file ./disc.bin binary\nFILE track2.wav WAVE\n", "ok"},
        {"FILE \"disc.bin\" BINARY\nFILE \"missing.wav\" WAVE\n",
         "Missing or unsafe CUE companion: missing.wav"},
        {"FILE \"track2.wav\" WAVE\n", invalid},
        {"FILE \"sub/disc.bin\" BINARY\n", invalid},
        {"FILE \"../disc.bin\" BINARY\n", invalid},
        {"FILE \"disc.bin\"\n", invalid},
        {"FILE \"disc.bin BINARY\n", invalid},
        {"REM nothing here\n", invalid},
    };
    for (const Case& c : cases) {
        mbtest::WriteText(dir / "game.cue", c.sheet);
        std::string error;
        auto image = mb::DiscImage::Open(dir / "game.cue", &error);
        if (c.expect == "ok") {
            ASSERT_TRUE(image) << c.sheet << ": " << error;
            // The image reports the BIN as found on disk, not the CUE and not the spelling used in
            // the sheet, such as Disc.BIN.
            EXPECT_EQ(image->path, dir / "disc.bin");
            EXPECT_EQ(image->sector_size, 2352u);
        } else {
            EXPECT_FALSE(image) << c.sheet;
            EXPECT_EQ(error, c.expect) << c.sheet;
        }
    }
    // The first line alone would be accepted, so the padding, which brings the sheet to 65,558
    // bytes, is what gets it refused.
    mbtest::WriteText(dir / "big.cue", "FILE disc.bin BINARY\n" + std::string(65537, ' '));
    std::string error;
    EXPECT_FALSE(mb::DiscImage::Open(dir / "big.cue", &error));
    EXPECT_EQ(error, invalid);
    fs::create_symlink(dir / "disc.bin", dir / "linked.bin");
    mbtest::WriteText(dir / "link.cue", "FILE linked.bin BINARY\n");
    EXPECT_FALSE(mb::DiscImage::Open(dir / "link.cue", &error));
    EXPECT_EQ(error, "Missing or unsafe CUE companion: linked.bin");
    // These files do not exist: the decision rests on the extension alone, in any letter case, and
    // .inst counts as well as .cue.
    EXPECT_TRUE(mb::IsCueSheet("x/GAME.CUE"));
    EXPECT_TRUE(mb::IsCueSheet("game.Inst"));
    EXPECT_FALSE(mb::IsCueSheet("game.bin"));
}

TEST(DiscImage, ReadsImagesMadeByRealTools) {
    mbtest::TempDir dir;
    // The size is no multiple of 2048 (602 sectors and 1671 bytes) and exceeds two Visit pieces,
    // so the digest covers a partial last sector and several reads.
    auto exe = mbtest::Pattern(1234567, 11);
    mbtest::WriteFile(dir / "src/DATA/MB.EXE", exe);
    mbtest::WriteText(dir / "src/DATA/MASTER", "master");
    mbtest::WriteText(dir / "src/README", "hello");
    std::vector<fs::path> images;
    if (mbtest::HaveTool("xorriso")) {
        ASSERT_EQ(mbtest::Run("xorriso -as mkisofs -V MIREBROOK -o " +
                              mbtest::Quote(dir / "x.iso") + " " + mbtest::Quote(dir / "src")),
                  0);
        images.push_back(dir / "x.iso");
    }
    if (mbtest::HaveTool("genisoimage")) {
        ASSERT_EQ(mbtest::Run("genisoimage -quiet -V MIREBROOK -o " + mbtest::Quote(dir / "g.iso") +
                              " " + mbtest::Quote(dir / "src")),
                  0);
        images.push_back(dir / "g.iso");
    }
    if (images.empty()) GTEST_SKIP() << "no ISO tool";
    // Loops over a copy because the body appends to images, which could invalidate the iterators
    // of a loop over the vector itself.
    for (const fs::path& p : std::vector<fs::path>(images)) {
        auto iso = mbtest::ReadFile(p);
        for (int offset : {16, 24}) {
            fs::path raw = p;
            raw += "." + std::to_string(offset) + ".bin";
            mbtest::WriteFile(raw, mbtest::WrapRaw(iso, offset));
            images.push_back(raw);
        }
    }
    for (const fs::path& p : images) {
        std::string error;
        auto image = mb::DiscImage::Open(p, &error);
        ASSERT_TRUE(image) << p << ": " << error;
        EXPECT_EQ(image->label, "MIREBROOK");
        const mb::DiscEntry* e = image->Find("DATA/MB.EXE");
        ASSERT_NE(e, nullptr) << p;
        std::string digest;
        ASSERT_TRUE(image->Sha256(*e, digest));
        EXPECT_EQ(digest, mb::Sha256Hex(exe.data(), exe.size())) << p;
        EXPECT_NE(image->Find("readme"), nullptr) << p;
    }
}

}  // namespace

namespace {

TEST(DiscImage, LoadLimits) {
    mbtest::TempDir dir;
    // Uses Load on a local object instead of Open. A non-zero grow_to lengthens the file after
    // writing, so forced extents of a gigabyte fall inside the image without the test having to
    // write that much data.
    auto load = [&](IsoNode root, uint64_t grow_to = 0) {
        auto iso = mbtest::BuildIso(std::move(root));
        mbtest::WriteFile(dir / "l.iso", iso);
        if (grow_to) fs::resize_file(dir / "l.iso", grow_to);  // sparse
        mb::DiscImage image;
        std::string error;
        return image.Load(dir / "l.iso", &error);
    };
    // 100,000 files are listed, one more is refused.
    std::vector<IsoNode> files;
    // The files are empty, so the image holds little more than directory records. IsoDir receives
    // a copy of the vector, which is why it can be extended and used again afterwards.
    for (int i = 0; i < 100000; ++i) files.push_back(IsoFile("F" + std::to_string(i), {}));
    EXPECT_TRUE(load(IsoDir("", files)));
    files.push_back(IsoFile("ONEMORE", {}));
    EXPECT_FALSE(load(IsoDir("", files)));

    // Files may total 2 GiB, not more.
    auto sized = [](std::string id, uint32_t sector, uint32_t length) {
        IsoNode n = IsoFile(std::move(id), {});
        n.force = true;
        n.extent = sector;
        n.length = length;
        return n;
    };
    const uint64_t image = 2200000000ull;
    // Both files claim the same sectors, so the total is the sum of the recorded lengths, not of
    // distinct data. Each one fits in the 2.2 GB image by itself, so the single extra byte in the
    // next case can fail only on the total.
    EXPECT_TRUE(load(IsoDir("", {sized("A", 100, 1u << 30), sized("B", 100, 1u << 30)}), image));
    EXPECT_FALSE(
        load(IsoDir("", {sized("A", 100, 1u << 30), sized("B", 100, (1u << 30) + 1)}), image));

    // At most 20,000 directories.
    std::vector<IsoNode> dirs;
    for (int i = 0; i < 19999; ++i) dirs.push_back(IsoDir("D" + std::to_string(i), {}));
    EXPECT_TRUE(load(IsoDir("", dirs)));  // with the root: 20,000
    dirs.push_back(IsoDir("LAST", {}));
    EXPECT_FALSE(load(IsoDir("", dirs)));
}

}  // namespace
