/*
 * Builds complete synthetic installations, damages or extends them, and checks the verdict that
 * validation returns. The state tells how far identification came: 0 when there is nothing to
 * examine, 1 for an unknown executable, 2 for a known release that is not supported and 3 for a
 * supported one. State 3 does not mean success, because files may still be missing or different,
 * so ok is checked separately. Most tests start from the store or the CD layout of the same game
 * and pass either a folder or a set of roots.
 */
#include <gtest/gtest.h>

#include "install/versions/validation.h"
#include "synthetic_catalogue.h"

namespace {

using namespace mbtest;

mb::InstallRoots Folder(const fs::path& root) {
    return mb::RootsOf(root);
}

TEST(Validation, StoreReleaseWithTheOneTwoExecutable) {
    TempDir dir;
    // The argument true selects the store layout, whose groups already hold the 1.2 scripts; false
    // gives the CD layout with the older ones.
    WriteTree(dir.path(), Game().Install(true));
    mb::InstallCheck c = mb::ValidateSource(dir.path());
    EXPECT_TRUE(c.ok) << c.message;
    EXPECT_EQ(c.state, 3);
    EXPECT_EQ(c.id, "t-store");
    EXPECT_EQ(c.label, "Test Store English v1.2");
    EXPECT_EQ(c.exe, "MB.EXE");
    EXPECT_EQ(c.executable, dir / "MB.EXE");
    EXPECT_EQ(c.exe_sha256, Digest(Game().exe12));
    // The release already carries the 1.2 scripts and starts its own executable, so nothing is
    // derived and no patch is counted as added.
    EXPECT_TRUE(c.scripts_derived.empty());
    EXPECT_TRUE(c.message.empty());
    EXPECT_FALSE(c.official_patch_added);
}

TEST(Validation, CdReleaseTakesItsExecutableFromThePatchAndMakesTheScripts) {
    TempDir dir, patch;
    WriteTree(dir.path(), Game().Install(false));
    WriteTree(patch.path(), Game().Patch());
    mb::InstallRoots roots = Folder(dir.path());
    roots.patch = patch.path();
    mb::InstallCheck c = mb::ValidateRoots(roots);
    EXPECT_TRUE(c.ok) << c.message;
    EXPECT_EQ(c.id, "t-retail");
    // Two executables play a part: the one on the CD identifies the release, and the one from the
    // patch is run. The code digest therefore belongs to the second.
    EXPECT_EQ(c.exe, "CD/DATA/MB.EXE");
    EXPECT_EQ(c.run_as, "PATCH/MB_V12.EXE");
    EXPECT_EQ(c.code_sha256, Digest(Game().exe12));
    EXPECT_EQ(c.scripts_derived, (std::vector<std::string>{"COMPAN02.S02", "COMPAN24.S10"}));
    EXPECT_TRUE(c.official_patch_added);  // the program it starts comes from the patch
    EXPECT_TRUE(c.uses_patch());
}

// Without the patch the CD release has nothing to start: the verdict lists the 1.2 executable
// as missing instead of accepting an installation that cannot be imported.
TEST(Validation, CdReleaseWithoutPatchMissesTheProgramItStarts) {
    TempDir dir;
    WriteTree(dir.path(), Game().Install(false));
    mb::InstallCheck c = mb::ValidateSource(dir.path());
    EXPECT_FALSE(c.ok);
    // The release is still identified from its CD executable, which is why the message can name
    // the exact file it lacks.
    EXPECT_EQ(c.state, 3);
    EXPECT_EQ(c.id, "t-retail");
    EXPECT_EQ(c.missing, (std::vector<std::string>{"PATCH/MB_V12.EXE"}));
    EXPECT_EQ(c.message, "the installation is incomplete: PATCH/MB_V12.EXE");
}

// Two releases share their files apart from one movie. That movie must match the marker to select
// the variant; with another content, or without the file, the base release is reported and stays
// valid.
TEST(Validation, VariantNeedsItsOwnMarker) {
    struct Case {
        const char* name;
        std::vector<uint8_t> marker;
        const char* id;
    } cases[] = {{"marker", Game().marker, "t-russian"},
                 {"other size", Pattern(701, 11), "t-retail"},
                 {"none", {}, "t-retail"}};
    for (const Case& k : cases) {
        TempDir dir;
        WriteTree(dir.path(), Game().Install(false));
        // The patch is present in all three cases, so that a missing program cannot hide which
        // release was chosen.
        WriteTree(dir / "PATCH", Game().Patch());
        if (!k.marker.empty()) WriteFile(dir / "CD/MOVIES/FQUEEN6.MVE", k.marker);
        mb::InstallCheck c = mb::ValidateSource(dir.path());
        EXPECT_TRUE(c.ok) << k.name << ": " << c.message;
        EXPECT_EQ(c.id, k.id) << k.name;
    }
}

TEST(Validation, BadScriptInTheOwnPatchFolderIsAnUnknownRevision) {
    TempDir dir;
    WriteTree(dir.path(), Game().Install(true));  // the groups hold the 1.2 copies
    // The good copies in the groups do not make up for this file, since the own PATCH folder is
    // looked at first.
    WriteFile(dir / "PATCH/COMPAN02.S02", Pattern(200, 5));
    mb::InstallCheck c = mb::ValidateSource(dir.path());
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.state, 3);
    EXPECT_EQ(
        c.message,
        "the 1.2 script fixes cannot be made from this installation: PATCH\\COMPAN02.S02 is not "
        "the official 1.2 script");
    // The list of missing files uses forward slashes, while the message shows the same file with a
    // backslash.
    EXPECT_EQ(c.missing, (std::vector<std::string>{"PATCH/COMPAN02.S02"}));
}

