/*
 * Checks what InnoSetup::Open makes of an installer before any data is unpacked: which files it
 * lists, under which paths and sizes, and which error it gives. Most tests start from the two-file
 * fixture, change one thing in it or in the built bytes, and open the result from a temporary
 * folder. There are three kinds of outcome: a usable setup, a refusal with a message, and no setup
 * with an empty error for executables that are not such installers. Where the listing alone proves
 * too little, the files are extracted as well.
 */
#include <gtest/gtest.h>

#include "inno_test_util.h"

namespace {

using namespace mbtest;

// Used for broken structures. A readable version that is not supported gets kVersion instead, and
// the tests keep the two apart.
const char kDamaged[] = "The installer's setup data is damaged.";
const char kVersion[] =
    "This installer uses an Inno Setup version that cannot be read. Install the game with it, "
    "then import the installed folder.";

// The smallest normal installer: two data entries of 70000 and 10 bytes, each installed once.
// Tests refer to its entries by index, so the order matters.
InnoFixture TwoFiles() {
    InnoFixture f;
    f.data = {DataOf(Pattern(70000, 1, 30)), DataOf(Bytes("group data"))};
    f.files = {AppFile("{app}\\MB.EXE", 0), AppFile("{app}\\DATA\\GROUP01", 1)};
    return f;
}

TEST(InnoSetup, ReadsAndExtractsAnInstaller) {
    TempDir dir;
    InnoFixture f = TwoFiles();
    // The seven entries from here to the deep path are all left out of the list without an error.
    // They use a dosbox or __support folder, a place outside {app}, a path with "..", a reserved
    // device name, an external source or too many levels.
    f.files.push_back(AppFile("{app}\\dosbox\\dosbox.exe", 0));
    f.files.push_back(AppFile("{app}\\__support\\x.dat", 0));
    f.files.push_back(AppFile("{tmp}\\helper.dll", 1));
    f.files.push_back(AppFile("{app}\\a\\..\\b", 1));
    // Windows reserves CON as a device name even with an extension.
    f.files.push_back(AppFile("{app}\\con.txt", 1));
    InnoFileEntry external = AppFile("{app}\\EXTERNAL.DAT", 1);
    // A source path means the file is read from beside the installer, so its bytes are not in the
    // data.
    external.source = "{src}\\external.dat";
    f.files.push_back(external);
    std::string deep = "{app}";
    for (int i = 0; i < 17; ++i) deep += "\\d";
    f.files.push_back(AppFile(deep, 1));
    InnoFileEntry conditional = AppFile("{app}\\COND.TXT", 1);
    // An entry with a condition is still listed; the condition is not evaluated.
    conditional.check = "IsAdmin";
    f.files.push_back(conditional);
    auto opened = BuildAndOpen(dir, f);
    ASSERT_TRUE(opened.setup) << opened.error;
    const auto& files = opened.setup->files;
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].path, "MB.EXE");
    EXPECT_EQ(files[1].path, "DATA/GROUP01");
    EXPECT_EQ(files[2].path, "COND.TXT");
    // COND.TXT and GROUP01 share one data entry of 10 bytes, and the total counts it once for each
    // file.
    EXPECT_EQ(opened.setup->total_size(), 70000u + 10 + 10);
    EXPECT_EQ(opened.setup->base_name, "setup");
    auto out = ExtractAll(*opened.setup);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.files["MB.EXE"], Pattern(70000, 1, 30));
    EXPECT_EQ(out.files["DATA/GROUP01"], Bytes("group data"));
}

