/*
 * Exercises the unpacking of a disc image, DATA.RES, stored inside a cabinet that itself lies on
 * an ISO image. BuildCabinet makes the compressed blocks together with a layout giving their
 * sizes, offsets and digests; Expand wraps the cabinet in a disc and hands both to ExpandRepack. A
 * test damages either the bytes or the layout and keeps the other consistent, so that one chosen
 * check fails. The message then shows the stage reached: recognizing the cabinet, or unpacking it.
 * Refusals must also leave no import folder behind.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "deflate_writer.h"
#include "install/media/repack_disc.h"
#include "install/versions/sha256.h"
#include "iso_writer.h"
#include "test_util.h"

namespace {

using namespace mbtest;
namespace fs = std::filesystem;

struct Cabinet {
    std::vector<uint8_t> bytes;
    mb::RepackLayout layout;
    // Where each block's 8-byte header starts in bytes, so a test can overwrite one of its fields.
    std::vector<size_t> block_offsets;
};

// An MSZIP cabinet body: 32 KiB blocks, each a raw DEFLATE stream that may reach back into the
// previous 32 KiB of uncompressed data.
Cabinet BuildCabinet(const std::vector<uint8_t>& before, const std::vector<uint8_t>& res,
                     size_t header = 300) {
    Cabinet cab;
    // Both inputs form one continuous stream, so DATA.RES may begin in the middle of a block;
    // data_res_offset records where.
    std::vector<uint8_t> all = before;
    all.insert(all.end(), res.begin(), res.end());
    // Filler instead of a real cabinet header: the first block is located through the layout
    // alone.
    cab.bytes.assign(header, 'H');
    uint32_t blocks = 0;
    for (size_t at = 0; at < all.size(); at += 32768, ++blocks) {
        size_t n = std::min<size_t>(32768, all.size() - at);
        std::vector<uint8_t> chunk(all.begin() + at, all.begin() + at + n);
        // The first block has no history; the block at 65536 takes its dictionary from 32768 up to
        // 65536.
        size_t from = at > 32768 ? at - 32768 : 0;
        std::vector<uint8_t> dictionary(all.begin() + from, all.begin() + at);
        auto packed = ZlibDeflate(chunk, 6, Z_DEFAULT_STRATEGY, dictionary);
        cab.block_offsets.push_back(cab.bytes.size());
        // Block header: checksum, packed size, unpacked size. A checksum of zero means that none
        // was supplied.
        Add32(cab.bytes, 0);
        // The packed size includes the two signature bytes CK, hence the 2 added here.
        Add16(cab.bytes, static_cast<uint32_t>(packed.size() + 2));
        Add16(cab.bytes, static_cast<uint32_t>(n));
        cab.bytes.push_back('C');
        cab.bytes.push_back('K');
        cab.bytes.insert(cab.bytes.end(), packed.begin(), packed.end());
    }
    cab.layout.cabinet_size = cab.bytes.size();
    cab.layout.first_block = header;
    cab.layout.blocks = blocks;
    cab.layout.uncompressed = all.size();
    cab.layout.data_res_offset = before.size();
    cab.layout.cabinet_sha256 = mb::Sha256Hex(cab.bytes.data(), cab.bytes.size());
    cab.layout.data_res_sha256 = mb::Sha256Hex(res.data(), res.size());
    return cab;
}

class Repack : public ::testing::Test {
protected:
    TempDir dir, tmp;
    ScopedTmp env{tmp.path()};
    std::vector<uint8_t> res =
        BuildIso(IsoDir("", {IsoDir("DATA", {IsoFile("MB.EXE;1", Pattern(90000, 3, 50))})}));
    // Longer than two blocks, so DATA.RES starts 70000 - 65536 = 4464 bytes into the third one,
    // and unpacking must discard what precedes it.
    std::vector<uint8_t> before = Pattern(70000, 4, 20);

    // Writes the cabinet to a fresh repack.iso, opens it and expands it. The layout is a separate
    // argument so that it can disagree with the cabinet. A null result can also mean that the disc
    // did not open, so refusal tests check the message as well.
    std::shared_ptr<const mb::ImportMedia> Expand(const std::vector<uint8_t>& cabinet,
                                                  const mb::RepackLayout& layout,
                                                  mb::DiscoveryResult& result,
                                                  const mb::DiscoveryOptions& options = {}) {
        WriteFile(dir / "repack.iso",
                  BuildIso(IsoDir("", {IsoDir("SETUP", {IsoFile("DATA1.CAB;1", cabinet),
                                                        IsoFile("MIREBROOK.MSI;1", {1})})})));
        image = mb::DiscImage::Open(dir / "repack.iso");
        if (!image) return {};
        return mb::ExpandRepack(image, *image->Find("SETUP/DATA1.CAB"), options, result, layout);
    }

    size_t Imports() {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(tmp.path()))
            if (e.path().filename().string().rfind("mirebrook-import-", 0) == 0) ++n;
        return n;
    }

    std::shared_ptr<const mb::DiscImage> image;
};

TEST_F(Repack, UnpacksTheDataDisc) {
    Cabinet cab = BuildCabinet(before, res);
    mb::DiscoveryResult result;
    auto media = Expand(cab.bytes, cab.layout, result);
    ASSERT_TRUE(media) << result.message;
    EXPECT_EQ(media->source, dir / "repack.iso");
    fs::path iso = *media->folder / "data.iso";
    EXPECT_EQ(ReadFile(iso), res);
    auto data = mb::DiscImage::Open(iso);
    ASSERT_TRUE(data);
    EXPECT_NE(data->Find("DATA/MB.EXE"), nullptr);
}

TEST_F(Repack, RefusedBeforeUnpacking) {
    const char kUnrecognised[] = "Unrecognized or damaged Mirebrook installer disc.";
    Cabinet cab = BuildCabinet(before, res);
    // One byte too few or too many is enough for a refusal, and progress must not have been
    // reported by then: the size is compared before any long read.
    for (int64_t delta : {-1, 1}) {
        mb::RepackLayout layout = cab.layout;
        layout.cabinet_size += delta;
        mb::DiscoveryOptions options;
        bool read = false;
        options.progress = [&](const mb::DiscoveryProgress&) { read = true; };
        mb::DiscoveryResult result;
        EXPECT_FALSE(Expand(cab.bytes, layout, result, options));
        EXPECT_EQ(result.message, kUnrecognised);
        EXPECT_FALSE(read);
    }
    mb::RepackLayout wrong = cab.layout;
    // Swaps one hex digit for another, so the digest keeps its length and form and fails only on
    // its value.
    wrong.cabinet_sha256[0] = wrong.cabinet_sha256[0] == '0' ? '1' : '0';
    mb::DiscoveryResult result;
    EXPECT_FALSE(Expand(cab.bytes, wrong, result));
    EXPECT_EQ(result.message, kUnrecognised);
    EXPECT_EQ(Imports(), 0u);
    // The built-in layout carries no digests: nothing is accepted on trust.
    EXPECT_TRUE(mb::KnownRepack().cabinet_sha256.empty());
    EXPECT_EQ(mb::KnownRepack().cabinet_size, 398926068u);
}

TEST_F(Repack, DamagedBlocks) {
    const char kUnpack[] = "Cannot unpack DATA.RES. Check the disc and free disk space.";
    Cabinet cab = BuildCabinet(before, res);
    struct Case {
        const char* what;
        // Byte offset within the block: 4 is the packed size, 6 the unpacked size, 8 the
        // signature.
        size_t field;
        uint32_t value;
    } cases[] = {{"cbUncomp 0", 6, 0},      {"cbUncomp 32769", 6, 32769}, {"cbData 1", 4, 1},
                 {"no CK", 8, 'X' | 'K' << 8}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = cab.bytes;
        // Block 2 is the one in which DATA.RES begins (70000 / 32768 = 2), so the damage cannot be
        // missed by reading only the needed blocks.
        Put16(bytes, cab.block_offsets[2] + c.field, c.value);
        mb::RepackLayout layout = cab.layout;
        // The digest is taken again over the damaged bytes; otherwise the cabinet would be refused
        // as unrecognized and the block checks would never run.
        layout.cabinet_sha256 = mb::Sha256Hex(bytes.data(), bytes.size());
        mb::DiscoveryResult result;
        EXPECT_FALSE(Expand(bytes, layout, result)) << c.what;
        EXPECT_EQ(result.message, kUnpack) << c.what;
        EXPECT_EQ(Imports(), 0u) << c.what;
    }
    // Trailing bytes after the last block, and a wrong digest of DATA.RES.
    mb::RepackLayout layout = cab.layout;
    // The cabinet stays intact here, so the mismatch can show only once DATA.RES has been
    // unpacked.
    layout.data_res_sha256[5] = layout.data_res_sha256[5] == 'a' ? 'b' : 'a';
    mb::DiscoveryResult result;
    EXPECT_FALSE(Expand(cab.bytes, layout, result));
    EXPECT_EQ(result.message, kUnpack);
    std::vector<uint8_t> longer = cab.bytes;
    longer.push_back(0);
    // Starts again from the good layout, dropping the altered digest, then fits size and digest to
    // the longer file so that the extra byte is the only fault.
    layout = cab.layout;
    layout.cabinet_size = longer.size();
    layout.cabinet_sha256 = mb::Sha256Hex(longer.data(), longer.size());
    EXPECT_FALSE(Expand(longer, layout, result));
    EXPECT_EQ(result.message, kUnpack);
}

TEST_F(Repack, CancelKeepsTheStageMessage) {
    Cabinet cab = BuildCabinet(before, std::vector<uint8_t>(res.begin(), res.end()));
    struct Case {
        bool during_unpack;
        const char* message;
    } cases[] = {{false, "Unrecognized or damaged Mirebrook installer disc."},
                 {true, "Cannot unpack DATA.RES. Check the disc and free disk space."}};
    for (const Case& c : cases) {
        mb::DiscoveryOptions options;
        bool unpacking = false;
        options.progress = [&](const mb::DiscoveryProgress& p) { unpacking = p.path == "DATA.RES"; };
        // With false this cancels at the first poll outside unpacking; with true it waits until
        // progress has named DATA.RES. Progress therefore has to be reported before the poll that
        // should stop the unpacking.
        options.cancelled = [&] { return unpacking == c.during_unpack; };
        mb::DiscoveryResult result;
        EXPECT_FALSE(Expand(cab.bytes, cab.layout, result, options));
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(Imports(), 0u);
    }
}

TEST_F(Repack, CabinetMadeByGcab) {
    if (!HaveTool("gcab")) GTEST_SKIP() << "gcab missing";
    WriteFile(dir / "src/a.bin", before);
    WriteFile(dir / "src/DATA.RES", res);
    // The order of the arguments matters: a.bin comes first, so DATA.RES starts at before.size()
    // in the unpacked stream.
    ASSERT_EQ(mbtest::Run("cd " + Quote(dir / "src") + " && gcab -c -z ../t.cab a.bin DATA.RES"), 0);
    auto cab = ReadFile(dir / "t.cab");
    ASSERT_GT(cab.size(), 60u);
    // The layout from the cabinet's own header: folder 0 and the file DATA.RES.
    mb::RepackLayout layout;
    layout.cabinet_size = cab.size();
    // Little-endian fields of the first folder entry, which follows the 36-byte header: bytes 2C
    // 01 00 00 give 300. The top byte is widened to unsigned before the shift, since 0x80 or more
    // would not fit a signed int.
    layout.first_block = cab[36] | cab[37] << 8 | cab[38] << 16 | uint32_t(cab[39]) << 24;
    layout.blocks = cab[40] | cab[41] << 8;
    ASSERT_EQ(cab[42], 1);  // MSZIP
    layout.uncompressed = before.size() + res.size();
    layout.data_res_offset = before.size();
    layout.cabinet_sha256 = mb::Sha256Hex(cab.data(), cab.size());
    layout.data_res_sha256 = mb::Sha256Hex(res.data(), res.size());
    mb::DiscoveryResult result;
    auto media = Expand(cab, layout, result);
    ASSERT_TRUE(media) << result.message;
    EXPECT_EQ(ReadFile(*media->folder / "data.iso"), res);
}

}  // namespace
