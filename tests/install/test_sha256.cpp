/*
 * Compares the one-shot, streaming and file forms of SHA-256 with known digests and with each
 * other. The one-shot form is checked first against fixed values and then serves as the reference
 * for the streamed pieces.
 */
#include <gtest/gtest.h>

#include "install/versions/sha256.h"
#include "test_util.h"

namespace {

// The digest of zero bytes, shared by all three forms.
const char kEmpty[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(Sha256, StandardVectors) {
    EXPECT_EQ(mb::Sha256Hex("", 0), kEmpty);
    EXPECT_EQ(mb::Sha256Hex("abc", 3),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // At 56 bytes, the marker byte and 8-byte length no longer fit the 64-byte block, so padding
    // spills into a second one.
    std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(mb::Sha256Hex(two.data(), two.size()),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    mb::Sha256Stream empty;
    EXPECT_EQ(empty.Finish(), kEmpty);
}

TEST(Sha256, PiecesGiveTheSameDigest) {
    // Lengths around the padding boundary and pieces of every awkward size.
    for (size_t n : {55u, 56u, 63u, 64u, 65u, 200000u}) {
        // 55 bytes is the last length padded within one block: 55 + 1 + 8 = 64.
        auto data = mbtest::Pattern(n, static_cast<uint32_t>(n));
        std::string whole = mb::Sha256Hex(data.data(), data.size());
        for (size_t piece : {1u, 63u, 64u, 65u, 65536u}) {
            mb::Sha256Stream s;
            for (size_t at = 0; at < n; at += piece)
                s.Update(data.data() + at, std::min(piece, n - at));
            // An empty update must not disturb the state.
            s.Update(data.data(), 0);
            EXPECT_EQ(s.Finish(), whole) << n << " " << piece;
        }
    }
}

TEST(Sha256, Files) {
    mbtest::TempDir dir;
    mbtest::WriteText(dir / "empty", "");
    mbtest::WriteText(dir / "abc", "abc");
    // A marker value: a failed call has to leave digest as it was.
    std::string digest = "keep", error;
    ASSERT_TRUE(mb::Sha256File(dir / "empty", digest, &error));
    EXPECT_EQ(digest, kEmpty);
    ASSERT_TRUE(mb::Sha256File(dir / "abc", digest));
    EXPECT_EQ(digest.substr(0, 8), "ba7816bf");
    digest = "keep";
    EXPECT_FALSE(mb::Sha256File(dir / "missing", digest, &error));
    EXPECT_EQ(error, "cannot open " + (dir / "missing").string());
    EXPECT_EQ(digest, "keep");
    EXPECT_FALSE(mb::Sha256File(dir / "missing", digest));
    // A directory is refused like a missing file.
    EXPECT_FALSE(mb::Sha256File(dir.path(), digest, &error));
    EXPECT_EQ(digest, "keep");
}

}  // namespace
