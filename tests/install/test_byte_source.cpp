/*
 * Checks random-access reads through two kinds of source, a plain file and a file inside a disc
 * image. Both take an offset, a buffer and a count, and a read either delivers the whole range or
 * fails. The tests concentrate on the edges: zero-length reads at the end, offsets that overflow,
 * files that change while open, and an image released before its sources.
 */
#include <gtest/gtest.h>

#include "install/media/byte_source.h"
#include "iso_writer.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

TEST(ByteSource, FileBoundsAndRecordedSize) {
    mbtest::TempDir dir;
    auto data = mbtest::Pattern(1000, 3);
    mbtest::WriteFile(dir / "f.bin", data);
    auto source = mb::OpenFileSource(dir / "f.bin");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->size(), 1000u);
    std::vector<uint8_t> buf(1000);
    EXPECT_TRUE(source->Read(1000, buf.data(), 0));
    EXPECT_FALSE(source->Read(1000, buf.data(), 1));
    EXPECT_FALSE(source->Read(1001, buf.data(), 0));
    // Offset plus count wraps around to 4 in 64 bits, so a bounds check that simply adds the two
    // would accept this read.
    EXPECT_FALSE(source->Read(10, buf.data(), UINT64_MAX - 5));
    ASSERT_TRUE(source->Read(990, buf.data(), 10));
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 10, data.begin() + 990));

    // Growth after opening stays invisible; shrinking makes reads past the new end fail,
    // and a failed read does not spoil the next one.
    auto more = data;
    more.resize(2000, 7);
    mbtest::WriteFile(dir / "f.bin", more);
    EXPECT_FALSE(source->Read(1000, buf.data(), 1));
    fs::resize_file(dir / "f.bin", 500);
    // The range ends at 600, inside the recorded 1000 bytes but past the 500 now on disk, so only
    // the actual read can notice.
    EXPECT_FALSE(source->Read(400, buf.data(), 200));
    EXPECT_TRUE(source->Read(0, buf.data(), 100));

    EXPECT_FALSE(mb::OpenFileSource(dir.path()));
    EXPECT_FALSE(mb::OpenFileSource(dir / "missing"));
}

TEST(ByteSource, DiscFilesKeepTheirImageAlive) {
    mbtest::TempDir dir;
    // 5000 bytes fill two sectors and 904 bytes of a third, so a full read has to step over the
    // raw framing twice.
    auto data = mbtest::Pattern(5000, 4);
    auto iso = mbtest::BuildIso(mbtest::IsoDir(
        "", {mbtest::IsoFile("SETUP.EXE;1", data), mbtest::IsoFile("ZERO.BIN;1", {})}));
    mbtest::WriteFile(dir / "d.bin", mbtest::WrapRaw(iso, 24));
    auto image = mb::DiscImage::Open(dir / "d.bin");
    ASSERT_TRUE(image);
    EXPECT_FALSE(mb::OpenDiscSource(nullptr, image->entries[0]));
    auto source = mb::OpenDiscSource(image, *image->Find("SETUP.EXE"));
    auto zero = mb::OpenDiscSource(image, *image->Find("ZERO.BIN"));
    image.reset();
    ASSERT_TRUE(source);
    ASSERT_TRUE(zero);
    std::vector<uint8_t> buf(5000);
    ASSERT_TRUE(source->Read(0, buf.data(), 5000));
    EXPECT_EQ(buf, data);
    // Takes one byte from the end of the first sector and two from the start of the second.
    ASSERT_TRUE(source->Read(2047, buf.data(), 3));
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 3, data.begin() + 2047));
    EXPECT_EQ(zero->size(), 0u);
    EXPECT_TRUE(zero->Read(0, buf.data(), 0));
    EXPECT_FALSE(zero->Read(0, buf.data(), 1));
}

}  // namespace
