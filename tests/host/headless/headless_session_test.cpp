/*
 * Runs the test build of the game as a separate process and checks its exit code and session log.
 * SetUp puts a synthetic installation and its version catalogue into a fresh temporary folder. run
 * forks, points the environment at that folder, executes the program and joins the logs found
 * under "data" afterwards. MB_TEST_ENTRY tells the guest program whether to wait for a key, run on
 * or end at once.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "install/game_fixture.h"

namespace {
namespace fs = std::filesystem;

struct SessionRun {
    int exit_code;
    std::string log;
};

class HeadlessSession : public testing::Test {
protected:
    fs::path root;
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char tmpl[] = "/tmp/mb-headless-XXXXXX";
        root = mkdtemp(tmpl);
        mbtest::SyntheticGame game;
        mbtest::WriteTree(root / "game", game.Install(true));
        std::ofstream(root / "versions.ini") << game.Catalogue();
    }
    void TearDown() override { fs::remove_all(root); }

    SessionRun run(const std::string& mode, std::vector<std::string> args) {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("MB_TEST_ENTRY", mode.c_str(), 1);
            setenv("MIREBROOK_VERSIONS_FILE", (root / "versions.ini").c_str(), 1);
            setenv("MIREBROOK_PORTABLE_DIR", (root / "data").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
            std::vector<char*> argv;
            // argv only points at the strings in args, which therefore have to stay alive until
            // execv; the null entry marks the end of the list.
            argv.push_back(const_cast<char*>(MB_TEST_GAME));
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(MB_TEST_GAME, argv.data());
            // Reached only when execv fails.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        SessionRun r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ""};
        // Logs of earlier runs in the same test are included too, in no particular order.
        for (const auto& e : fs::recursive_directory_iterator(root / "data")) {
            if (e.path().extension() == ".log") {
                std::ifstream in(e.path());
                std::stringstream ss;
                ss << in.rdbuf();
                r.log += ss.str();
            }
        }
        return r;
    }
};

// A missing text fails the test without stopping it, so calls that ignore the result serve as
// plain presence checks.
std::size_t position(const std::string& log, const std::string& text) {
    const std::size_t at = log.find(text);
    EXPECT_NE(at, std::string::npos) << "missing: " << text << "\n" << log;
    return at;
}

TEST_F(HeadlessSession, ReplaysTheInputScriptAndEndsWithTheGamesCode) {
    // The key at 0.2 s ends the guest with 7. Had it not arrived, the 5-second limit would have
    // ended the run with 0.
    const SessionRun r = run("key", {"--game", (root / "game").string(), "--headless", "--seconds", "5",
                              "--input-script", "0.2:1c,0.3:m10/20/1"});
    EXPECT_EQ(r.exit_code, 7) << r.log;
    const std::size_t banner = position(r.log, "Mirebrook Ravudiduze 0.1.0, built ");
    const std::size_t session = position(r.log, ", headless");
    const std::size_t game = position(r.log, "game: ");
    const std::size_t audio = position(r.log, "audio: float mixer at 48000 Hz, headless (SDL3 dummy output)");
    const std::size_t returned = position(r.log, "runtime: dos32_run returned 7");
    const std::size_t exit_line = position(r.log, "headless: exit 7");
    // Comparing offsets checks the order of the start-up and shutdown steps, not just their
    // presence.
    EXPECT_LT(banner, session);
    EXPECT_LT(session, game);
    EXPECT_LT(game, audio);
    EXPECT_LT(audio, returned);
    EXPECT_LT(returned, exit_line);
}

TEST_F(HeadlessSession, TheTimeLimitStopsAGameThatRunsOn) {
    const SessionRun r = run("forever", {"--game", (root / "game").string(), "--headless", "--seconds", "1"});
    EXPECT_EQ(r.exit_code, 0) << r.log;
    position(r.log, "runtime: dos32_run returned 0");
    position(r.log, "headless: exit 0");
}

TEST_F(HeadlessSession, ExitCodesOfTheStartUp) {
    EXPECT_EQ(run("code", {"--game", (root / "game").string(), "--headless"}).exit_code, 97);
    const SessionRun missing = run("code", {"--game", (root / "nothing").string(), "--headless"});
    EXPECT_EQ(missing.exit_code, 2);
    position(missing.log, "game folder not found: ");
    // A damaged installation gives the same exit code as a missing folder, so the log text has to
    // tell them apart.
    fs::remove(root / "game" / "CD" / "DATA" / "MASTER");
    const SessionRun invalid = run("code", {"--game", (root / "game").string(), "--headless"});
    EXPECT_EQ(invalid.exit_code, 2);
    position(invalid.log, "installation validation failed: ");
}

TEST_F(HeadlessSession, WithoutALauncherInTheBuildTheWindowedStartEndsWithOne) {
    const SessionRun r = run("code", {});
    EXPECT_EQ(r.exit_code, 1);
    position(r.log, "launcher failed");
}

TEST_F(HeadlessSession, ASecondSessionIsRefusedWhileTheFirstHoldsTheLock) {
    // run blocks until its program ends, so the first session is started from a child of its own.
    const pid_t first = fork();
    if (first == 0) {
        run("forever", {"--game", (root / "game").string(), "--headless", "--seconds", "3"});
        _exit(0);
    }
    // Gives the first session time to take the lock; with its 3-second limit it should still hold
    // it when the second one starts.
    usleep(800 * 1000);
    const SessionRun second = run("code", {"--game", (root / "game").string(), "--headless"});
    EXPECT_EQ(second.exit_code, 4);
    position(second.log, "another Mirebrook session is already running");
    int status;
    // The first session must be over before TearDown deletes the folder it uses.
    waitpid(first, &status, 0);
}

}  // namespace
