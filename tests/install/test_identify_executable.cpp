/*
 * Checks how an executable on disk is matched to a list of releases by its size and SHA-256
 * digest. The function under test works on the Release type defined here, so it depends on the
 * shape of these structs and not on one concrete catalogue type. The tests write small files,
 * compute their digests with Sha256Hex and build the lists from them.
 */
#include <gtest/gtest.h>

#include "install/versions/identify_executable.h"
#include "install/versions/sha256.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// The shape of a catalogue entry as identification reads it.
struct Exe {
    std::string path;
    int64_t size;
    std::string sha256;
};
struct Release {
    std::string id;
    std::string variant_of;
    std::vector<Exe> executables;
};

TEST(IdentifyExecutable, MatchesSizeAndDigestInListOrder) {
    mbtest::TempDir dir;
    auto own = mbtest::Pattern(1200, 1);
    auto patched = mbtest::Pattern(1300, 2);
    mbtest::WriteFile(dir / "MB.EXE", own);
    mbtest::WriteFile(dir / "MB_V12.EXE", patched);
    std::string own_sha = mb::Sha256Hex(own.data(), own.size());
    std::string patched_sha = mb::Sha256Hex(patched.data(), patched.size());
    // An upper-case copy of the digest goes into the list, so the match must ignore case, while
    // the digest handed back is lower-case.
    std::string upper = own_sha;
    for (char& c : upper) c = static_cast<char>(toupper(c));
    std::vector<Release> releases = {
        {"variant", "gog-de", {{"MB.EXE", 1300, patched_sha}}},
        {"gog-de", "", {{"MB.EXE", 5, "00"}, {"MB_V12.EXE", 1300, patched_sha}}},
        {"gog-en", "", {{"MB.EXE", 1200, upper}, {"MB_V12.EXE", 1300, patched_sha}}},
    };
    std::string sha, error;
    const Release* r = mb::IdentifyExecutableAmong(releases, dir / "MB.EXE", &sha, &error);
    ASSERT_NE(r, nullptr) << error;
    EXPECT_EQ(r->id, "gog-en");
    EXPECT_EQ(sha, own_sha);
    // The shared 1.2 executable identifies as the first non-variant release that lists it.
    r = mb::IdentifyExecutableAmong(releases, dir / "MB_V12.EXE", nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->id, "gog-de");
    // A link is followed.
    fs::create_symlink(dir / "MB.EXE", dir / "link.exe");
    // The link's name appears in no release; size and content decide the match, not the file name.
    EXPECT_NE(mb::IdentifyExecutableAmong(releases, dir / "link.exe", nullptr, nullptr), nullptr);
}

TEST(IdentifyExecutable, Failures) {
    mbtest::TempDir dir;
    // The size matches the four bytes of MZxx but the digest does not, so the last case below
    // fails on the digest alone.
    std::vector<Release> releases = {{"gog-en", "", {{"MB.EXE", 4, "00"}}}};
    mbtest::WriteText(dir / "MB.EXE", "MZxx");
    fs::create_directory(dir / "DIR.EXE");
    std::string sha = "keep", error;
    EXPECT_EQ(mb::IdentifyExecutableAmong(releases, dir / "DIR.EXE", &sha, &error), nullptr);
    EXPECT_EQ(error, "cannot read " + (dir / "DIR.EXE").string());
    // An unreadable file leaves the digest output untouched. A file that can be read but is not
    // recognised still fills it in, as the last case shows, so the caller can report it.
    EXPECT_EQ(sha, "keep");
    EXPECT_EQ(mb::IdentifyExecutableAmong(releases, dir / "none", &sha, &error), nullptr);
    EXPECT_EQ(error, "cannot read " + (dir / "none").string());
    EXPECT_EQ(mb::IdentifyExecutableAmong(releases, dir / "MB.EXE", &sha, &error), nullptr);
    std::string digest = mb::Sha256Hex("MZxx", 4);
    EXPECT_EQ(sha, digest);
    EXPECT_EQ(error, "unsupported Mirebrook executable (SHA-256 " + digest + ", 4 bytes)");
}

}  // namespace