TEST(InnoSetup, VersionsAndTheirHeaderLayouts) {
    struct Case {
        std::string version;
        bool unicode;
        bool accepted;
    } cases[] = {{"5.5.0", true, true},  {"5.5.5", true, true},   {"5.5.6", true, true},
                 {"5.5.7", true, true},  {"5.5.9", true, true},   {"5.6.0", true, true},
                 {"5.6.1", true, true},  {"5.5.9", false, false}, {"5.4.3", true, false},
                 {"5.7.0", true, false}, {"6.0.0", true, false}};
    for (const Case& c : cases) {
        TempDir dir;
        InnoFixture f = TwoFiles();
        f.version = c.version;
        f.unicode = c.unicode;
        auto opened = BuildAndOpen(dir, f);
        // Both the version and the Unicode mark decide: 5.5.9 is accepted with the mark and
        // refused without it.
        EXPECT_EQ(bool(opened.setup), c.accepted) << c.version << " " << opened.error;
        if (!c.accepted) {
            EXPECT_EQ(opened.error, kVersion) << c.version;
        } else {
            EXPECT_EQ(opened.setup->files.size(), 2u) << c.version;
        }
    }
    // A header laid out for one version but labelled as another is not read as valid: the
    // number of skipped strings (30, 31, 33) and of unused bytes (68, 65) really differ.
    for (auto [written, claimed] : std::vector<std::pair<std::string, std::string>>{
             {"5.5.5", "5.5.6"}, {"5.5.6", "5.6.1"}, {"5.5.6", "5.5.7"}}) {
        TempDir dir;
        InnoFixture f = TwoFiles();
        f.version = written;
        f.compress_blocks = false;
        InnoBuilt built = InnoWriter::Build(f);
        // The label starts at 0x400 and "Inno Setup Setup Data (" is 23 characters long, so this
        // replaces just the version number. Both versions have five characters, so nothing after
        // it moves.
        std::copy(claimed.begin(), claimed.end(), built.exe.begin() + 0x400 + 23);
        WriteInstaller(dir, built);
        auto opened = OpenInstaller(dir);
        // Either result is fine, a refusal or a list of another length. Reading the two files as
        // if the layout fitted is not.
        EXPECT_FALSE(opened.setup && opened.setup->files.size() == 2)
            << written << " as " << claimed;
    }
    // A patch number followed by a letter parses, without the Unicode mark.
    TempDir dir;
    InnoBuilt built = InnoWriter::Build(TwoFiles());
    std::string text = "Inno Setup Setup Data (5.5.9a) (u)";
    // The label field is 64 bytes long and is cleared first, so nothing of the longer old text
    // remains behind the new one.
    std::fill(built.exe.begin() + 0x400, built.exe.begin() + 0x440, 0);
    std::copy(text.begin(), text.end(), built.exe.begin() + 0x400);
    WriteInstaller(dir, built);
    // The version error, not the damage error, shows that the number was understood and then
    // turned down.
    EXPECT_EQ(OpenInstaller(dir).error, kVersion);
    // There is no number between the two dots, so the label cannot be parsed and counts as damage.
    std::string broken = "Inno Setup Setup Data (5..9) (u)";
    std::fill(built.exe.begin() + 0x400, built.exe.begin() + 0x440, 0);
    std::copy(broken.begin(), broken.end(), built.exe.begin() + 0x400);
    WriteInstaller(dir, built);
    EXPECT_EQ(OpenInstaller(dir).error, kDamaged);
}