TEST(Validation, VerdictsAndMessages) {
    struct Case {
        const char* name;
        // Alters a complete store installation in place, so each message results from that change
        // alone.
        std::function<void(const fs::path&)> change;
        int state;
        std::string message;
    };
    const SyntheticGame& g = Game();
    std::vector<Case> cases = {
        {"missing and different",
         [](const fs::path& d) {
             // Both kinds of damage are put into one message, missing files first and differing
             // ones after the semicolon. With no missing file, as in the next case, the wording
             // changes.
             fs::remove(d / "CD/DATA/MASTER");
             fs::remove(d / "CD/DATA/HMIDRV.386");
             WriteFile(d / "DATA/GROUP01", Pattern(1000, 1));
         },
         3,
         "the installation is incomplete: CD/DATA/MASTER, CD/DATA/HMIDRV.386; different from the "
         "release: DATA/GROUP01"},
        {"different only",
         [](const fs::path& d) { WriteFile(d / "CD/MOVIES/HWLOGOH.MVE", Pattern(2500, 3)); }, 3,
         "a required file does not match the release: CD/MOVIES/HWLOGOH.MVE"},
        {"unknown executable",
         [](const fs::path& d) {
             // The CD's executable goes as well, which leaves MB.EXE as the program that the
             // verdict is about. Its digest and size are reported so that an unknown build can be
             // told apart.
             fs::remove(d / "CD/DATA/MB.EXE");
             WriteFile(d / "MB.EXE", Pattern(10, 1));
         },
         1, "unsupported Mirebrook executable (SHA-256 " + Digest(Pattern(10, 1)) + ", 10 bytes)"},
        {"unsupported release",
         [&](const fs::path& d) {
             // This digest is known to the catalogue, so the message carries the release's name
             // and reason instead of a digest.
             fs::remove(d / "CD/DATA/MB.EXE");
             WriteFile(d / "MB.EXE", g.exe_old);
         },
         2, "Test Beta v0.9 identified: this beta build cannot be played"},
    };
    for (const Case& k : cases) {
        TempDir dir;
        WriteTree(dir.path(), g.Install(true));
        k.change(dir.path());
        mb::InstallCheck c = mb::ValidateSource(dir.path());
        EXPECT_FALSE(c.ok) << k.name;
        EXPECT_EQ(c.state, k.state) << k.name;
        EXPECT_EQ(c.message, k.message) << k.name;
    }
}

TEST(Validation, DataWithoutItsCdExecutable) {
    TempDir dir;
    WriteTree(dir.path(), Game().Install(false));
    // With no executable left, the release has to be recognised from its data files. The patch
    // program is absent here too, yet the message names just the CD's executable.
    fs::remove(dir / "CD/DATA/MB.EXE");
    mb::InstallCheck c = mb::ValidateSource(dir.path());
    EXPECT_EQ(c.state, 3);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.id, "t-retail");
    ASSERT_FALSE(c.missing.empty());
    EXPECT_EQ(c.missing[0], "CD/DATA/MB.EXE");
    EXPECT_EQ(c.message, "the installation is incomplete: CD/DATA/MB.EXE");
}

TEST(Validation, NothingThere) {
    TempDir dir;
    // A folder that does not exist and an empty one share state 0, so the message alone separates
    // them.
    mb::InstallCheck c = mb::ValidateSource(dir / "absent");
    EXPECT_EQ(c.state, 0);
    EXPECT_EQ(c.message, "the selected folder does not exist");
    c = mb::ValidateSource(dir.path());
    EXPECT_EQ(c.state, 0);
    EXPECT_EQ(c.message,
              "no Mirebrook executable (MB.EXE, CD\\DATA\\MB.EXE or PATCH\\MB_V12.EXE) in " +
                  dir.path().string());
}

TEST(Validation, CdImageAloneWithThePatchArchive) {
    TempDir dir;
    WriteFile(dir / "game.iso", TreeToIso(Game().Cd(false)));
    // The archive keeps its files under a PATCH/ folder, and they have to be found below that
    // prefix.
    WriteFile(dir / "MB_P12.ZIP", TreeToZip(Game().Patch(), "PATCH/"));
    mb::InstallRoots roots;
    roots.image = dir / "game.iso";
    roots.patch = dir / "MB_P12.ZIP";
    roots.cd_only = true;
    mb::InstallCheck c = mb::ValidateRoots(roots);
    EXPECT_TRUE(c.ok) << c.message;
    EXPECT_EQ(c.id, "t-retail");
    EXPECT_TRUE(c.cd_from_image);
    EXPECT_TRUE(c.hd_from_cd);
    // Everything comes out of an image or an archive, so there is no path of a program on disk to
    // report.
    EXPECT_TRUE(c.executable.empty());
}

TEST(Validation, PreparedFolderMustMatchItsManifest) {
    TempDir dir;
    WriteTree(dir.path(), Game().Install(true));
    // A folder without a manifest is judged by its files alone.
    EXPECT_TRUE(mb::ValidateInstalled(dir.path()).ok);
    WriteText(dir / "install.ini", "[install]\nversion = t-store\n");
    EXPECT_TRUE(mb::ValidateInstalled(dir.path()).ok);
    WriteText(dir / "install.ini", "[install]\nversion = t-retail\n");
    mb::InstallCheck c = mb::ValidateInstalled(dir.path());
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.state, 3);
    // The id still comes from the files, not from the manifest. The complete installation fails
    // just because the two disagree.
    EXPECT_EQ(c.id, "t-store");
    EXPECT_EQ(c.message, "the installed version does not match its manifest");
}

}  // namespace
