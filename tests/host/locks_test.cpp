/*
 * Checks the game lock and FileLock against real rival processes, since a lock has to be seen both
 * to refuse another process and to vanish with its owner. Helper forks a child that runs a body,
 * reports the result and stays alive, still holding what it took, until released; InChild does the
 * same for questions that need no waiting. In both locks 0 means taken, 1 means busy and 2 means
 * an error. Environment changes are made inside the children, so the parent keeps its own.
 */
#include "host/platform/locks.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "host/platform/layout.h"
#include "host/temp_dir.h"

namespace fs = std::filesystem;
using mbtest::TempDir;

namespace {

// A forked helper process that runs `body`, reports one byte through a pipe, then waits
// until the parent releases it and exits with `body`'s result.
class Helper {
   public:
    explicit Helper(std::function<int()> body) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(up[0]);
            // The child must drop its copy of this write end, or its own read below would never
            // see end of file when the parent closes the pipe.
            close(down[1]);
            // Only one byte travels, so a body has to return a small number.
            char result = char(body());
            if (write(up[1], &result, 1) != 1) _exit(97);
            char go;
            // Zero bytes is the normal release: the parent closes its end and writes nothing. Only
            // a negative result is a failure.
            if (read(down[0], &go, 1) < 0) _exit(96);
            _exit(result);
        }
        close(up[1]);
        close(down[0]);
        up_ = up[0];
        down_ = down[1];
    }
    // Blocks until the body has finished, which makes it the point after which the child surely
    // holds its lock. A child that dies before reporting gives end of file and so -1.
    int Result() {
        char r = -1;
        if (read(up_, &r, 1) != 1) return -1;
        return r;
    }
    // Call it once per helper: it closes both pipes, which lets the child go, and then collects
    // the exit status so that no zombie remains.
    int Release() {
        close(down_);
        close(up_);
        int status = 0;
        waitpid(pid_, &status, 0);
        return status;
    }

   private:
    pid_t pid_ = -1;
    int up_ = -1;
    int down_ = -1;
};

