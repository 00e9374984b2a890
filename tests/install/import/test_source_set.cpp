/*
 * Checks how a SourceSet turns a game path into bytes when the files may lie in a folder, a CD
 * image or a separately loaded patch. The tests build such roots, ask for names in varied
 * spelling, and compare what is found, listed and read. They also fix the order of the places: the
 * installation's own patch folder comes before the loaded patch, and in CD-only mode the hard disk
 * files are made from the image. Find reports a problem as absence, while List fails with a
 * message.
 */
#include <gtest/gtest.h>

#include "install/versions/source_set.h"
#include "install/versions/validation.h"
#include "synthetic_catalogue.h"

namespace {

using namespace mbtest;

std::vector<uint8_t> Visited(const mb::SourceFile& f) {
    std::vector<uint8_t> out;
    // Content may arrive in several pieces, so they are appended in the order given.
    f.Visit([&](const uint8_t* b, uint64_t n) {
        out.insert(out.end(), b, b + n);
        return true;
    });
    return out;
}

TEST(SourceSet, NamesIgnoreCaseAndLinksCountAsAbsent) {
    TempDir dir, outside;
    WriteFile(dir / "cd/data/Master", Bytes("m"));
    WriteFile(dir / "data/Group01", Bytes("g"));
    WriteFile(outside / "VOICES", Bytes("v"));
    fs::create_symlink(outside / "VOICES", dir / "cd/data/VOICES");
    fs::create_directories(dir / "cd/movies");
    fs::create_directory_symlink(outside.path(), dir / "cd/movies/sub");
    mb::SourceSet set(mb::RootsOf(dir.path()));
    for (const char* name : {"cd/data/master", "CD\\DATA\\MASTER", "CD/DATA/MASTER"})
        EXPECT_TRUE(set.Find(name).found) << name;
    EXPECT_EQ(set.Find("DATA/GROUP01").path, dir / "data/Group01");
    EXPECT_FALSE(set.Find("CD/DATA/VOICES").found);
    EXPECT_FALSE(set.Exists("CD/DATA/VOICES"));
    std::vector<mb::SourceEntry> listed;
    std::string error;
    // One linked file makes the whole listing fail, although Find above merely reports that file
    // as absent. A listing that left it out would look complete.
    EXPECT_FALSE(set.List("CD/DATA", listed, &error));
    EXPECT_EQ(error, "Cannot import a linked game file.");
    EXPECT_FALSE(set.List("CD/MOVIES", listed, &error));
    EXPECT_FALSE(set.List("CD/NONE", listed, &error));
    EXPECT_EQ(error, "missing folder: CD/NONE");
    // Digests are cached per set, failures included.
    EXPECT_EQ(set.Hash("cd/data/none"), "");
    WriteFile(dir / "cd/data/NONE", Bytes("n"));
    // The file exists by now, but the set keeps its first answer, even under another spelling of
    // the name. A folder that has changed needs a new set.
    EXPECT_EQ(set.Hash("CD/DATA/NONE"), "");
}

TEST(SourceSet, CdOnlyMakesTheHardDiskPartFromTheImage) {
    TempDir dir, patch;
    const SyntheticGame& g = Game();
    WriteFile(dir / "cd.iso", TreeToIso(g.Cd(false)));
    WriteTree(patch.path(), g.Patch());
    mb::InstallRoots roots;
    roots.image = dir / "cd.iso";
    roots.patch = patch.path();
    roots.cd_only = true;
    mb::SourceSet set(roots);

    mb::SourceFile config = set.Find("config");
    ASSERT_TRUE(config.found);
    // No such file lies in the image; its text is generated, so it is compared with the
    // generator's output.
    EXPECT_EQ(Visited(config), Bytes(mb::InstallerConfig(true)));
    mb::SourceFile group = set.Find("data/group24");
    ASSERT_TRUE(group.found);
    // The hard disk group is the CD's group without its directory, a 2-byte count and 22 bytes per
    // entry. With 3 members the data would start at 2 + 66 = 68.
    EXPECT_EQ(group.offset, 2u + 22u * g.group24_old.size());
    EXPECT_EQ(Visited(group), GroupData(g.group24_old));
    std::string digest;
    EXPECT_TRUE(group.Sha256(digest));
    EXPECT_EQ(digest, Digest(GroupData(g.group24_old)));
    // A path below a group, a group name without a proper number and an unknown file are not made
    // up.
    EXPECT_FALSE(set.Find("DATA/GROUP24/X").found);
    EXPECT_FALSE(set.Find("DATA/GROUPX1").found);
    EXPECT_FALSE(set.Find("OTHER").found);
    EXPECT_TRUE(set.Exists("DATA"));
    EXPECT_TRUE(set.Exists("CD/MOVIES"));
    EXPECT_TRUE(set.Exists("PATCH"));
    EXPECT_TRUE(set.FromImage("CD/DATA/MASTER"));
    EXPECT_TRUE(set.FromPatch("patch/mb_v12.exe"));

    std::vector<mb::SourceEntry> data;
    ASSERT_TRUE(set.List("DATA", data));
    std::vector<std::string> names;
    for (const auto& e : data) names.push_back(e.name.generic_string());
    // The CD's other data files, such as MASTER, do not appear in the hard disk folder.
    EXPECT_EQ(names, (std::vector<std::string>{"DATA/GROUP01", "DATA/GROUP02", "DATA/GROUP24"}));

    std::vector<uint8_t> part;
    // Offsets count from the start of the group data, not of the CD's file. An empty read exactly
    // at the end succeeds, while one byte there fails.
    EXPECT_TRUE(group.Read(group.size, 0, part));
    EXPECT_FALSE(group.Read(group.size, 1, part));
    EXPECT_TRUE(group.Read(1, 3, part));
    std::vector<uint8_t> whole = GroupData(g.group24_old);
    EXPECT_EQ(part, std::vector<uint8_t>(whole.begin() + 1, whole.begin() + 4));
}

TEST(SourceSet, OwnPatchFolderBeforeTheLoadedPatch) {
    TempDir dir, patch;
    WriteFile(dir / "PATCH/MB_V12.EXE", Bytes("own"));
    WriteTree(patch.path(), Game().Patch());
    mb::InstallRoots roots = mb::RootsOf(dir.path());
    roots.patch = patch.path();
    mb::SourceSet set(roots);
    // The choice is made file by file: the own folder supplies the executable, and the script it
    // lacks comes from the loaded patch.
    EXPECT_FALSE(set.FromPatch("PATCH/MB_V12.EXE"));
    EXPECT_TRUE(set.Find("PATCH/MB_V12.EXE").plain());
    EXPECT_TRUE(set.FromPatch("PATCH/COMPAN02.S02"));
    EXPECT_FALSE(set.Find("PATCH/COMPAN02.S02").sha256.empty());
}

TEST(SourceSet, BrokenGroupsAreNotMade) {
    TempDir dir;
    // The first two bytes are the member count, here 0, so there is no directory to cut off.
    WriteFile(dir / "cd.iso",
              TreeToIso({{"DATA/GROUP07", {0, 0, 1, 2}}, {"DATA/MB.EXE", Bytes("x")}}));
    mb::InstallRoots roots;
    roots.image = dir / "cd.iso";
    roots.cd_only = true;
    mb::SourceSet set(roots);
    EXPECT_FALSE(set.Find("DATA/GROUP07").found);
    std::vector<mb::SourceEntry> data;
    std::string error;
    EXPECT_FALSE(set.List("DATA", data, &error));
    EXPECT_EQ(error, "the CD's GROUP07 is not a group file");
}

}  // namespace
