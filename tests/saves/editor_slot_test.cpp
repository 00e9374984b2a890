// The Save Editor's place in the launcher: the releases it offers from the catalogue, and the
// game lock it holds while it writes.
#include "saves/editor_slot.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "host/platform/locks.h"
#include "saves/fixtures.h"

namespace mb {
namespace {

TEST(SaveEditorSlot, EveryBuiltInReleaseIsOneTheEditorWrites) {
    const char* outside = std::getenv("MIREBROOK_VERSIONS_FILE");
    if (outside && *outside) GTEST_SKIP() << "an outside catalogue is in use";
    const std::vector<SaveEditorRelease> releases = CatalogueReleases();
    ASSERT_FALSE(releases.empty());
    for (const SaveEditorRelease& r : releases) {
        if (!r.supported) continue;
        EXPECT_EQ(r.code_sha256, save::kProvenExeSha256) << r.id;
    }
}

// Runs `body` in a child process that reports its answer through the exit status.
int InChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class GameLock : public ::testing::Test {
   protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        had_ = old != nullptr;
        if (old) saved_ = old;
        setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    }
    void TearDown() override {
        if (had_)
            setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    save::testing::TempDir dir_;
    std::string saved_;
    bool had_ = false;
};

TEST_F(GameLock, HeldWhileWritingSoNoSessionStarts) {
    {
        auto held = HoldGameLockWhileWriting();
        ASSERT_TRUE(held);
        // Another process cannot start a game session meanwhile, and sees the game as running
        // (which the page then reports).
        EXPECT_EQ(InChild([] { return AcquireGameLock(); }), 1);
    }
    // Released with the holder.
    EXPECT_EQ(InChild([] { return AcquireGameLock(); }), 0);
}

TEST_F(GameLock, RefusedWhileAnotherProcessPlays) {
    int ready[2], stop[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(stop), 0);
    const pid_t game = fork();
    if (game == 0) {
        char c = char('0' + AcquireGameLock());
        (void)!write(ready[1], &c, 1);
        (void)!read(stop[0], &c, 1);
        _exit(0);
    }
    char got = 0;
    ASSERT_EQ(read(ready[0], &got, 1), 1);
    ASSERT_EQ(got, '0');
    EXPECT_TRUE(GameRunning());
    EXPECT_FALSE(HoldGameLockWhileWriting());
    (void)!write(stop[1], "x", 1);
    waitpid(game, nullptr, 0);
    EXPECT_FALSE(GameRunning());
    EXPECT_TRUE(HoldGameLockWhileWriting());
    for (int fd : {ready[0], ready[1], stop[0], stop[1]}) close(fd);
}

}  // namespace
}  // namespace mb
