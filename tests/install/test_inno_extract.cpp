/*
 * Builds small Inno Setup installers, opens them and compares what extraction writes with the
 * bytes that went in. A fixture describes data entries grouped into chunks and the file entries
 * that point to them; InnoWriter turns it into an exe and, if the data lies outside, slice files.
 * Many faults are only found while extracting, so the tests first require that opening succeeds
 * and then look at the result of ExtractAll. Some tests change the built bytes or the opened setup
 * in between to reach states the writer does not produce.
 */
#include <gtest/gtest.h>

#include "inno_test_util.h"

namespace {

using namespace mbtest;

// Extraction reports most kinds of bad data with this one text, so the tests compare it exactly.
const char kDataDamaged[] = "The installer's data is damaged.";

// Makes one file per data entry, named F0, F1 and so on after its index, which is also the
// location the file entry points to. Tests change the returned fixture before building it.
InnoFixture Files(std::vector<InnoDataEntry> data) {
    InnoFixture f;
    f.data = std::move(data);
    for (size_t i = 0; i < f.data.size(); ++i)
        f.files.push_back(AppFile("{app}\\F" + std::to_string(i), static_cast<uint32_t>(i)));
    return f;
}

TEST(InnoExtract, ChunkKindsAndPlaces) {
    struct Case {
        const char* what;
        uint32_t compression;
        bool stored;
        bool in_exe;
        uint32_t slices_per_disk;
    } cases[] = {
        {"lzma in exe", 3, false, true, 1},   {"lzma2 in exe", 4, false, true, 1},
        {"stored in exe", 3, true, true, 1},  {"lzma slices", 3, false, false, 1},
        {"lzma2 slices", 4, false, false, 3}, {"stored slices", 4, true, false, 2},
    };
    for (const Case& c : cases) {
        // Two chunks; the first holds two entries; the whole spans several small slices.
        InnoFixture f = Files({DataOf(Pattern(150000, 1, 256), 0), DataOf(Pattern(9000, 2, 5), 0),
                               DataOf(Pattern(120000, 3, 256), 1), DataOf({}, 1)});
        f.compression = c.compression;
        // The per-chunk flag overrides the compression method, which still stands in the header. A
        // stored chunk must therefore be readable whichever method is named there.
        if (c.stored) f.chunk_stored = {{0, true}, {1, true}};
        f.data_in_exe = c.in_exe;
        // Stored without compression, the 279000 bytes need at least four slices of this size, so
        // reads have to continue from one slice into the next.
        f.slice_capacity = 70000;
        f.slices_per_disk = c.slices_per_disk;
        TempDir dir;
        auto opened = BuildAndOpen(dir, f);
        ASSERT_TRUE(opened.setup) << c.what << ": " << opened.error;
        auto out = ExtractAll(*opened.setup);
        ASSERT_TRUE(out.ok) << c.what << ": " << out.error;
        for (size_t i = 0; i < f.data.size(); ++i)
            EXPECT_EQ(out.files["F" + std::to_string(i)], f.data[i].bytes) << c.what << " " << i;
        // Looking up F3 in out.files gives an empty vector whether or not it was written, so only
        // the list of writes can show that an empty entry causes no call.
        for (const auto& w : out.writes) EXPECT_NE(w.first, "F3") << "empty entry was written";
    }
}

TEST(InnoExtract, NothingToDo) {
    InnoFixture f;
    // No file entry points to this data, so extraction succeeds without a single write.
    f.data = {DataOf(Bytes("unused"))};
    TempDir dir;
    auto opened = BuildAndOpen(dir, f);
    ASSERT_TRUE(opened.setup) << opened.error;
    auto out = ExtractAll(*opened.setup);
    EXPECT_TRUE(out.ok);
    EXPECT_TRUE(out.writes.empty());
}

TEST(InnoExtract, MissingOrDamagedSlices) {
    InnoFixture f = Files({DataOf(Pattern(200000, 1), 0)});
    f.data_in_exe = false;
    f.slice_capacity = 80000;
    InnoBuilt built = InnoWriter::Build(f);
    // Two slices of 80000 cannot hold the chunk, so it ends in the third. The cases below depend
    // on these three names.
    ASSERT_EQ(built.slices.size(), 3u);
    {  // The chunk runs on into a slice that is not there: damaged data.
        TempDir dir;
        auto partial = built;
        partial.slices.erase("setup-3.bin");
        WriteInstaller(dir, partial);
        auto opened = OpenInstaller(dir);
        // Opening still succeeds, because a missing later slice is only noticed when the chunk is
        // read that far.
        ASSERT_TRUE(opened.setup);
        auto out = ExtractAll(*opened.setup);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.error, kDataDamaged);
    }
    {  // A later slice whose declared size runs past its file.
        TempDir dir;
        auto bad = built;
        // The size a slice declares for itself is the 32-bit number at offset 8. 90000 is above
        // the 80000 capacity the fixture was split with.
        Put32(bad.slices["setup-2.bin"], 8, 90000);
        WriteInstaller(dir, bad);
        auto opened = OpenInstaller(dir);
        ASSERT_TRUE(opened.setup);
        EXPECT_EQ(ExtractAll(*opened.setup).error, kDataDamaged);
    }
    {  // Only the declared slice size counts: bytes after it are not read.
        TempDir dir;
        auto padded = built;
        // The files grow but their declared sizes stay. Reading up to the end of the file instead
        // would mix the EE bytes into the chunk at each slice change.
        for (auto& [name, bytes] : padded.slices) bytes.resize(bytes.size() + 1000, 0xEE);
        WriteInstaller(dir, padded);
        auto opened = OpenInstaller(dir);
        ASSERT_TRUE(opened.setup);
        auto out = ExtractAll(*opened.setup);
        ASSERT_TRUE(out.ok) << out.error;
        EXPECT_EQ(out.files["F0"], f.data[0].bytes);
    }
    {  // The first slice vanishes between opening and extraction.
        TempDir dir;
        WriteInstaller(dir, built);
        auto opened = OpenInstaller(dir);
        ASSERT_TRUE(opened.setup);
        // The slice was there when the setup was opened, so extraction has to open it again and
        // report its absence by name, not as damaged data.
        std::filesystem::remove(dir / "setup-1.bin");
        EXPECT_EQ(ExtractAll(*opened.setup).error,
                  "The installer's data file setup-1.bin or setup.bin is missing or damaged.");
    }
}

