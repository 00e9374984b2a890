/*
 * Exercises how the folder layout is worked out from a plain input record, so most cases touch
 * neither real folders nor the environment. The ResolveLayout tests fill an input, resolve it and
 * compare paths; relative paths are the part that depends on the working directory. The later
 * tests look at the process-wide layout, which SetLayoutForTesting can replace and which must be
 * given back with null before the test ends. Tests that change environment variables do their work
 * in a child process, so neither the variables nor a layout resolved from them reach other tests.
 */
#include "host/platform/layout.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "host/child_process.h"

namespace fs = std::filesystem;

namespace {

// Leaves every other field at its default, so a case shows the effect of this folder plus whatever
// the test sets afterwards.
mb::LayoutInput ExeIn(const fs::path& dir) {
    mb::LayoutInput in;
    in.executable_dir = dir;
    return in;
}

// The executable's folder /opt/bin differs from the AppImage's folder on purpose: a root of
// /opt/bin means the AppImage was ignored. The access test ignores its path and gives a fixed
// answer, so the paths need not exist.
mb::LayoutInput AppImage(const std::string& appimage, bool writable) {
    mb::LayoutInput in = ExeIn("/opt/bin");
    in.use_appimage = true;
    in.appimage = appimage;
    in.xdg_data_home = "/xdg";
    in.home = "/home/u";
    in.is_writable = [writable](const fs::path&) { return writable; };
    return in;
}

}  // namespace

// The end of the executable's folder decides the shape, and the root is the folder that holds
// build: /src/x/build/cmake/release/bin loses four parts to give /src/x. The last three rows are
// near misses, such as tools instead of bin; they fall back to portable mode with the executable's
// own folder as root.
TEST(ResolveLayout, RecognisesTheThreeBuildTreeShapes) {
    struct Case {
        const char* exe;
        mb::LayoutMode mode;
        const char* root;
    } cases[] = {
        {"/src/x/build/stage", mb::LayoutMode::Development, "/src/x"},
        {"/src/x/build/cmake/release", mb::LayoutMode::Development, "/src/x"},
        {"/src/x/build/cmake/release/bin", mb::LayoutMode::Development, "/src/x"},
        {"/src/x/build/cmake/release/tools", mb::LayoutMode::Portable,
         "/src/x/build/cmake/release/tools"},
        {"/src/x/stage", mb::LayoutMode::Portable, "/src/x/stage"},
        {"/opt/mirebrook", mb::LayoutMode::Portable, "/opt/mirebrook"},
    };
    for (const Case& c : cases) {
        mb::Layout l = mb::ResolveLayout(ExeIn(c.exe));
        EXPECT_EQ(l.mode, c.mode) << c.exe;
        EXPECT_EQ(l.root, fs::path(c.root)) << c.exe;
    }
    // A development tree keeps logs under build, while user and game folders sit in the source
    // root. Portable mode has no such split, so its logs lie directly under the root.
    mb::Layout dev = mb::ResolveLayout(ExeIn("/src/x/build/stage"));
    EXPECT_EQ(dev.logs, fs::path("/src/x/build/logs"));
    EXPECT_EQ(dev.settings, fs::path("/src/x/user/mirebrook.ini"));
    EXPECT_EQ(dev.prepared, fs::path("/src/x/game/prepared"));
    mb::Layout portable = mb::ResolveLayout(ExeIn("/opt/mirebrook"));
    EXPECT_EQ(portable.logs, fs::path("/opt/mirebrook/logs"));
}

TEST(ResolveLayout, FillsEveryFolderFromTheRoot) {
    mb::Layout l = mb::ResolveLayout(ExeIn("/opt/m"));
    EXPECT_EQ(l.game, fs::path("/opt/m/game"));
    EXPECT_EQ(l.prepared, fs::path("/opt/m/game/prepared"));
    EXPECT_EQ(l.user, fs::path("/opt/m/user"));
    EXPECT_EQ(l.settings, fs::path("/opt/m/user/mirebrook.ini"));
    EXPECT_EQ(l.config, fs::path("/opt/m/user/config"));
    EXPECT_EQ(l.saves, fs::path("/opt/m/user/saves"));
    EXPECT_EQ(l.cache, fs::path("/opt/m/user/cache"));
    EXPECT_EQ(l.logs, fs::path("/opt/m/logs"));
    // A layout that was never resolved also says Portable, so the mode alone does not show whether
    // the paths are filled.
    mb::Layout empty;
    EXPECT_EQ(empty.mode, mb::LayoutMode::Portable);
    EXPECT_TRUE(empty.root.empty() && empty.user.empty() && empty.logs.empty());
}

TEST(ResolveLayout, PortableFolderWinsOverABuildTree) {
    // The same executable folder resolves to Development above. Setting portable_dir changes the
    // mode as well as the root, which is why logs end up in /p/logs and not in /p/build/logs.
    mb::LayoutInput in = ExeIn("/src/x/build/stage");
    in.portable_dir = "/p";
    mb::Layout l = mb::ResolveLayout(in);
    EXPECT_EQ(l.mode, mb::LayoutMode::Portable);
    EXPECT_EQ(l.root, fs::path("/p"));
    EXPECT_EQ(l.logs, fs::path("/p/logs"));
}

