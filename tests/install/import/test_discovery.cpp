/*
 * Runs the discovery driver on real files in temporary folders and checks the candidates it
 * returns: their state, order, explanation and source. Most tests build a folder, image, ZIP or
 * installer from the shared synthetic game, change one thing and compare the result. The releases
 * are recognised through the synthetic catalogue, which is in place before the first test, so the
 * fixture's bytes and the expected ids belong together. The last test fills in a result by hand
 * and checks only the report made from it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "forms.h"
#include "install/discovery/candidates.h"
#include "install/discovery/discover.h"
#include "install/discovery/presentation.h"

namespace {

using namespace mbtest;
using ::testing::HasSubstr;
using ::testing::StartsWith;

mb::DiscoveryResult Discover(const fs::path& path, mb::DiscoveryOptions options = {}) {
    return mb::DiscoverInstallations(path, options);
}

// Goes through the whole chain for each form: finding the files, unpacking where needed,
// identifying the release and finding the patch. Each form gets new folders, so files of one
// cannot complete another.
TEST(Discovery, EveryFormIsFoundIdentifiedAndReady) {
    for (const Form& form : Forms()) {
        TempDir dir, tmp;
        ScopedTmp env(tmp.path());
        WriteForm(form, dir);
        mb::DiscoveryResult r = Discover(dir / form.selection);
        auto ready = mb::ReadyCandidates(r);
        // Exactly one candidate is expected, so a patch ZIP or CD image beside the game must not
        // be reported as a second one.
        ASSERT_EQ(ready.size(), 1u) << form.name << ": " << mb::DescribeNoInstallation(r);
        const mb::Candidate& k = *ready[0];
        EXPECT_EQ(k.check.id, form.release) << form.name;
        // The patch path is set only for the retail forms; the store release already has the 1.2
        // program.
        EXPECT_EQ(!k.patch.empty(), form.patched) << form.name;
        EXPECT_TRUE(k.detail.empty()) << form.name;
        EXPECT_EQ(mb::CandidateTitle(k), k.check.label) << form.name;
    }
}

TEST(Discovery, LocationsNameWhatThePlayerSelected) {
    TempDir dir, tmp;
    ScopedTmp env(tmp.path());
    // Index 2 is the ZIP entry of Forms(), so this line depends on the order of that table.
    WriteForm(Forms()[2], dir);
    mb::DiscoveryResult r = Discover(dir / "store.zip");
    ASSERT_EQ(r.candidates.size(), 1u) << r.message;
    const mb::Candidate& k = r.candidates[0];
    // The next lines dereference both pointers, so a candidate without unpacked media must end the
    // test here.
    ASSERT_TRUE(k.media && k.media->folder);
    EXPECT_EQ(k.media->source, dir / "store.zip");
    // The location shows the selected archive and then the folder inside it, not the temporary
    // path. Mirebrook is the prefix WriteForm gives the entries.
    EXPECT_EQ(mb::CandidateLocation(k), (dir / "store.zip").string() + " > Mirebrook");
    // The temporary folder lives while a candidate holds it.
    fs::path folder = *k.media->folder;
    EXPECT_TRUE(fs::is_directory(folder));
    // Clearing the result drops the last holder of the folder. The reference k is invalid from
    // here on, which is why the path was copied first.
    r = {};
    EXPECT_FALSE(fs::exists(folder));
}

// One row for each way a folder can fail to be ready. An empty detail in a row means that only the
// state is checked.
TEST(Discovery, StatesAndExplanations) {
    const SyntheticGame& g = Game();
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        mb::CandidateState state;
        std::string detail;
    };
    std::vector<Case> cases = {
        {"patch missing", [&](const fs::path& d) { WriteTree(d, g.Install(false)); },
         mb::CandidateState::PatchMissing,
         "The installation is incomplete: PATCH/MB_V12.EXE. Put Harrowind's 1.2 patch (MB_P12.ZIP) "
         "in the "
         "selected folder and remove any other copy in PATCH."},
        {"incomplete",
         [&](const fs::path& d) {
             WriteTree(d, g.Install(true));
             // MASTER is both a required path and a key file, so removing this single file is
             // enough to make an otherwise complete store release incomplete.
             fs::remove(d / "CD/DATA/MASTER");
         },
         mb::CandidateState::Incomplete, ""},
        {"incompatible", [&](const fs::path& d) { WriteFile(d / "MB.EXE", Pattern(10, 1)); },
         mb::CandidateState::Incompatible,
         "Executable found, but no supported release uses it: unsupported Mirebrook executable "
         "(SHA-256 " +
             Digest(Pattern(10, 1)) + ", 10 bytes)."},
        {"not supported", [&](const fs::path& d) { WriteFile(d / "MB.EXE", g.exe_old); },
         mb::CandidateState::NotSupported,
         "Test Beta v0.9 identified: this beta build cannot be played"},
        {"demo", [&](const fs::path& d) { WriteFile(d / "MBDEMO.EXE", Pattern(10, 2)); },
         mb::CandidateState::Demo, "A Mirebrook demo or sample, not the full game."},
        {"start file only", [&](const fs::path& d) { WriteText(d / "mb.bat", "x"); },
         mb::CandidateState::NoExecutable,
         "Game files without a Mirebrook executable (MB.EXE, CD\\DATA\\MB.EXE or "
         "PATCH\\MB_V12.EXE)."},
    };
    for (const Case& k : cases) {
        TempDir dir;
        // The files go one level below the selected folder, which is why each candidate must
        // report a depth of 1.
        k.make(dir / "game");
        mb::DiscoveryResult r = Discover(dir.path());
        ASSERT_EQ(r.candidates.size(), 1u) << k.name;
        // The found detail is printed on failure, since the state alone does not tell which file
        // was missing.
        EXPECT_EQ(r.candidates[0].state, k.state) << k.name << ": " << r.candidates[0].detail;
        if (!k.detail.empty()) {
            EXPECT_EQ(r.candidates[0].detail, k.detail) << k.name;
        }
        EXPECT_EQ(r.candidates[0].depth, 1) << k.name;
    }
}

TEST(Discovery, MissingCdNamesTheFolderAndTheImagesTried) {
    const SyntheticGame& g = Game();
    TempDir dir;
    Tree hd = g.Install(false);
    // Removes the CD folder from the tree. erase returns the next element, so the loop advances
    // only when it keeps an entry, and rfind with position 0 is a test for the prefix.
    for (auto it = hd.begin(); it != hd.end();)
        it = it->first.rfind("CD/", 0) == 0 ? hd.erase(it) : std::next(it);
    WriteTree(dir / "game", hd);
    // With the patched program in place, the missing CD is the only thing left to explain.
    WriteFile(dir / "game/PATCH/MB_V12.EXE", g.exe12);
    // A readable image without the game, so the message has to count it as one image tried.
    WriteFile(dir / "other.iso", TreeToIso({{"README.TXT", Bytes("x")}}));
    mb::DiscoveryResult r = Discover(dir.path());
    ASSERT_EQ(r.candidates.size(), 1u);
    const mb::Candidate& k = r.candidates[0];
    EXPECT_EQ(k.state, mb::CandidateState::Incomplete);
    EXPECT_THAT(k.detail, StartsWith("The installation is incomplete: "));
    EXPECT_THAT(
        k.detail,
        HasSubstr(". The CD data was not found in " + (dir / "game/CD").string() +
                  ", and none of the 1 disc image(s) in the selection holds this edition's CD."));

    // Without images, a DOSBox configuration names where the CD was mounted from.
    fs::remove(dir / "other.iso");
    WriteText(dir / "game/dosbox.conf", "[autoexec]\nIMGMOUNT D \"C:\\Games\\MB CD.iso\" -t iso\n");
    r = Discover(dir.path());
    ASSERT_EQ(r.candidates.size(), 1u);
    EXPECT_THAT(r.candidates[0].detail, HasSubstr(": the DOSBox configuration mounts the CD as "
                                                  "C:\\Games\\MB, which is not in the folder."));
}

TEST(Discovery, DosboxConfigurationIsBoundedAndStaysInTheSelection) {
    TempDir dir, outside;
    fs::create_directories(dir / "a");
    // Line 601 is never read; a very long line is read only in part.
    std::string text;
    for (int i = 0; i < 600; ++i) text += "rem\n";
    WriteText(dir / "a/late.conf", text + "mount d x\n");
    EXPECT_EQ(mb::discovery::DosboxCdMount(dir / "a", dir.path()), "");
    WriteText(dir / "a/late.conf", "mount d " + std::string(5000, 'y') + "\n");
    // A line is cut at 4096 characters. The command "mount d " takes 8 of them, so 4088 remain for
    // the path.
    EXPECT_EQ(mb::discovery::DosboxCdMount(dir / "a", dir.path()).size(), 4096u - 8u);
    // The long line would be found first and hide the result of the link check below.
    fs::remove(dir / "a/late.conf");
    // A link to a configuration outside the selection is not read.
    WriteText(outside / "x.conf", "mount d secret\n");
    fs::create_symlink(outside / "x.conf", dir / "a/link.conf");
    EXPECT_EQ(mb::discovery::DosboxCdMount(dir / "a", dir.path()), "");
    WriteText(dir / "in.conf", "MOUNT D  \"E:\\cd\"\n");
    // The search starts in a and goes up to the selected folder, where this file lies. Command
    // case, the double blank and the quotes do not matter.
    EXPECT_EQ(mb::discovery::DosboxCdMount(dir / "a", dir.path()), "E:\\cd");
}

// Selections that are turned down before any candidate exists. A path that is missing sets a flag
// and leaves the message empty; the others say what to select instead.
TEST(Discovery, SelectionRefusals) {
    TempDir dir, tmp;
    ScopedTmp env(tmp.path());
    WriteTree(dir / "game", Game().Install(true));
    // The target is a complete store release, so the refusal can only come from the link itself.
    fs::create_directory_symlink(dir / "game", dir / "link");
    WriteText(dir / "x.img", "x");
    WriteText(dir / "x.exe", "MZ");
    WriteFile(dir / "empty.iso", TreeToIso({{"README.TXT", Bytes("x")}}));
    const std::string kinds =
        "Select an ISO, BIN, CUE or ZIP file, a GOG installer (EXE) or the game folder.";
    mb::DiscoveryOptions no_installers;
    // The same x.exe is tried with and without this option: with installers off it is simply the
    // wrong kind of file, otherwise it is opened and found not to be an installer.
    no_installers.allow_installers = false;
    struct Case {
        fs::path path;
        mb::DiscoveryOptions options;
        std::string message;
        bool missing;
    } cases[] = {
        {"", {}, "", true},
        {dir / "none", {}, "", true},
        {dir / "link", {}, "Select the original game files instead of a link.", false},
        {dir / "x.img", {}, kinds, false},
        {dir / "x.exe", no_installers, kinds, false},
        {dir / "x.exe",
         {},
         "This program is not a Mirebrook installer. Select the game's GOG installer, a CD image, "
         "a ZIP file or "
         "the game folder.",
         false},
        {dir / "empty.iso", {}, "This image does not contain a Mirebrook CD or installer.", false},
    };
    for (const Case& k : cases) {
        mb::DiscoveryResult r = mb::DiscoverInstallations(k.path, k.options);
        EXPECT_EQ(r.missing, k.missing) << k.path;
        EXPECT_EQ(r.message, k.message) << k.path;
        EXPECT_TRUE(r.candidates.empty()) << k.path;
    }
    mb::DiscoveryOptions cancel;
    // Cancels at the first question. The same image gave a message above, so the empty message
    // shows that cancelling comes before that verdict.
    cancel.cancelled = [] { return true; };
    mb::DiscoveryResult r = mb::DiscoverInstallations(dir / "empty.iso", cancel);
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.message.empty());
}

// A hard-disk part without its CD is completed by an image elsewhere in the selection, and that
// image is then not listed separately.
TEST(Discovery, ImagesAreFoldedIntoTheInstallationWhoseCdTheyAre) {
    const SyntheticGame& g = Game();
    TempDir dir;
    Tree hd = g.Install(false);
    for (auto it = hd.begin(); it != hd.end();)
        it = it->first.rfind("CD/", 0) == 0 ? hd.erase(it) : std::next(it);
    WriteTree(dir / "game", hd);
    WriteFile(dir / "game/PATCH/MB_V12.EXE", g.exe12);
    // An image that does not belong to the game, so the match has to go by content and not take
    // the first image it meets.
    WriteFile(dir / "cd1.iso", TreeToIso({{"README.TXT", Bytes("x")}}));
    WriteFile(dir / "cd2.iso", TreeToIso(g.Cd(false)));
    mb::DiscoveryResult r = Discover(dir.path());
    ASSERT_EQ(r.candidates.size(), 1u) << mb::DescribeNoInstallation(r);
    EXPECT_EQ(r.candidates[0].state, mb::CandidateState::Ready) << r.candidates[0].detail;
    EXPECT_EQ(r.candidates[0].cd_image, dir / "cd2.iso");
    mb::DiscoveryOptions list;
    // With this option the CD is listed in its own right as well, so the same folder gives two
    // candidates.
    list.list_cds = true;
    r = Discover(dir.path(), list);
    EXPECT_EQ(r.candidates.size(), 2u);
}

TEST(Discovery, OneImagePerDiscAndPerContent) {
    const SyntheticGame& g = Game();
    TempDir dir;
    std::vector<uint8_t> iso = TreeToIso(g.Cd(false));
    // A CUE sheet and the BIN it names are one image, the sheet; a copy of the same disc adds
    // nothing.
    WriteFile(dir / "a.bin", WrapRaw(iso, 16));
    // MODE1/2352 describes raw sectors with data from byte 16, the same offset WrapRaw was given
    // for the BIN.
    WriteText(dir / "z.cue", "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n");
    WriteFile(dir / "copy/b.iso", iso);
    mb::DiscoveryResult r = Discover(dir.path());
    ASSERT_EQ(r.candidates.size(), 1u) << mb::DescribeNoInstallation(r);
    // The sheet is kept although a.bin sorts before it, because the BIN is only the data the sheet
    // names.
    EXPECT_EQ(r.candidates[0].root, dir / "z.cue");
    EXPECT_TRUE(r.candidates[0].cd_only);
    // The disc holds the 1.05 program and no patch lies beside it, so it is recognised but not
    // ready.
    EXPECT_EQ(r.candidates[0].state, mb::CandidateState::PatchMissing);
}

TEST(Discovery, InstallerInsideAZipIsExpandedToo) {
    TempDir dir, stage, tmp;
    ScopedTmp env(tmp.path());
    // The installer is built in a separate folder, so that only the copy inside the ZIP can be
    // found.
    WriteInstaller(stage, InnoWriter::Build(InstallerOf(Game().Install(true))), "setup.exe");
    WriteFile(dir / "bundle.zip", TreeToZip({{"setup.exe", ReadFile(stage / "setup.exe")}}));
    mb::DiscoveryResult r = Discover(dir / "bundle.zip");
    auto ready = mb::ReadyCandidates(r);
    ASSERT_EQ(ready.size(), 1u) << mb::DescribeNoInstallation(r);
    EXPECT_EQ(ready[0]->check.id, "t-store");
    // The source stays the file the player selected, although the game came out of an installer
    // one step further in.
    EXPECT_EQ(ready[0]->media->source, dir / "bundle.zip");
}

// Stopping a search must not lose the candidates already examined, but they must not be offered as
// ready either.
TEST(Discovery, CancelledFolderSearchKeepsWhatWasJudged) {
    TempDir dir;
    for (const char* name : {"a", "b", "c"}) WriteTree(dir / name, Game().Install(true));
    mb::DiscoveryOptions options;
    int judged = 0;
    options.progress = [&](const mb::DiscoveryProgress& p) {
        // Counts only reports for a and b. The selected folder and the folders inside the games
        // have other names and do not disturb the count.
        if (p.path.filename() == "a" || p.path.filename() == "b") ++judged;
    };
    options.cancelled = [&] { return judged >= 4; };  // listed a and b, then judged a and b
    mb::DiscoveryResult r = Discover(dir.path(), options);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.candidates.size(), 2u);
    // Both candidates are complete installations; the list is empty because the search as a whole
    // was cancelled.
    EXPECT_TRUE(mb::ReadyCandidates(r).empty());
}

TEST(Discovery, CandidateOrderAndNesting) {
    TempDir dir;
    const SyntheticGame& g = Game();
    // Written out of order on purpose, so the expected order cannot come from the order of
    // creation.
    for (const char* name : {"B", "A2", "A", "deep/x"}) WriteTree(dir / name, g.Install(true));
    WriteText(dir / "deep/mb.bat", "x");  // hidden by the executable below it
    mb::DiscoveryResult r = Discover(dir.path());
    std::vector<std::string> roots;
    for (const auto& k : r.candidates)
        roots.push_back(k.root.lexically_relative(dir.path()).string());
    // A sorts before A2, and deep/x comes last. The folder deep itself is missing from the list,
    // since its start file does not count when a game lies below it.
    EXPECT_EQ(roots, (std::vector<std::string>{"A", "A2", "B", "deep/x"}));
}

// Uses a single result and switches its fields step by step, so each check depends on the values
// left by the ones before it.
TEST(Presentation, NoInstallationReport) {
    mb::DiscoveryResult r;
    r.path = "/games";
    r.folders_searched = 12;
    r.unreadable_folders = 2;
    r.depth_limited = true;
    EXPECT_EQ(mb::DescribeNoInstallation(r),
              "No Mirebrook executable (MB.EXE or MB_V12.EXE) was found in /games or its "
              "subfolders (12 folders "
              "searched, up to 5 levels deep).\n2 folder(s) could not be read (access denied), so "
              "they were not "
              "searched.\nThe search stops 5 levels below the selected folder; deeper folders were "
              "not searched.");
    // Both flags are set to show which wins: a missing folder is reported before a cancelled
    // search.
    r.missing = r.cancelled = true;
    EXPECT_EQ(mb::DescribeNoInstallation(r), "The selected folder does not exist.");
    r.missing = false;
    EXPECT_EQ(mb::DescribeNoInstallation(r), "The search was cancelled.");
    r.cancelled = false;
    r.unreadable_folders = 0;
    r.depth_limited = false;
    r.folder_limited = true;
    r.skipped_links = 1;
    // Seven candidates are one more than the report lists. Numbers 0 to 5 are printed and the last
    // is summed up as 1 more.
    for (int i = 0; i < 7; ++i) {
        mb::Candidate k;
        k.root = "/games/" + std::to_string(i);
        k.state = i == 0 ? mb::CandidateState::Ready : mb::CandidateState::Demo;
        r.candidates.push_back(k);
    }
    std::string text = mb::DescribeNoInstallation(r);
    // The details are empty here, so the blank that separates state and detail is left at the end
    // of each line.
    EXPECT_THAT(text, StartsWith("/games/0: Ready. \n/games/1: Demo. \n"));
    EXPECT_THAT(
        text,
        HasSubstr(
            "\n/games/5: Demo. \nand 1 more folders with Mirebrook files.\nThe search stopped "
            "after 20000 folders. Select a folder closer to the game.\n1 link(s) leaving the "
            "selected folder were not followed."));
    r.message = "Cannot read ZIP file.";
    // A message replaces the whole report, even though the candidates and limits from above are
    // still set.
    EXPECT_EQ(mb::DescribeNoInstallation(r), "Cannot read ZIP file.");
    EXPECT_STREQ(mb::StateLabel(mb::CandidateState::PatchMissing), "Patch missing");
    // A value without a label gives an empty string and not a null pointer, so the caller can
    // print it directly.
    EXPECT_STREQ(mb::StateLabel(static_cast<mb::CandidateState>(7)), "");
    // Candidate 0 is still Ready, so the empty list comes from the cancelled flag alone.
    r.cancelled = true;
    EXPECT_TRUE(mb::ReadyCandidates(r).empty());
}

}  // namespace