TEST(InnoExtract, DamagedEntries) {
    {
        InnoFixture f = Files({DataOf(Pattern(5000, 1))});
        // The bytes decode without trouble and only the recorded hash is wrong, so this fails on
        // the comparison alone.
        f.data[0].bad_sha1 = true;
        TempDir dir;
        auto opened = BuildAndOpen(dir, f);
        ASSERT_TRUE(opened.setup);
        EXPECT_EQ(ExtractAll(*opened.setup).error, kDataDamaged);
    }
    {  // The chunk signature is missing.
        InnoFixture f = Files({DataOf(Pattern(5000, 1))});
        InnoBuilt built = InnoWriter::Build(f);
        // The offset of the data is read from the table at 0x200, field 36, lowest byte first.
        // Three bytes are enough as long as the exe stays below 16 MiB.
        uint32_t data_offset =
            built.exe[0x200 + 36] | built.exe[0x200 + 37] << 8 | built.exe[0x200 + 38] << 16;
        built.exe[data_offset] = 'Z';
        TempDir dir;
        WriteInstaller(dir, built);
        auto opened = OpenInstaller(dir);
        ASSERT_TRUE(opened.setup);
        EXPECT_EQ(ExtractAll(*opened.setup).error, kDataDamaged);
    }
    {  // A recorded size longer than the chunk holds.
        InnoFixture f = Files({DataOf(Pattern(5000, 1))});
        // Without compression there is no decoder to report an early end; the reader itself must
        // notice that 6000 bytes are wanted from a chunk holding 5000.
        f.chunk_stored[0] = true;
        f.data[0].size_override = 6000;
        TempDir dir;
        auto opened = BuildAndOpen(dir, f);
        ASSERT_TRUE(opened.setup);
        EXPECT_EQ(ExtractAll(*opened.setup).error, kDataDamaged);
    }
}

TEST(InnoExtract, Lzma2PropertyLimit) {
    // The LZMA2 property byte encodes the dictionary size and 40 is its highest valid value.
    // Opening accepts both installers, and 41 is refused when the chunk is extracted.
    for (int prop : {40, 41}) {
        InnoFixture f = Files({DataOf(Pattern(3000, 1))});
        f.compression = 4;
        f.lzma2_property[0] = prop;
        TempDir dir;
        auto opened = BuildAndOpen(dir, f);
        ASSERT_TRUE(opened.setup);
        auto out = ExtractAll(*opened.setup);
        EXPECT_EQ(out.ok, prop == 40) << out.error;
        if (prop == 41) {
            EXPECT_EQ(out.error, kDataDamaged);
        }
    }
}

