/*
 * Checks SHA-256 over whole strings, over pieces and over files, and the text form of digests. Two
 * known digests anchor the one-call function, which then serves as the reference for the piecewise
 * and file results.
 */
#include "update/digest.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/update/temp_folder.h"

namespace qrv::update {
namespace {

const char kEmpty[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Digest, HexFormsAndPieces) {
    EXPECT_EQ(Sha256Hex(""), kEmpty);
    EXPECT_EQ(Sha256Hex("abc"), kAbc);
    std::string data(300, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    std::string whole = Sha256Hex(data);
    // The sizes surround the 64-byte block: 63 leaves one byte open, 64 fills a block and 65
    // spills one byte over. With 65, the 300 bytes arrive as four full pieces and a last one of
    // 40.
    for (size_t piece : {1u, 55u, 56u, 63u, 64u, 65u}) {
        Sha256 d;
        for (size_t at = 0; at < data.size(); at += piece)
            d.Update(data.data() + at, std::min(piece, data.size() - at));
        auto bytes = d.Final();
        std::string hex;
        for (uint8_t b : bytes)
            hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
        EXPECT_EQ(hex, whole) << piece;
    }
}

TEST(Digest, Files) {
    test::TempFolder temp;
    std::string error;
    auto missing = temp.path() / "missing";
    EXPECT_EQ(Sha256FileHex(missing, error), "");
    EXPECT_EQ(error, "Cannot read " + missing.string() + ".");
    // 77 is 64 + 13, so the file ends inside a block.
    std::string big((1 << 20) + 77, 'q');
    // The unnamed stream is destroyed at the end of this statement, which flushes the file before
    // it is hashed.
    std::ofstream(temp.path() / "big", std::ios::binary) << big;
    error.clear();
    EXPECT_EQ(Sha256FileHex(temp.path() / "big", error), Sha256Hex(big));
    EXPECT_TRUE(error.empty());
}

TEST(Digest, TextTests) {
    EXPECT_TRUE(IsValidSha256(std::string(32, 'A') + std::string(32, 'f')));
    EXPECT_FALSE(IsValidSha256(std::string(63, 'a')));
    EXPECT_FALSE(IsValidSha256(std::string(65, 'a')));
    EXPECT_FALSE(IsValidSha256(std::string(63, 'a') + "g"));
    EXPECT_FALSE(IsValidSha256(std::string(63, 'a') + " "));
    EXPECT_FALSE(IsValidSha256("sha256:" + std::string(57, 'a')));
    // Lowercasing stops at F; G and Z are not hex digits and stay as they are.
    EXPECT_EQ(NormalizeSha256("ABCDEFGZ"), "abcdefGZ");
}

}  // namespace
}  // namespace qrv::update