TEST(InnoSetup, OtherExecutablesAreSilentlyPassedOver) {
    TempDir dir;
    InnoBuilt built = InnoWriter::Build(TwoFiles());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // One byte short of the 64-byte DOS header.
    cases.push_back({"short", std::vector<uint8_t>(63, 'M')});
    auto no_mz = built.exe;
    no_mz[0] = 'X';
    cases.push_back({"no MZ", no_mz});
    auto no_table = built.exe;
    // This breaks the mark by which the table is found, while the next case keeps the mark and
    // breaks a byte covered by the table's checksum.
    no_table[0x200] ^= 1;
    cases.push_back({"no table", no_table});
    auto bad_crc = built.exe;
    bad_crc[0x200 + 20] ^= 1;
    cases.push_back({"table crc", bad_crc});
    // 8388608 is 8 MiB, so the otherwise good table begins exactly where the search has ended.
    std::vector<uint8_t> far(8388608, 0);
    far[0] = 'M';
    far[1] = 'Z';
    far.insert(far.end(), built.exe.begin() + 0x200, built.exe.end());
    cases.push_back({"table beyond 8 MiB", far});
    // The table starts 30 bytes before the limit and is 44 bytes long, so its last 14 bytes lie
    // past it. All of it must fit, not just its start.
    std::vector<uint8_t> edge(8388608 - 30, 0);
    edge[0] = 'M';
    edge[1] = 'Z';
    edge.insert(edge.end(), built.exe.begin() + 0x200, built.exe.begin() + 0x200 + 44);
    cases.push_back({"table cut by the 8 MiB limit", edge});
    for (const Case& c : cases) {
        WriteFile(dir / "setup.exe", c.bytes);
        auto opened = OpenInstaller(dir);
        EXPECT_FALSE(opened.setup) << c.what;
        // The empty error lets a caller go on to treat the file as something else without showing
        // a message.
        EXPECT_EQ(opened.error, "") << c.what;
    }
    // Open must clear an old text even when there is no source at all, or the caller would take it
    // for a new error.
    std::string error = "stale";
    EXPECT_FALSE(mb::InnoSetup::Open(nullptr, "x.exe", {}, error));
    EXPECT_EQ(error, "");
}

TEST(InnoSetup, DamagedSetupBlocks) {
    InnoFixture plain = TwoFiles();
    // Without compression the byte offsets used below can be worked out by hand.
    plain.compress_blocks = false;
    InnoBuilt built = InnoWriter::Build(plain);
    // The first block follows the 64-byte label at 0x400. It starts with a checksum, the stored
    // size at +4 and the compression byte at +8; the first sub-block follows at +9 with its own
    // 4-byte checksum.
    const size_t block = 0x440;
    // Recomputes the head checksum over the size and the compression byte. Without it a changed
    // head would already fail on the checksum and the check meant by the case would not be
    // reached.
    auto refit_head = [](std::vector<uint8_t>& exe, size_t at) {
        Put32(exe, at, mb::Crc32(&exe[at + 4], 5));
    };
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
    auto too_big = built.exe;
    // 64 * 1048576 = 67108864, so this is one byte above the limit.
    Put32(too_big, block + 4, 67108865);
    refit_head(too_big, block);
    cases.push_back({"stored size above 64 MiB", too_big});
    auto method2 = built.exe;
    method2[block + 8] = 2;
    refit_head(method2, block);
    cases.push_back({"compression byte 2", method2});
    auto head_crc = built.exe;
    head_crc[block] ^= 1;
    cases.push_back({"head crc", head_crc});
    auto sub_crc = built.exe;
    // Skips the 9-byte head and the 4-byte checksum to change a byte of the data itself.
    sub_crc[block + 9 + 4 + 10] ^= 1;
    cases.push_back({"sub-block crc", sub_crc});
    auto cut = built.exe;
    cut.resize(block + 100);
    cases.push_back({"block cut short", cut});
    for (auto& [what, bytes] : cases) {
        TempDir dir;
        WriteFile(dir / "setup.exe", bytes);
        EXPECT_EQ(OpenInstaller(dir).error, kDamaged) << what;
    }
}