TEST(ResolveLayout, AppImageBesideItselfOrInTheUserDataFolder) {
    mb::Layout w = mb::ResolveLayout(AppImage("/apps/m.AppImage", true));
    EXPECT_EQ(w.mode, mb::LayoutMode::Portable);
    EXPECT_EQ(w.root, fs::path("/apps"));

    // With a read-only AppImage folder the base is chosen in order: xdg_data_home, then
    // .local/share under home, then .local/share under the working directory.
    mb::Layout ro = mb::ResolveLayout(AppImage("/apps/m.AppImage", false));
    EXPECT_EQ(ro.mode, mb::LayoutMode::UserData);
    EXPECT_EQ(ro.root, fs::path("/xdg/mirebrook-ravudiduze"));
    EXPECT_EQ(ro.logs, fs::path("/xdg/mirebrook-ravudiduze/logs"));

    mb::LayoutInput no_xdg = AppImage("/apps/m.AppImage", false);
    no_xdg.xdg_data_home.clear();
    EXPECT_EQ(mb::ResolveLayout(no_xdg).root,
              fs::path("/home/u/.local/share/mirebrook-ravudiduze"));
    no_xdg.home.clear();
    EXPECT_EQ(mb::ResolveLayout(no_xdg).root,
              fs::current_path() / ".local/share/mirebrook-ravudiduze");

    // The access test sees the AppImage's folder as given; no test at all means writable.
    fs::path asked;
    mb::LayoutInput probe = AppImage("rel/m.AppImage", true);
    probe.is_writable = [&asked](const fs::path& p) {
        asked = p;
        return true;
    };
    // The callback fills asked during this call, so it can be checked only afterwards. The root
    // comes out absolute although the access test was given the relative folder.
    EXPECT_EQ(mb::ResolveLayout(probe).root, fs::current_path() / "rel");
    EXPECT_EQ(asked, fs::path("rel"));
    mb::LayoutInput untested = AppImage("/apps/m.AppImage", false);
    untested.is_writable = nullptr;
    EXPECT_EQ(mb::ResolveLayout(untested).mode, mb::LayoutMode::Portable);
    // Without use_appimage the variable is not looked at.
    mb::LayoutInput off = AppImage("/apps/m.AppImage", false);
    // The input still says not writable, so any use of the AppImage would give the user data
    // folder; the executable's folder proves it was skipped.
    off.use_appimage = false;
    EXPECT_EQ(mb::ResolveLayout(off).root, fs::path("/opt/bin"));
}

// The user override carries settings, config, saves and cache with it, while the logs override
// moves logs alone. The game override replaces only prepared: game itself stays at /opt/m/game.
TEST(ResolveLayout, OverridesMoveOnlyTheirFolders) {
    mb::LayoutInput in = ExeIn("/opt/m");
    in.user_dir = "/u";
    in.logs_dir = "/l";
    in.game_dir = "/g";
    mb::Layout l = mb::ResolveLayout(in);
    EXPECT_EQ(l.root, fs::path("/opt/m"));
    EXPECT_EQ(l.game, fs::path("/opt/m/game"));
    EXPECT_EQ(l.prepared, fs::path("/g"));
    EXPECT_EQ(l.user, fs::path("/u"));
    EXPECT_EQ(l.settings, fs::path("/u/mirebrook.ini"));
    EXPECT_EQ(l.config, fs::path("/u/config"));
    EXPECT_EQ(l.saves, fs::path("/u/saves"));
    EXPECT_EQ(l.cache, fs::path("/u/cache"));
    EXPECT_EQ(l.logs, fs::path("/l"));
    // A relative override is made absolute against the working directory, not against the root.
    in.user_dir = "rel/u";
    EXPECT_EQ(mb::ResolveLayout(in).user, fs::current_path() / "rel/u");
}

// An empty edition becomes gog-en. Otherwise each replaced byte gives one underscore, so the
// length stays the same and the two UTF-8 bytes of one accented letter give two. Different names
// can therefore share a folder: my.ed/1 and my_ed_1 both end as my_ed_1.
TEST(EditionFolder, KeepsOnlySafeBytes) {
    EXPECT_EQ(mb::EditionFolder(""), "gog-en");
    EXPECT_EQ(mb::EditionFolder("gog-en"), "gog-en");
    EXPECT_EQ(mb::EditionFolder("my.ed/1"), "my_ed_1");
    EXPECT_EQ(mb::EditionFolder("a_b.."), "a_b__");
    EXPECT_EQ(mb::EditionFolder("\xc3\xa9"), "__");
}

