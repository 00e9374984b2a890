// Worker tasks: states, messages, cancellation, progress and the file-copy job.
#include "launcher/qrv/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "launcher_world.h"

namespace fs = std::filesystem;

namespace mbtest {
namespace {

// Runs jobs on worker threads and collects their end through Finish, and also calls the file-copy
// job directly on the test's own thread. Finish returns 0 at once while a job runs, so the helper
// asks again about every millisecond, up to 5000 times, and gives -1 if no end came. A job returns
// empty text for success and a message for failure. Jobs stop by watching the cancel flag
// themselves, so a test that holds one open must release or cancel it before it waits.
int FinishWhenEnded(qrv::Task& task, std::string* message) {
    for (int i = 0; i < 5000; ++i) {
        if (int state = task.Finish(message)) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

TEST(Task, EndStatesAndMessages) {
    struct Case {
        const char* name;
        qrv::Task::Job job;
        int state;
        const char* message;
    } cases[] = {
        {"empty text", [](qrv::Task&) { return std::string(); }, qrv::Task::Done, ""},
        {"error text", [](qrv::Task&) { return std::string("No disk"); }, qrv::Task::Failed,
         "No disk"},
        {"standard exception",
         [](qrv::Task&) -> std::string { throw std::runtime_error("bad archive"); },
         qrv::Task::Failed, "bad archive"},
        {"other exception", [](qrv::Task&) -> std::string { throw 42; }, qrv::Task::Failed,
         "Unexpected error"},
    };
    for (Case& c : cases) {
        qrv::Task task;
        ASSERT_TRUE(task.Start("label", c.job)) << c.name;
        // The starting text shows that Finish writes the message on success too, where it becomes
        // empty.
        std::string message = "untouched";
        EXPECT_EQ(FinishWhenEnded(task, &message), c.state) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        // Collecting the end puts the task back to idle.
        EXPECT_EQ(task.state(), qrv::Task::Idle) << c.name;
    }
}

TEST(Task, FinishOnIdleOrRunningReturnsAtOnce) {
    qrv::Task task;
    std::string message = "untouched";
    // An idle task has no end to collect, so the answer is 0 and the message is not touched.
    EXPECT_EQ(task.Finish(&message), 0);
    EXPECT_EQ(message, "untouched");
    // Both threads use this flag, so it is atomic. It keeps the first job running while the test
    // makes its checks.
    std::atomic<bool> go{false};
    ASSERT_TRUE(task.Start("first", [&](qrv::Task&) {
        while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::string();
    }));
    EXPECT_EQ(task.Finish(&message), 0);
    // A second start is refused while a job runs, and the label of the first one stays.
    EXPECT_FALSE(task.Start("second", [](qrv::Task&) { return std::string(); }));
    EXPECT_EQ(task.label(), "first");
    // The job must be released before the wait. The flag is destroyed before the task, so the job
    // also has to be finished by the end of the test.
    go = true;
    EXPECT_EQ(FinishWhenEnded(task, &message), qrv::Task::Done);
}

TEST(Task, CancelWinsOverAnErrorButKeepsItsMessage) {
    qrv::Task task;
    std::atomic<bool> started{false};
    ASSERT_TRUE(task.Start("job", [&](qrv::Task& t) {
        // Tells the test that the job has really begun, so the cancel below meets a running job.
        started = true;
        while (!t.cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::string("stopped halfway");
    }));
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    task.Cancel();
    std::string message;
    // Returned text alone would count as failed. The cancel decides the state, and the text is
    // still handed over.
    EXPECT_EQ(FinishWhenEnded(task, &message), qrv::Task::Cancelled);
    EXPECT_EQ(message, "stopped halfway");
}

TEST(Task, StartAfterAnUncollectedEndDropsTheOldMessage) {
    qrv::Task task;
    ASSERT_TRUE(task.Start("a", [](qrv::Task&) { return std::string("old failure"); }));
    // Waits on the state instead of Finish, which would collect the result and leave nothing to
    // drop.
    while (task.state() == qrv::Task::Running)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A task that has ended accepts a new job even though its result was not collected. The old
    // text must not turn up as the result of the new job.
    ASSERT_TRUE(task.Start("b", [](qrv::Task&) { return std::string(); }));
    std::string message = "x";
    EXPECT_EQ(FinishWhenEnded(task, &message), qrv::Task::Done);
    EXPECT_EQ(message, "");
}

TEST(Task, FractionAndDestructionWithAWatchingJob) {
    // Declared outside the block, because the job writes it while the task is being destroyed.
    std::atomic<bool> saw_cancel{false};
    {
        qrv::Task task;
        EXPECT_EQ(task.fraction(), -1.0f);
        // The fraction is not capped: 150 of 100 gives 1.5, so a caller that needs at most 1 has
        // to limit it.
        task.SetProgress(150, 100);
        EXPECT_FLOAT_EQ(task.fraction(), 1.5f);
        // A total of 0 means the fraction is unknown and gives -1 instead of a division by zero.
        task.SetProgress(5, 0);
        EXPECT_EQ(task.fraction(), -1.0f);
        // Nobody cancels this job explicitly. Leaving the block must raise the flag and wait for
        // the job to end, or the check after the block could run too early.
        ASSERT_TRUE(task.Start("watch", [&](qrv::Task& t) {
            while (!t.cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            saw_cancel = true;
            return std::string();
        }));
    }
    EXPECT_TRUE(saw_cancel);
}

class CopyJob : public ::testing::Test {
   protected:
    fs::path File(const std::string& name, size_t size) {
        const fs::path p = world.root / name;
        std::ofstream(p, std::ios::binary) << std::string(size, 'x');
        return p;
    }
    LauncherWorld world;
};

TEST_F(CopyJob, CopiesThroughAPartFile) {
    const fs::path source = File("source.bin", 100000);
    const fs::path dest = world.root / "dest.bin";
    qrv::Task task;
    // The task was not started. It serves to carry progress and the cancel flag while the copy
    // runs right here.
    EXPECT_EQ(qrv::CopyFileJob(task, source.string(), dest.string()), "");
    EXPECT_EQ(fs::file_size(dest), 100000u);
    // The data is first written to a file with this ending, which must be gone once the copy is
    // complete.
    EXPECT_FALSE(fs::exists(dest.string() + ".part"));
    EXPECT_FLOAT_EQ(task.fraction(), 1.0f);
}

TEST_F(CopyJob, MissingSourceAndEmptySource) {
    qrv::Task task;
    const std::string missing = (world.root / "missing").string();
    const std::string dest = (world.root / "out").string();
    // An unreadable source is reported without leaving a part file behind.
    EXPECT_EQ(qrv::CopyFileJob(task, missing, dest), "Cannot read " + missing);
    EXPECT_FALSE(fs::exists(dest + ".part"));
    const fs::path empty = File("empty", 0);
    EXPECT_EQ(qrv::CopyFileJob(task, empty.string(), dest), "");
    EXPECT_EQ(fs::file_size(dest), 0u);
    EXPECT_EQ(task.fraction(), -1.0f);  // no progress was published
    // The target's folder does not exist. The message names the part file, because that is the
    // file being opened.
    EXPECT_EQ(qrv::CopyFileJob(task, empty.string(), (world.root / "no" / "dir").string()),
              "Cannot write to " + (world.root / "no" / "dir").string() + ".part");
}

TEST_F(CopyJob, CancelledCopyLeavesTheDestinationAlone) {
    const fs::path source = File("big", 20 * 1024 * 1024);
    // The existing target has 3 bytes, so its size tells whether the old file survived.
    const fs::path dest = File("dest", 3);
    qrv::Task task;
    // The flag is raised before the copy begins and is still seen by it. The copy returns empty
    // text, since a cancel is not reported as an error message.
    task.Cancel();
    EXPECT_EQ(qrv::CopyFileJob(task, source.string(), dest.string()), "");
    EXPECT_EQ(fs::file_size(dest), 3u);
    EXPECT_FALSE(fs::exists(dest.string() + ".part"));
}

}  // namespace
}  // namespace mbtest