TEST(InnoExtract, PiecesArriveInInstallerOrder) {
    auto p1 = Pattern(1000, 1), p2 = Pattern(2000, 2), p3 = Pattern(3000, 3);
    InnoFixture f;
    // Data entries lie in the installer as part 3, part 1, part 2.
    f.data = {DataOf(p3, 0), DataOf(p1, 1), DataOf(p2, 2)};
    // This entry both declares the split file, with its name and number of pieces, and carries the
    // first piece. The first arguments 'k' and 'x' differ and the pieces are still joined, so they
    // belong together by the order of the entries.
    InnoFileEntry declare;
    declare.before = "before_install('k', 'whole.bin', 3)";
    declare.after = "after_install('x', '1000', '1000')";
    declare.location = 1;
    // A piece has no target path of its own; it continues the file declared before it.
    InnoFileEntry second;
    second.after = "after_install('x', '2000', '2000')";
    second.location = 2;
    InnoFileEntry third;
    third.after = "after_install('x', '3000', '3000')";
    third.location = 0;
    f.files = {declare, second, third};
    // The same data entry also serves an ordinary file.
    f.files.push_back(AppFile("{app}\\copy.bin", 1));
    TempDir dir;
    auto opened = BuildAndOpen(dir, f);
    ASSERT_TRUE(opened.setup) << opened.error;
    auto out = ExtractAll(*opened.setup);
    ASSERT_TRUE(out.ok) << out.error;
    std::vector<uint8_t> whole = p1;
    whole.insert(whole.end(), p2.begin(), p2.end());
    whole.insert(whole.end(), p3.begin(), p3.end());
    EXPECT_EQ(out.files["whole.bin"], whole);
    EXPECT_EQ(out.files["copy.bin"], p1);
    // Writes follow the order of the data, so each one needs its offset. Part 3 comes first and
    // goes to 1000 + 2000 = 3000, then part 1 goes to 0 of whole.bin and also to copy.bin, and
    // part 2 ends at 1000. A receiver must not assume that a file grows from its start.
    std::vector<std::pair<std::string, uint64_t>> expected = {
        {"whole.bin", 3000}, {"whole.bin", 0}, {"copy.bin", 0}, {"whole.bin", 1000}};
    EXPECT_EQ(out.writes, expected);
}

TEST(InnoExtract, OverlappingEntriesReopenTheChunk) {
    InnoFixture f = Files({DataOf(Pattern(3000, 1), 0), DataOf(Pattern(3000, 2), 0)});
    TempDir dir;
    InnoBuilt built = InnoWriter::Build(f);
    WriteInstaller(dir, built);
    auto opened = OpenInstaller(dir);
    ASSERT_TRUE(opened.setup);
    // Make the second entry a copy of the middle of the first: it lies behind what the first
    // entry already produced, so the chunk is decoded again from its start.
    auto& second = opened.setup->data_entries[1];
    second.chunk_offset = 1000;
    second.size = 500;
    auto expect = Pattern(3000, 1);
    std::vector<uint8_t> middle(expect.begin() + 1000, expect.begin() + 1500);
    // The hash must match the new range, or the entry would be refused as damaged.
    second.sha1 = mb::InnoSha1(middle.data(), middle.size());
    // The size is kept in the data entry, the file and its part, and all three have to agree.
    // Equal stored_size and size keep the part a plain copy rather than a zlib stream.
    opened.setup->files[1].size = 500;
    opened.setup->files[1].parts[0].size = opened.setup->files[1].parts[0].stored_size = 500;
    auto out = ExtractAll(*opened.setup);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.files["F1"], middle);
    // The first file must still be whole although the chunk was started over for the second one.
    EXPECT_EQ(out.files["F0"], expect);
}

TEST(InnoExtract, WriteCanStop) {
    InnoFixture f = Files({DataOf(Pattern(3000, 1)), DataOf(Pattern(3000, 2))});
    TempDir dir;
    auto opened = BuildAndOpen(dir, f);
    ASSERT_TRUE(opened.setup);
    // With 0 no write goes through. A stop asked for by the receiver gives failure with an empty
    // error, which is how a caller tells it from damaged data.
    auto out = ExtractAll(*opened.setup, 0);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.writes.empty());
}