TEST(CurrentLayout, PerEditionFoldersFollowTheOverride) {
    mb::LayoutInput in = ExeIn("/opt/m");
    // With the game override, edition folders lie directly under /g, without a game/prepared part
    // in between.
    in.game_dir = "/g";
    mb::Layout l = mb::ResolveLayout(in);
    mb::SetLayoutForTesting(&l);
    EXPECT_EQ(mb::InstallDirFor("cd.de"), fs::path("/g/cd_de"));
    EXPECT_EQ(mb::InstallDir(), fs::path("/g/gog-en"));
    EXPECT_EQ(mb::GameConfigDirFor("x"), fs::path("/opt/m/user/config/x"));
    EXPECT_EQ(mb::SavesDirFor("x"), fs::path("/opt/m/user/saves/x"));
    EXPECT_EQ(mb::SessionDirFor("x"), fs::path("/opt/m/user/cache/x"));
    EXPECT_EQ(mb::StagingRoot(), fs::path("/opt/m/user/cache/staging"));
    EXPECT_EQ(mb::UserDataDir(), fs::path("/opt/m/user"));
    EXPECT_EQ(mb::LogsDir(), fs::path("/opt/m/logs"));
    EXPECT_EQ(mb::SettingsPath(), fs::path("/opt/m/user/mirebrook.ini"));
    EXPECT_EQ(mb::PreparedDir(), fs::path("/g"));
    // The installed layout is a local of this test, so it has to be withdrawn before the function
    // returns.
    mb::SetLayoutForTesting(nullptr);
}

// The process-wide layout is read from the environment once, in a process of its own.
MB_CHILD(LayoutReadOnce) {
    // Addresses are kept, not copies: equal pointers show that two threads racing for the first
    // call and a later caller all got one object.
    const mb::Layout* seen[3] = {};
    std::thread a([&] { seen[0] = &mb::CurrentLayout(); });
    std::thread b([&] { seen[1] = &mb::CurrentLayout(); });
    a.join();
    b.join();
    // Changed only after both threads have joined, since setenv must not run while another thread
    // reads the environment. A second read would now move the root to /elsewhere.
    setenv("MIREBROOK_PORTABLE_DIR", "/elsewhere", 1);
    setenv("HOME", "/nobody", 1);
    seen[2] = &mb::CurrentLayout();
    const mb::Layout& l = *seen[2];
    bool ok = seen[0] == seen[1] && seen[1] == seen[2] && l.mode == mb::LayoutMode::Portable &&
              l.root == "/portable/root" && l.user == "/portable/u" &&
              l.logs == "/portable/root/logs" && l.prepared == "/portable/root/game/prepared";
    // An override serves while installed; afterwards the resolved layout is back.
    mb::Layout other;
    other.user = "/override";
    mb::SetLayoutForTesting(&other);
    ok = ok && mb::UserDataDir() == "/override";
    mb::SetLayoutForTesting(nullptr);
    // Compares the address again, so resolving anew after the override would fail here even if the
    // paths matched.
    ok = ok && &mb::CurrentLayout() == seen[0];
    return ok ? 0 : 1;
}

// Needs a new process because this one may already have resolved its layout. The two empty
// variables replace any inherited value and must count as not given: the child expects both
// folders under the root.
TEST(CurrentLayout, ReadsTheEnvironmentOnceAndForAll) {
    int status = mbtest::RunChild("LayoutReadOnce", {{"MIREBROOK_PORTABLE_DIR", "/portable/root"},
                                                     {"MIREBROOK_USER_DIR", "/portable/u"},
                                                     {"MIREBROOK_LOGS_DIR", ""},
                                                     {"MIREBROOK_GAME_DIR", ""}});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(LayoutInputFromEnvironment, ReadsTheSevenVariablesAsSet) {
    // The fork keeps the variable changes out of the other tests. The blanks around p show that
    // values are passed on untrimmed, and an unset HOME must arrive as an empty string.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("MIREBROOK_PORTABLE_DIR", " p ", 1);
        setenv("MIREBROOK_USER_DIR", "u", 1);
        setenv("MIREBROOK_LOGS_DIR", "l", 1);
        setenv("MIREBROOK_GAME_DIR", "g", 1);
        setenv("APPIMAGE", "/a/b.AppImage", 1);
        setenv("XDG_DATA_HOME", "/x", 1);
        unsetenv("HOME");
        mb::LayoutInput in = mb::LayoutInputFromEnvironment();
        bool ok = in.portable_dir == " p " && in.user_dir == "u" && in.logs_dir == "l" &&
                  in.game_dir == "g" && in.use_appimage && in.appimage == "/a/b.AppImage" &&
                  in.xdg_data_home == "/x" && in.home.empty() && in.is_writable &&
                  in.is_writable("/tmp") && in.executable_dir == mb::ExecutablePath().parent_path();
        // _exit leaves without running exit handlers or flushing stdio buffers copied from the
        // parent, which could otherwise print the same output twice.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ExecutablePath, NamesThisTestProgram) {
    // Tied to the file name of the test binary, so renaming that target means changing this line.
    EXPECT_EQ(mb::ExecutablePath().filename(), "test_host");
    EXPECT_EQ(mb::ExecutableDir(), mb::ExecutablePath().parent_path());
}