TEST(InnoSetup, HeaderLimits) {
    struct Case {
        uint32_t slices_per_disk;
        bool ok;
    } cases[] = {{0, false}, {1, true}, {26, true}, {27, false}};
    // Slices on one disk are told apart by a letter from a to z, which gives the range from 1 to
    // 26.
    for (const Case& c : cases) {
        TempDir dir;
        InnoFixture f = TwoFiles();
        f.slices_per_disk = c.slices_per_disk;
        auto opened = BuildAndOpen(dir, f);
        EXPECT_EQ(bool(opened.setup), c.ok) << c.slices_per_disk;
        if (!c.ok) {
            EXPECT_EQ(opened.error, kDamaged);
        }
    }
    // Counts that run past the block, or beyond the limits, are damage.
    for (auto [index, value] : std::vector<std::pair<int, uint32_t>>{
             {5, 1000000}, {0, 0xFFFFFFFFu}, {7, 100001}, {8, 100001}, {7, 3}}) {
        TempDir dir;
        InnoFixture f = TwoFiles();
        // Puts a false number in one of the header's counts. Even the small 3 at index 7 is
        // refused, so a count has to match the entries that follow and not just stay within a
        // limit.
        f.count_override[index] = value;
        EXPECT_EQ(BuildAndOpen(dir, f).error, kDamaged) << index << " " << value;
    }
}

TEST(InnoSetup, DataEntryChecks) {
    {
        TempDir dir;
        InnoFixture f = TwoFiles();
        // Exactly 4 GiB, the largest size allowed; the next block adds one byte and is refused.
        // Opening only records the size and does not compare it with the data.
        f.data[1].size_override = 4294967296ll;
        auto opened = BuildAndOpen(dir, f);
        ASSERT_TRUE(opened.setup) << opened.error;
        EXPECT_EQ(opened.setup->files[1].size, 4294967296ull);
    }
    {
        TempDir dir;
        InnoFixture f = TwoFiles();
        f.data[1].size_override = 4294967297ll;
        EXPECT_EQ(BuildAndOpen(dir, f).error, kDamaged);
    }
    {
        TempDir dir;
        InnoFixture f = TwoFiles();
        f.data[0].encrypted = true;
        // The second entry alone would count as damage. The password message has to win, as it
        // tells the user the real obstacle.
        f.data[1].size_override = 4294967297ll;
        EXPECT_EQ(BuildAndOpen(dir, f).error,
                  "This installer is password protected and cannot be imported.");
    }
    {
        TempDir dir;
        InnoFixture f = TwoFiles();
        // The method is refused while opening, before anything is unpacked.
        f.compression = 2;
        EXPECT_EQ(BuildAndOpen(dir, f).error,
                  "This installer uses a compression method that cannot be read. Install the game "
                  "with it, then import the installed folder.");
        f.chunk_stored[0] = true;  // nothing compressed: the method does not matter
        TempDir other;
        EXPECT_TRUE(BuildAndOpen(other, f).setup);
    }
}

TEST(InnoSetup, OneFilePerGamePath) {
    InnoFixture f = TwoFiles();
    // Paths are compared without regard to case, including the {APP} part, so these two name the
    // same file with different contents. Choosing one would be a guess, so the installer is
    // refused.
    f.files = {AppFile("{APP}\\Game\\FILE.DAT", 0), AppFile("{app}\\game\\file.dat", 1)};
    TempDir dir;
    EXPECT_EQ(BuildAndOpen(dir, f).error,
              "The installer holds several versions of game/file.dat and cannot be imported.");
    // Both entries now point to the same data, so there is no conflict. They become one file that
    // keeps the spelling of the first.
    f.files = {AppFile("{APP}\\Game\\FILE.DAT", 0), AppFile("{app}\\game\\file.dat", 0)};
    TempDir same;
    auto opened = BuildAndOpen(same, f);
    ASSERT_TRUE(opened.setup) << opened.error;
    ASSERT_EQ(opened.setup->files.size(), 1u);
    EXPECT_EQ(opened.setup->files[0].path, "Game/FILE.DAT");
}

// Makes an entry that carries one piece of a split file. stored is the size of its data entry and
// piece the size after inflating; equal values mean a plain copy. The entry has no target path, so
// it needs an earlier or its own before_install call to name the file.
InnoFileEntry Piece(uint64_t stored, uint64_t piece, uint32_t location) {
    InnoFileEntry e;
    e.after =
        "after_install('x', '" + std::to_string(stored) + "', '" + std::to_string(piece) + "')";
    e.location = location;
    return e;
}

