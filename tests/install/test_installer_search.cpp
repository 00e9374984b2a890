/*
 * Builds small Inno Setup installers and runs them through the two steps of an import:
 * FindInstallers picks the usable ones from a list of paths or a disc image, and ExpandInstallers
 * unpacks them into a folder owned by the returned media. The found list carries the parsed setup
 * between the steps, so the fixture tests at the end can alter that list and see how unpacking
 * reacts. Temporary folders are redirected per test, which lets a refused import be checked for
 * leftovers.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "inno_test_util.h"
#include "install/media/installer_search.h"
#include "iso_writer.h"

namespace {

using namespace mbtest;
namespace fs = std::filesystem;

// Each AppFile names its data entry by index, so the order of data and files must stay in step.
// The two DATA spellings differ on purpose, to exercise the merging of folders whose names differ
// only in case.
InnoFixture GameInstaller(uint32_t seed = 1) {
    InnoFixture f;
    f.data = {DataOf(Pattern(50000, seed)), DataOf(Bytes("a")), DataOf(Bytes("b"))};
    f.files = {AppFile("{app}\\MB.EXE", 0), AppFile("{app}\\DATA\\A.DAT", 1),
               AppFile("{app}\\data\\b.dat", 2)};
    return f;
}

// Counts import folders by name prefix; zero after a refusal means that the partial output was
// removed.
size_t Imports(const fs::path& dir) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("mirebrook-import-", 0) == 0) ++n;
    return n;
}

TEST(InstallerSearch, ExecutableNames) {
    for (const char* n : {"SETUP.EXE", "setup.Exe", "a.exe"}) EXPECT_TRUE(mb::media::IsExecutableName(n));
    for (const char* n : {".exe", "setup.exe.bak", "setup", "exe"})
        EXPECT_FALSE(mb::media::IsExecutableName(n)) << n;
}

TEST(InstallerSearch, FolderSearchAndExpansion) {
    TempDir input, tmp;
    ScopedTmp env(tmp.path());
    WriteInstaller(input, InnoWriter::Build(GameInstaller()), "setup.exe");
    // Starts like an executable but holds no installer, so it is passed over without a message,
    // unlike old.exe, whose unsupported version is reported.
    WriteFile(input / "other.exe", Bytes(std::string("MZ") + std::string(200, 'x')));
    InnoFixture old = GameInstaller();
    old.version = "5.4.3";
    WriteInstaller(input, InnoWriter::Build(old), "old.exe");
    std::string error;
    auto found = mb::FindInstallers({input / "old.exe", input / "other.exe", input / "setup.exe",
                                     input / "readme.txt"},
                                    error);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "setup.exe");
    EXPECT_EQ(error.rfind("old.exe: This installer uses an Inno Setup version", 0), 0u) << error;

    mb::DiscoveryResult result;
    auto media = mb::ExpandInstallers(input / "setup.exe", found, {}, result);
    ASSERT_TRUE(media) << result.message;
    fs::path folder = *media->folder / "setup.exe";
    EXPECT_EQ(ReadFile(folder / "MB.EXE"), Pattern(50000, 1));
    // DATA/A.DAT and data/b.dat land in one folder, written as first met.
    EXPECT_EQ(ReadFile(folder / "DATA/A.DAT"), Bytes("a"));
    EXPECT_EQ(ReadFile(folder / "DATA/b.dat"), Bytes("b"));
    // Meaningful only on a case-sensitive file system; elsewhere this path would find DATA.
    EXPECT_FALSE(fs::exists(folder / "data"));
}

TEST(InstallerSearch, AtMostSixteenInstallers) {
    TempDir input;
    InnoBuilt built = InnoWriter::Build(GameInstaller());
    std::vector<fs::path> paths;
    for (int i = 0; i < 20; ++i) {
        // Starting at 100 keeps every name at three digits, so text order equals numeric order and
        // the sixteenth is s115 in either case.
        std::string name = "s" + std::to_string(100 + i) + ".exe";
        WriteFile(input / name, built.exe);
        paths.push_back(input / name);
    }
    std::string error;
    auto found = mb::FindInstallers(paths, error);
    ASSERT_EQ(found.size(), 16u);
    EXPECT_EQ(found[15].name, "s115.exe");
    // Installers beyond the limit are dropped without an error.
    EXPECT_EQ(error, "");
}

TEST(InstallerSearch, ExpansionFolderNames) {
    TempDir a, b, c, tmp;
    ScopedTmp env(tmp.path());
    InnoBuilt built = InnoWriter::Build(GameInstaller());
    WriteInstaller(a, built, "setup.exe");
    WriteInstaller(b, built, "setup.exe");
    WriteInstaller(c, built, "con.exe");
    std::string error;
    // The position in this list supplies the fallback name. con.exe is a reserved device name and
    // becomes installer-1, the first setup.exe keeps its name, and the second would collide with
    // it, so it becomes installer-3.
    auto found = mb::FindInstallers({c / "con.exe", a / "setup.exe", b / "setup.exe"}, error);
    ASSERT_EQ(found.size(), 3u);
    mb::DiscoveryResult result;
    auto media = mb::ExpandInstallers(a / "setup.exe", found, {}, result);
    ASSERT_TRUE(media) << result.message;
    EXPECT_TRUE(fs::is_directory(*media->folder / "installer-1"));
    EXPECT_TRUE(fs::is_directory(*media->folder / "setup.exe"));
    EXPECT_TRUE(fs::is_directory(*media->folder / "installer-3"));
}

TEST(InstallerSearch, InstallersOnADisc) {
    TempDir dir, tmp;
    ScopedTmp env(tmp.path());
    InnoFixture f = GameInstaller();
    // With the data outside the executable, unpacking has to fetch GAME-1.BIN and any further
    // slices from the same directory of the image.
    f.data_in_exe = false;
    f.slice_capacity = 20000;
    InnoBuilt built = InnoWriter::Build(f, "GAME");
    std::vector<IsoNode> setup_dir = {IsoFile("GAME.EXE;1", built.exe)};
    for (const auto& [name, bytes] : built.slices) setup_dir.push_back(IsoFile(name + ";1", bytes));
    WriteFile(dir / "disc.iso", BuildIso(IsoDir("", {IsoDir("SETUP", setup_dir)})));
    auto image = mb::DiscImage::Open(dir / "disc.iso");
    ASSERT_TRUE(image);
    ASSERT_NE(image->Find("SETUP/GAME-1.BIN"), nullptr);
    std::string error;
    auto found = mb::FindInstallers(image, error);
    ASSERT_EQ(found.size(), 1u) << error;
    EXPECT_EQ(found[0].name, "SETUP/GAME.EXE");
    mb::DiscoveryResult result;
    auto media = mb::ExpandInstallers(dir / "disc.iso", found, {}, result);
    ASSERT_TRUE(media) << result.message;
    // The installer's path on the disc becomes one folder name, with '-' in place of the slash.
    EXPECT_EQ(ReadFile(*media->folder / "SETUP-GAME.EXE/MB.EXE"), Pattern(50000, 1));
}

TEST(InstallerSearch, FolderSliceOpenerStaysInItsFolder) {
    TempDir dir;
    fs::create_directory(dir / "inner");
    WriteText(dir / "other.bin", "x");
    WriteText(dir / "inner/Setup-1.BIN", "y");
    // The link sits inside the allowed folder but its target does not. Both refused targets exist,
    // so these refusals cannot be explained by a missing file.
    fs::create_symlink(dir / "other.bin", dir / "inner/link.bin");
    auto open = mb::media::FolderSliceOpener(dir / "inner");
    EXPECT_TRUE(open("setup-1.bin"));
    EXPECT_FALSE(open("../other.bin"));
    EXPECT_FALSE(open("link.bin"));
    EXPECT_FALSE(open("missing.bin"));
}

class Expansion : public ::testing::Test {
protected:
    TempDir input, tmp;
    // Must follow tmp, because members are initialized in declaration order and this one uses
    // tmp's path.
    ScopedTmp env{tmp.path()};
    std::vector<mb::InnoInstaller> found;

    void SetUp() override {
        WriteInstaller(input, InnoWriter::Build(GameInstaller()), "setup.exe");
        std::string error;
        found = mb::FindInstallers({input / "setup.exe"}, error);
        ASSERT_EQ(found.size(), 1u);
    }

    // Runs an expansion that has to fail, checks that no import folder remains, and returns the
    // message. The "cancelled:" prefix lets a caller tell a cancelled run from an ordinary
    // refusal.
    std::string Refusal(const mb::DiscoveryOptions& options = {}) {
        mb::DiscoveryResult result;
        auto media = mb::ExpandInstallers(input / "setup.exe", found, options, result);
        EXPECT_FALSE(media);
        EXPECT_EQ(Imports(tmp.path()), 0u);
        return result.cancelled ? "cancelled:" + result.message : result.message;
    }
};

TEST_F(Expansion, UnsafeOrConflictingTargets) {
    // A reference into found, so each edit below is what the next Refusal call sees.
    auto& files = found[0].setup->files;
    files.push_back(files[0]);
    EXPECT_EQ(Refusal(), "Unsafe or conflicting path in the installer: MB.EXE");
    files.pop_back();
    files.push_back(files[0]);
    // MB.EXE is already a file, so it cannot also be the folder that this path needs.
    files.back().path = "MB.EXE/inner";
    EXPECT_EQ(Refusal(), "Unsafe or conflicting path in the installer: MB.EXE/inner");
    files.back().path = "../../escape";
    EXPECT_EQ(Refusal(), "Unsafe or conflicting path in the installer: ../../escape");
}

TEST_F(Expansion, DamagedOrTooLarge) {
    auto& files = found[0].setup->files;
    files[0].size += 1;
    EXPECT_EQ(Refusal(), "setup.exe: the installer's data is damaged.");
    // One byte more than 8 GiB (8589934592).
    files[0].size = 8589934593ull;
    EXPECT_EQ(Refusal(), "The installer's game files are too large to unpack.");
    // Brings the size back to 50000, so that only the altered digest can cause the next refusal.
    files[0].size -= 8589934593ull - 50000;
    found[0].setup->data_entries[0].sha1[0] ^= 1;
    // A wrong size and a wrong digest give texts that differ only in the capital T.
    EXPECT_EQ(Refusal(), "setup.exe: The installer's data is damaged.");
}

TEST_F(Expansion, CancelLeavesNothing) {
    for (int stop : {1, 2, 3}) {
        int polls = 0;
        mb::DiscoveryOptions options;
        // Answers true from the given poll onwards, so the three rounds stop the work at
        // successively later points.
        options.cancelled = [&] { return ++polls >= stop; };
        EXPECT_EQ(Refusal(options), "cancelled:") << stop;
    }
}

}  // namespace