int InChild(std::function<int()> body) {
    Helper h(std::move(body));
    // Read first although the value is dropped: closing the pipe before the child has written
    // would kill it with SIGPIPE.
    h.Result();
    int status = h.Release();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(GameLockPath, UsesAnAbsoluteRuntimeFolderElseTheUserFolder) {
    mb::Layout l;
    l.user = "/data/user";
    // Installed before the forks, so each child inherits this layout and changes only the
    // variable.
    mb::SetLayoutForTesting(&l);
    struct Case {
        const char* runtime;  // nullptr: unset
        const char* path;
    } cases[] = {
        {"/run/user/1000", "/run/user/1000/mirebrook-ravudiduze-game.lock"},
        {"", "/data/user/mirebrook-game.lock"},
        {"run", "/data/user/mirebrook-game.lock"},
        {nullptr, "/data/user/mirebrook-game.lock"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InChild([&] {
                      if (c.runtime)
                          setenv("XDG_RUNTIME_DIR", c.runtime, 1);
                      else
                          unsetenv("XDG_RUNTIME_DIR");
                      return mb::GameLockPath() == c.path ? 0 : 1;
                  }),
                  0)
            << (c.runtime ? c.runtime : "(unset)");
    }
    mb::SetLayoutForTesting(nullptr);
}

TEST(GameLock, ASecondProcessIsRefusedWhileTheFirstHoldsIt) {
    TempDir t;
    fs::path runtime = t / "run";
    // Called only in the children; the comma expressions below run it first and then return the
    // second operand.
    auto env = [&] { setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1); };
    fs::path lock = runtime / "mirebrook-ravudiduze-game.lock";

    // No lock file yet: nobody runs, and asking creates nothing.
    EXPECT_EQ(InChild([&] { return env(), mb::GameRunning() ? 1 : 0; }), 0);
    EXPECT_FALSE(fs::exists(lock));

    Helper first([&] {
        env();
        int r = mb::AcquireGameLock();
        // Held by this process: a second call is refused and asking does not drop the lock.
        if (r != 0 || mb::AcquireGameLock() != 1 || !mb::GameRunning()) return 10 + r;
        return 0;
    });
    ASSERT_EQ(first.Result(), 0);
    EXPECT_TRUE(fs::exists(lock));
    EXPECT_EQ(fs::status(lock).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    std::string message = "untouched";
    EXPECT_EQ(InChild([&] { return env(), mb::AcquireGameLock(&message); }), 1);
    EXPECT_EQ(InChild([&] { return env(), mb::GameRunning() ? 1 : 0; }), 1);
    // The message is compared inside the child, because a child's write to its copy of the memory
    // would not show in the parent.
    EXPECT_EQ(InChild([&] {
                  env();
                  std::string m = "untouched";
                  return mb::AcquireGameLock(&m) == 1 && m == "untouched" ? 0 : 1;
              }),
              0);
    first.Release();

    // The lock died with its process; the file left behind does not block.
    EXPECT_TRUE(fs::exists(lock));
    EXPECT_EQ(InChild([&] { return env(), mb::GameRunning() ? 1 : 0; }), 0);
    EXPECT_EQ(InChild([&] { return env(), mb::AcquireGameLock(); }), 0);
}

TEST(GameLock, AnUnusableLockFolderIsAnErrorWithAMessage) {
    TempDir t;
    // A regular file in place of the folder makes the open fail for any user, root included, which
    // withdrawn permissions would not.
    mbtest::WriteFile(t / "file", "x");
    EXPECT_EQ(InChild([&] {
                  setenv("XDG_RUNTIME_DIR", (t / "file").c_str(), 1);
                  std::string m;
                  int r = mb::AcquireGameLock(&m);
                  std::string want =
                      (t / "file/mirebrook-ravudiduze-game.lock").string() + ": Not a directory";
                  return r == 2 && m == want ? 0 : 1;
              }),
              0);
}

TEST(FileLock, OneHolderAtATimeAcrossProcesses) {
    TempDir t;
    fs::path path = t / "sub/import.lock";
    Helper holder([&] {
        static mb::FileLock* lock = nullptr;
        // Never deleted, so no destructor runs when the body returns and the lock lasts until the
        // process ends. The sub folder does not exist beforehand; the constructor has to make it.
        lock = new mb::FileLock(path);
        return lock->state;
    });
    ASSERT_EQ(holder.Result(), 0);
    ASSERT_TRUE(fs::exists(path));
    {
        // Its destructor runs at the end of this block and must not remove a file whose lock
        // belongs to the helper.
        mb::FileLock second(path);
        EXPECT_EQ(second.state, 1);
    }
    EXPECT_TRUE(fs::exists(path)) << "a busy lock leaves the file alone";
    holder.Release();
    // The holder died without its destructor: the file stays but no lock holds it.
    {
        mb::FileLock again(path);
        EXPECT_EQ(again.state, 0);
    }
    EXPECT_FALSE(fs::exists(path)) << "the holder removes its lock file";
    {
        mb::FileLock fresh(path);
        EXPECT_EQ(fresh.state, 0);
        EXPECT_TRUE(fs::exists(path));
    }
}

TEST(FileLock, RetriesWhenTheFileIsReplacedUnderIt) {
    TempDir t;
    fs::path path = t / "x.lock";
    int calls = 0;
    // A lock on a file that has left the path protects nothing, as a rival could lock the new file
    // there. Two swaps cost two attempts and the third holds, hence three calls.
    mb::FileLock lock(path, [&] {
        // Between open and lock another process swaps the file, twice.
        if (++calls <= 2) {
            fs::remove(path);
            mbtest::WriteFile(path, "");
        }
    });
    EXPECT_EQ(lock.state, 0);
    EXPECT_EQ(calls, 3);

    TempDir u;
    fs::path always = u / "y.lock";
    int tries = 0;
    // The file vanishes on every attempt, so the constructor gives up after five and reports busy,
    // not an error.
    mb::FileLock never(always, [&] {
        ++tries;
        fs::remove(always);
    });
    EXPECT_EQ(never.state, 1);
    EXPECT_EQ(tries, 5);
}

TEST(FileLock, AFolderThatCannotBeMadeIsAnError) {
    TempDir t;
    mbtest::WriteFile(t / "file", "x");
    // The folder would have to be made below a regular file, which gives 2 and not the busy result
    // 1.
    mb::FileLock lock(t / "file/sub/x.lock");
    EXPECT_EQ(lock.state, 2);
}