TEST(InnoSetup, SplitFiles) {
    auto a = Pattern(100, 1), b = Pattern(100, 2), c = Pattern(100, 3);
    InnoFixture f;
    f.data = {DataOf(a), DataOf(b), DataOf(c)};
    // The declaration and the first piece share one entry; two more entries follow.
    InnoFileEntry first = Piece(100, 100, 0);
    // Spaces before the call are allowed, and the backslash in the name becomes a slash in the
    // path.
    first.before = "  before_install('ABCDEF', 'Data\\big.dat', 3)";
    f.files = {first, Piece(100, 100, 1), Piece(100, 100, 2)};
    {
        TempDir dir;
        auto opened = BuildAndOpen(dir, f);
        ASSERT_TRUE(opened.setup) << opened.error;
        ASSERT_EQ(opened.setup->files.size(), 1u);
        const mb::InnoFile& file = opened.setup->files[0];
        EXPECT_EQ(file.path, "Data/big.dat");
        EXPECT_EQ(file.size, 300u);
        ASSERT_EQ(file.parts.size(), 3u);
        // Offsets add up the sizes of the pieces before: 0, 100 and 200, which gives 300 in all.
        EXPECT_EQ(file.parts[1].offset, 100u);
        EXPECT_EQ(file.parts[2].offset, 200u);
        auto out = ExtractAll(*opened.setup);
        ASSERT_TRUE(out.ok) << out.error;
        std::vector<uint8_t> whole = a;
        whole.insert(whole.end(), b.begin(), b.end());
        whole.insert(whole.end(), c.begin(), c.end());
        EXPECT_EQ(out.files["Data/big.dat"], whole);
    }
    {  // A fourth piece.
        InnoFixture g = f;
        // The declaration asked for 3 pieces, so one more belongs to no file.
        g.files.push_back(Piece(100, 100, 0));
        TempDir dir;
        EXPECT_EQ(BuildAndOpen(dir, g).error, kDamaged);
    }
    {  // Only two pieces in all.
        InnoFixture g = f;
        // The entries end while the declared file still lacks its third piece, which must not pass
        // as a shorter file.
        g.files.pop_back();
        TempDir dir;
        EXPECT_EQ(BuildAndOpen(dir, g).error, kDamaged);
    }
    {  // Declarations that name no usable path make the pieces skipped.
        // In turn: too few arguments, a path that leaves the folder, and a folder that is left out
        // anyway. The installer still opens, and the pieces that follow are dropped along with
        // their declaration.
        for (std::string args : {"'abc'", "'abc', '..\\x', 3", "'abc', 'dosbox\\x', 3"}) {
            InnoFixture g = f;
            g.files[0].before = "before_install(" + args + ")";
            TempDir dir;
            auto opened = BuildAndOpen(dir, g);
            ASSERT_TRUE(opened.setup) << args << " " << opened.error;
            EXPECT_TRUE(opened.setup->files.empty()) << args;
        }
    }
    {  // Part counts must be numbers from 1 to 4096.
        for (std::string count : {"0", "4097", "x", ""}) {
            InnoFixture g = f;
            g.files[0].before = "before_install('a', 'big.dat', '" + count + "')";
            TempDir dir;
            EXPECT_EQ(BuildAndOpen(dir, g).error, kDamaged) << count;
        }
    }
    {  // A stored size that differs from the data entry's.
        InnoFixture g = f;
        // The data entry has 100 bytes. Stored and unpacked size agree with each other here, so
        // only the comparison with the data entry can fail.
        g.files[1] = Piece(99, 99, 1);
        TempDir dir;
        EXPECT_EQ(BuildAndOpen(dir, g).error, kDamaged);
    }
    {  // An unbalanced quote is no call: the entry is then an ordinary file without {app}.
        InnoFixture g = f;
        g.files[0].before = "before_install('a, 'big.dat', 3)";
        TempDir dir;
        auto opened = BuildAndOpen(dir, g);
        ASSERT_TRUE(opened.setup) << opened.error;
        // The two pieces that follow have no declared file to join and are dropped as well.
        EXPECT_TRUE(opened.setup->files.empty());
    }
}

