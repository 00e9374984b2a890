// Desktop services: quoting, the chooser command lines against fake chooser programs, the
// opener's refusals, file helpers and paths; the launcher's choice of chooser.
#include "launcher/qrv/desktop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "launcher/mb/file_chooser.h"
#include "launcher/mb/folder_browser.h"
#include "launcher_world.h"

namespace fs = std::filesystem;

namespace mbtest {
namespace {

// A file that cannot be opened reads as an empty string, so comparing a missing log with expected
// text fails the test without a separate check.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    return body.str();
}

// Puts fake chooser programs first on PATH; each logs its arguments, one a line, and answers
// with the given output and exit code.
class FakeChoosers : public ::testing::Test {
   protected:
    void SetUp() override {
        saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        bin_ = world.root / "bin";
        fs::create_directories(bin_);
        // The folder of fakes comes first, so a fake wins over an installed program of the same
        // name, while the system folders stay reachable for the shell's own needs.
        setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1);
    }
    void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }
    // The output is placed inside single quotes as the format of the shell's printf, so escapes
    // such as \n are turned into line ends there, and a quote or percent sign would need care.
    // Each run overwrites the log, which therefore holds the arguments of the latest call.
    void Program(const std::string& name, const std::string& output, int code) {
        const fs::path script = bin_ / name;
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << Log(name).string()
                              << "'\nprintf '" << output << "'\nexit " << code << "\n";
        // Without the execute permission a search of PATH would pass the script over.
        chmod(script.c_str(), 0755);
    }
    // The log lies beside the program folder and is created only when the fake runs, so its
    // existence also tells whether a program was started.
    fs::path Log(const std::string& name) { return world.root / (name + ".args"); }

    LauncherWorld world;
    fs::path bin_;
    std::string saved_path_;
};

TEST(ShellQuote, QuotesEverythingLiterally) {
    // A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
    // quote is added and the quoting is opened again.
    EXPECT_EQ(qrv::ShellQuote("it's"), "'it'\\''s'");
    // An empty text still needs its pair of quotes, or the argument would vanish from the command
    // line.
    EXPECT_EQ(qrv::ShellQuote(""), "''");
    EXPECT_EQ(qrv::ShellQuote("$(rm -rf /); `x`"), "'$(rm -rf /); `x`'");
}

TEST_F(FakeChoosers, ZenityAnswerWithFiltersAndLineEnds) {
    Program("zenity", "/games/mb.iso\\r\\n", 0);
    const std::string chosen = qrv::BrowseForFile("Pick $HOME `x`", {{"Discs", "*.iso;*.cue"}});
    EXPECT_EQ(chosen, "/games/mb.iso");
    // The title arrives with $HOME and the backticks unexpanded, which shows it was quoted for the
    // shell. The semicolon between patterns becomes the space that zenity expects, and a filter
    // for all files is appended to the caller's list.
    EXPECT_EQ(Read(Log("zenity")),
              "--file-selection\n--title=Pick $HOME `x`\n--file-filter=Discs | *.iso *.cue\n"
              "--file-filter=All files | *\n");
}

// Zenity ending with code 1 and no output means the user cancelled. Kdialog may step in only when
// zenity cannot be run; otherwise a cancelled dialog would be followed by a second one.
TEST_F(FakeChoosers, CancelInZenityDoesNotStartKdialog) {
    Program("zenity", "", 1);
    Program("kdialog", "/other\\n", 0);
    EXPECT_EQ(qrv::BrowseForFolder("T"), "");
    EXPECT_FALSE(fs::exists(Log("kdialog")));
}

TEST_F(FakeChoosers, KdialogRunsWhenZenityIsMissing) {
    Program("kdialog", "/from/kdialog\\n", 0);
    EXPECT_EQ(qrv::BrowseForFile("T", {}), "/from/kdialog");
    // With no filters given, the pattern falls back to * and the dialog starts in the current
    // folder.
    EXPECT_EQ(Read(Log("kdialog")), "--title\nT\n--getopenfilename\n.\n*\n");
    EXPECT_EQ(qrv::BrowseForFolder("F"), "/from/kdialog");
    EXPECT_EQ(Read(Log("kdialog")), "--title\nF\n--getexistingdirectory\n.\n");
}