TEST(InnoExtract, CallInstructionFilter) {
    // The transform as stored: E9 10 00 00 00 at position 0 is E9 0B 00 00 00 installed, and a
    // result with bit 23 set complements the fifth byte.
    std::vector<uint8_t> installed = {0xE9, 0x0B, 0x00, 0x00, 0x00};
    std::vector<uint8_t> stored = installed;
    CallEncode(stored);
    EXPECT_EQ(stored, (std::vector<uint8_t>{0xE9, 0x10, 0x00, 0x00, 0x00}));
    // A jump of -5. The low 24 bits give FFFFFB + 5 = 1000000, of which 000000 is kept, and the
    // fifth byte FF is complemented to 00.
    std::vector<uint8_t> negative = {0xE8, 0xFB, 0xFF, 0xFF, 0xFF};
    CallEncode(negative);
    EXPECT_EQ(negative, (std::vector<uint8_t>{0xE8, 0x00, 0x00, 0x00, 0x00}));

    // More than two pieces of 1 MiB, since 2 * 1048576 = 2097152, so the filter has to carry its
    // position from piece to piece.
    std::vector<uint8_t> code = Pattern(2200000, 5);
    // Overwrites bytes in place and does not grow the vector, so at plus the number of bytes must
    // stay within code.
    auto plant = [&](size_t at, std::vector<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), code.begin() + static_cast<std::ptrdiff_t>(at));
    };
    plant(0, {0xE9, 0x0B, 0x00, 0x00, 0x00});
    plant(100, {0xE8, 0xFB, 0xFF, 0xFF, 0xFF});
    plant(1048576 - 2, {0xE8, 0x34, 0x12, 0x00, 0x00});  // straddles two 1 MiB pieces
    // The five bytes from 0xFFFC end at 0x10000, one byte into the next 64 KiB block, and the
    // filter leaves such an instruction as it is.
    plant(0xFFFC, {0xE8, 0x01, 0x02, 0x03, 0x00});       // too close to a 64 KiB boundary
    plant(code.size() - 3, {0xE8, 0x01, 0x00});          // cut by the end of the entry
    InnoDataEntry d = DataOf(code);
    // The fixture keeps the installed bytes and this flag has them stored in encoded form, so
    // extraction must give back code itself.
    d.call_filter = true;
    InnoFixture f = Files({d});
    TempDir dir;
    auto opened = BuildAndOpen(dir, f);
    ASSERT_TRUE(opened.setup);
    auto out = ExtractAll(*opened.setup);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.files["F0"], code);
    // The stored form really differs where the filter acts, and only there.
    std::vector<uint8_t> encoded = code;
    CallEncode(encoded);
    // The planted jump at 0 has its operand changed from 0B to 10, while the operand at 0xFFFD
    // stays the same. Without this check the test would also pass if neither side applied the
    // filter.
    EXPECT_NE(encoded[1], code[1]);
    EXPECT_EQ(encoded[0xFFFD], code[0xFFFD]);
}