TEST(InnoSetup, ZlibPieceSizes) {
    struct Case {
        uint64_t stored, piece;
        // Equal sizes mean a plain copy, so 5 bytes are fine there. Otherwise a zlib stream is
        // expected, whose header and checksum alone take 2 + 4 = 6 bytes. Deflate expands by at
        // most about 1032 to 1, so 6 stored bytes could give some 6192: 6000 is believable and
        // 7000 is not.
        bool ok;
    } cases[] = {{5, 9, false}, {5, 5, true}, {6, 6000, true}, {6, 7000, false}};
    for (const Case& c : cases) {
        InnoFixture f;
        // The data entry gets the stored size so that this check agrees. Its bytes are no zlib
        // stream, which does no harm as nothing is extracted.
        f.data = {DataOf(Pattern(c.stored, 4))};
        InnoFileEntry e = Piece(c.stored, c.piece, 0);
        e.before = "before_install('a', 'f.bin', 1)";
        f.files = {e};
        TempDir dir;
        auto opened = BuildAndOpen(dir, f);
        EXPECT_EQ(bool(opened.setup), c.ok) << c.stored << "/" << c.piece << " " << opened.error;
    }
}

TEST(InnoSetup, SliceNames) {
    using V = std::vector<std::string>;
    // Slices count from 0 but names from 1. With one slice per disk the first one may also be
    // called setup.bin, so two names are returned in the order they are tried.
    EXPECT_EQ(mb::InnoSliceNames("setup", 0, 1), (V{"setup-1.bin", "setup.bin"}));
    // 0 slices per disk gives the same names as 1 instead of a division by zero.
    EXPECT_EQ(mb::InnoSliceNames("setup", 0, 0), (V{"setup-1.bin", "setup.bin"}));
    EXPECT_EQ(mb::InnoSliceNames("setup", 4, 1), (V{"setup-5.bin"}));
    // Slice 4 with three per disk is on disk 4 / 3 + 1 = 2 and has remainder 1, the letter b.
    EXPECT_EQ(mb::InnoSliceNames("setup", 4, 3), (V{"setup-2b.bin"}));
    EXPECT_EQ(mb::InnoSliceNames("setup", 0, 3), (V{"setup-1a.bin"}));
}

TEST(InnoSetup, FirstSliceMustBePresent) {
    InnoFixture f = TwoFiles();
    f.data_in_exe = false;
    InnoBuilt built = InnoWriter::Build(f);
    // Makes sure the writer used this name, because looking up an absent one below would just give
    // an empty slice.
    ASSERT_EQ(built.slices.count("setup-1.bin"), 1u);
    const std::string missing =
        "The installer's data file setup-1.bin or setup.bin is missing or damaged. Keep it next "
        "to setup.exe.";
    {
        TempDir dir;
        WriteFile(dir / "setup.exe", built.exe);
        // The first slice is looked for while opening, so the user learns of it before an import
        // starts.
        EXPECT_EQ(OpenInstaller(dir).error, missing);
    }
    {
        TempDir dir;
        WriteFile(dir / "setup.exe", built.exe);
        auto slice = built.slices["setup-1.bin"];
        // A file under the second name whose first byte is wrong counts as missing, with the same
        // message that lists both names.
        slice[0] = 'X';
        WriteFile(dir / "setup.bin", slice);
        EXPECT_EQ(OpenInstaller(dir).error, missing);
    }
    {  // The second candidate name is tried.
        TempDir dir;
        WriteFile(dir / "setup.exe", built.exe);
        WriteFile(dir / "setup.bin", built.slices["setup-1.bin"]);
        auto opened = OpenInstaller(dir);
        ASSERT_TRUE(opened.setup) << opened.error;
    }
}

}  // namespace