TEST_F(FakeChoosers, NoChooserGivesEmpty) {
    EXPECT_EQ(qrv::BrowseForFolder("T"), "");
}

TEST(Opener, OnlyWebAddressesReachTheOpener) {
    struct Case {
        const char* url;
        bool opened;
    } cases[] = {{"https://example.org/notes", true},
                 {"HTTP://example.org", true},
                 {"file:///etc/passwd", false},
                 {"-o/tmp/x", false},
                 {"javascript:alert(1)", false},
                 {"https://ex.org/\nrm", false},
                 {"", false}};
    // An empty command stands for a refusal. The scheme is compared without regard to case, a
    // leading dash would be read as an option, and a line break is refused even after a valid
    // https prefix.
    for (const Case& c : cases) EXPECT_EQ(!qrv::OpenUrlCommand(c.url).empty(), c.opened) << c.url;
    EXPECT_EQ(qrv::OpenUrlCommand("https://x.org/a'b"),
              "xdg-open 'https://x.org/a'\\''b' >/dev/null 2>&1 &");
}

TEST(Opener, FileManagerOpensTheFolderOfAFile) {
    LauncherWorld world;
    std::ofstream(world.root / "file.txt") << "x";
    // For a file the parent folder is opened, while a path that does not exist is passed on
    // unchanged.
    EXPECT_EQ(qrv::OpenInFileManagerCommand((world.root / "file.txt").string()),
              "xdg-open " + qrv::ShellQuote(world.root.string()) + " >/dev/null 2>&1 &");
    EXPECT_EQ(qrv::OpenInFileManagerCommand("/no/such/folder"),
              "xdg-open '/no/such/folder' >/dev/null 2>&1 &");
    // The ./ in front keeps the opener from reading a name that starts with a dash as an option.
    EXPECT_EQ(qrv::OpenInFileManagerCommand("-rf"), "xdg-open './-rf' >/dev/null 2>&1 &");
}

TEST(Files, SizesRemovalAndAbsolutePaths) {
    LauncherWorld world;
    // A folder has no file size here: it gives -1, the same answer as a missing path.
    EXPECT_EQ(qrv::FileSize(world.root.string()), -1);
    EXPECT_EQ(qrv::FileSize((world.root / "none").string()), -1);
    EXPECT_FALSE(qrv::RemoveFile((world.root / "none").string()));
    const std::string cwd = fs::current_path().string();
    // Relative paths are resolved against the current folder, so the test moves to a known one and
    // must move back before later tests run.
    ASSERT_EQ(chdir(world.root.c_str()), 0);
    // The path is tidied as text: "." is dropped and "b/.." cancels out, leaving a/c. A closing
    // slash is kept, and a closing ".." leaves one behind, so /x/y/.. becomes /x/.
    EXPECT_EQ(qrv::AbsolutePath("a/./b/../c"), world.root.string() + "/a/c");
    EXPECT_EQ(qrv::AbsolutePath("/x//y/"), "/x/y/");
    EXPECT_EQ(qrv::AbsolutePath("/x/y/.."), "/x/");
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    EXPECT_FALSE(qrv::ShiftHeld());
}

TEST(Translate, HookAndNull) {
    EXPECT_EQ(qrv::Translate(static_cast<const char*>(nullptr)), nullptr);
    qrv::SetTranslator([](const char* t) -> const char* { return t[0] == 'Q' ? "Beenden" : t; });
    EXPECT_STREQ(qrv::Translate("Quit"), "Beenden");
    // The hook reads the first character without a check, so a null text has to be answered before
    // the hook is called.
    EXPECT_EQ(qrv::Translate(static_cast<const char*>(nullptr)), nullptr);
    // The hook is shared by the whole process; setting it to null brings back the untranslated
    // texts for the tests that follow.
    qrv::SetTranslator(nullptr);
    EXPECT_STREQ(qrv::Translate("Quit"), "Quit");
}