TEST(InnoExtract, ZlibPieces) {
    auto data = Pattern(50000, 6, 4);
    auto z = ZlibStream(data);
    // The changes below rely on this first byte, because the header check covers it together with
    // the second one.
    ASSERT_EQ(z[0], 0x78);
    struct Case {
        const char* what;
        std::vector<uint8_t> stored;
        uint64_t piece;
        bool ok;
    };
    auto bad_check = z;
    bad_check[1] ^= 1;  // 78 9D: not divisible by 31
    auto dictionary = z;
    // 0x78BB is 30907 = 31 * 997, so the header check passes and the dictionary flag alone must
    // cause the refusal.
    dictionary[1] = 0xBB;  // FDICT set, still a multiple of 31
    ASSERT_EQ(((dictionary[0] << 8) | dictionary[1]) % 31, 0);
    auto adler = z;
    // The stream ends with its Adler-32 checksum, so the data still inflates and only the final
    // comparison fails.
    adler.back() ^= 1;
    std::vector<Case> cases = {
        {"good", z, data.size(), true},
        {"header check", bad_check, data.size(), false},
        {"preset dictionary", dictionary, data.size(), false},
        {"adler", adler, data.size(), false},
        {"wrong length", z, data.size() - 1, false},
        {"empty", ZlibStream({}), 0, true},
    };
    for (const Case& c : cases) {
        InnoFixture f;
        // The altered stream is what the data entry holds, with a matching hash of its own, so the
        // fault can only be found by inflating the piece.
        f.data = {DataOf(c.stored)};
        InnoFileEntry e;
        e.before = "before_install('k', 'z.bin', 1)";
        // The first number is the stored length and the second the length after inflating. Where
        // they differ the piece is read as a zlib stream.
        e.after = "after_install('x', '" + std::to_string(c.stored.size()) + "', '" +
                  std::to_string(c.piece) + "')";
        f.files = {e};
        TempDir dir;
        auto opened = BuildAndOpen(dir, f);
        ASSERT_TRUE(opened.setup) << c.what << " " << opened.error;
        auto out = ExtractAll(*opened.setup);
        EXPECT_EQ(out.ok, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(out.files["z.bin"], c.piece ? data : std::vector<uint8_t>{}) << c.what;
        } else {
            EXPECT_EQ(out.error, kDataDamaged) << c.what;
        }
    }
}

}  // namespace

namespace {

// Counts the bytes read through a source.
class CountingSource final : public mb::ByteSource {
   public:
    // Takes over the inner source but only refers to the counter, which must outlive the source.
    // The test can therefore read and reset it after the setup has taken the source.
    CountingSource(std::unique_ptr<mb::ByteSource> inner, uint64_t& count)
        : inner_(std::move(inner)), count_(count) {}
    uint64_t size() const override { return inner_->size(); }
    bool Read(uint64_t offset, void* buffer, uint64_t length) override {
        // Counts the length asked for, before the read and whether or not it succeeds.
        count_ += length;
        return inner_->Read(offset, buffer, length);
    }

   private:
    std::unique_ptr<mb::ByteSource> inner_;
    uint64_t& count_;
};

TEST(InnoExtract, EntriesOfOneChunkDecodeItOnce) {
    InnoFixture f = Files({DataOf(Pattern(400000, 1), 0), DataOf(Pattern(300000, 2), 0),
                           DataOf(Pattern(200000, 3), 0)});
    TempDir dir;
    WriteInstaller(dir, InnoWriter::Build(f));
    uint64_t read = 0;
    std::string error;
    auto setup = mb::InnoSetup::Open(
        std::make_unique<CountingSource>(mb::OpenFileSource(dir / "setup.exe"), read), "setup.exe",
        {}, error);
    ASSERT_TRUE(setup) << error;
    uint64_t chunk = setup->data_entries[0].chunk_size;
    // Opening has already read the headers through the same source, so the count starts again to
    // cover extraction only.
    read = 0;
    auto out = ExtractAll(*setup);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.files["F2"], Pattern(200000, 3));
    // One pass over the chunk's stored bytes (and its 4-byte signature), not three.
    EXPECT_EQ(read, chunk + 4);
}

}  // namespace

namespace {

TEST(InnoExtract, SkipsAreBoundedAndCancellable) {
    for (bool stored : {true, false}) {
        InnoFixture f = Files({DataOf(Pattern(5000, 1))});
        if (stored) f.chunk_stored[0] = true;
        TempDir dir;
        auto opened = BuildAndOpen(dir, f);
        ASSERT_TRUE(opened.setup);
        // The entry now claims to start 1 TiB into the unpacked chunk, so extraction would have to
        // skip that far before its first byte.
        opened.setup->data_entries[0].chunk_offset = uint64_t{1} << 40;
        int polls = 0;
        std::string error;
        // The last callback is the cancel poll. It says no three times and yes from the fourth
        // call on, and polling must end with the first yes, which gives the limit of 4 below.
        bool ok = opened.setup->Extract(
            [](const mb::InnoFile&, uint64_t, const uint8_t*, uint64_t) { return true; }, error,
            [&] { return ++polls > 3; });
        EXPECT_FALSE(ok);
        if (stored) {
            // Refused at once: the stored chunk cannot hold that offset.
            EXPECT_EQ(polls, 0);
            EXPECT_EQ(error, kDataDamaged);
        } else {
            // The decoder runs dry or the cancel ends the skip; it never runs away.
            EXPECT_LE(polls, 4);
        }
    }
}

}  // namespace