TEST(ChooserChoice, PreferenceGamescopeAndPath) {
    // The cases fix the order of precedence: a stated preference wins, even for the native dialog
    // under gamescope. Without one, gamescope leads to the built-in chooser although a native one
    // exists, and so does a missing native chooser.
    struct Case {
        bool gamescope, native;
        const char* preference;
        bool builtin;
    } cases[] = {{false, true, "builtin", true},
                 {true, false, "native", false},
                 {true, true, "", true},
                 {false, false, "", true},
                 {false, true, "", false}};
    for (const Case& c : cases)
        EXPECT_EQ(mb::UseBuiltInFileChooser(false, c.gamescope, c.native, c.preference), c.builtin);
    setenv("MIREBROOK_FILE_CHOOSER", "BuiltIn", 1);
    EXPECT_EQ(mb::FileChooserPreference(), "builtin");
    // Upper case is folded, but blanks are not trimmed: " native" is no known value and counts as
    // no preference.
    setenv("MIREBROOK_FILE_CHOOSER", " native", 1);
    EXPECT_EQ(mb::FileChooserPreference(), "");
    unsetenv("MIREBROOK_FILE_CHOOSER");
}

TEST(ChooserChoice, EmptyPathElementsNeverMeanTheCurrentFolder) {
    LauncherWorld world;
    const fs::path bin = world.root / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "kdialog") << "#!/bin/sh\n";
    chmod((bin / "kdialog").c_str(), 0755);
    EXPECT_TRUE(mb::NativePickerAvailableIn("/nowhere:" + bin.string()));
    const std::string cwd = fs::current_path().string();
    // A shell takes an empty PATH element as the current folder. The test stands in the very
    // folder that holds a runnable kdialog, so a lookup with that meaning would find it and fail
    // the checks below.
    ASSERT_EQ(chdir(bin.c_str()), 0);
    EXPECT_FALSE(mb::NativePickerAvailableIn(":/nowhere"));
    EXPECT_FALSE(mb::NativePickerAvailableIn("/nowhere::"));
    EXPECT_FALSE(mb::NativePickerAvailableIn(""));
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST(ChooserChoice, GameFilePatterns) {
    const std::string p = mb::GameFilePatterns();
    // Patterns are spelled out in each mix of cases, 2 * 2 * 2 = 8 for a three-letter ending, with
    // the first letter changing fastest. The length fits forty patterns of five characters joined
    // by 39 semicolons.
    EXPECT_EQ(p.size(), 239u);
    EXPECT_EQ(p.rfind("*.iso;*.Iso;*.iSo;*.ISo;*.isO;*.IsO;*.iSO;*.ISO;*.bin", 0), 0u);
    EXPECT_TRUE(p.ends_with(";*.EXE"));
}

TEST(FolderListing, FoldersFirstFilteredAndSorted) {
    LauncherWorld world;
    const fs::path f = world.root / "list";
    for (const char* d : {"b", "a", "A", ".hidden"}) fs::create_directories(f / d);
    std::ofstream(f / "Game.ISO") << "x";
    std::ofstream(f / "x.iso.part") << "x";
    fs::create_directory_symlink(f / "a", f / "link");
    auto names = [](const mb::FolderListing& l) {
        std::string out;
        for (const mb::FolderEntry& e : l.entries) out += e.name + (e.is_folder ? "/ " : " ");
        return out;
    };
    const mb::FolderListing files = mb::ListFolders(f, false, true);
    EXPECT_TRUE(files.readable);
    // The hidden folder, the link and x.iso.part are left out; the last contains .iso but does not
    // end with it. Game.ISO shows that the ending is matched in either case.
    EXPECT_EQ(names(files), "A/ a/ b/ Game.ISO ");
    EXPECT_EQ(names(mb::ListFolders(f, false, false)), "A/ a/ b/ ");
    // A link to a folder is refused as the starting point too, although its target exists and
    // could be listed.
    EXPECT_FALSE(mb::ListFolders(f / "link", false, false).readable);
    EXPECT_FALSE(mb::ListFolders(f / "missing", false, false).readable);
}

}  // namespace
}  // namespace mbtest
