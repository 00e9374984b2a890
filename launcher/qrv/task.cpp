/*
 * Runs one job at a time on a worker thread and hands its outcome back to the owner. Start
 * launches Run, which stores the job's message and then its final state; the owner polls the state
 * and calls Finish to collect the result and return to Idle. Strings shared between the threads
 * are guarded by the mutex, while state, cancel flag and counters are atomics. Cancelling is
 * cooperative: a job has to look at cancelled() itself.
 */
#include "launcher/qrv/task.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "launcher/qrv/desktop.h"

namespace qrv {

// Blocks until the job returns, because the worker uses this object's members.
Task::~Task() {
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

// False only while a job is running; a finished job that was not collected is discarded. True does
// not promise a worker: failure to create one is reported later through Finish.
bool Task::Start(std::string label, Job job) {
    if (state_.load() == Running) return false;
    // Assigning to a std::thread that is still joinable would end the program.
    if (worker_.joinable()) worker_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        label_ = std::move(label);
        message_.clear();
    }
    cancel_ = false;
    done_ = 0;
    total_ = 0;
    state_ = Running;
    try {
        worker_ = std::thread(&Task::Run, this, std::move(job));
    } catch (const std::exception& e) {
        // No worker could be made: the job ends failed at once with the system's reason.
        std::lock_guard<std::mutex> lock(mutex_);
        message_ = e.what();
        state_ = Failed;
    }
    return true;
}

void Task::Run(Job job) {
    std::string message;
    try {
        message = job(*this);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unexpected error";
    }
    {
        // The message is stored before the state, so whoever sees a final state also finds its
        // message.
        std::lock_guard<std::mutex> lock(mutex_);
        message_ = message;
    }
    state_.exchange(cancel_ ? Cancelled : (message.empty() ? Done : Failed));
}

void Task::SetLabel(std::string label) {
    std::lock_guard<std::mutex> lock(mutex_);
    label_ = std::move(label);
}

std::string Task::label() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return label_;
}

// A negative result means that the total is not known; otherwise 25 of 100 gives 0.25.
float Task::fraction() const {
    const int64_t total = total_.load();
    if (total <= 0) return -1.0f;
    return static_cast<float>(static_cast<double>(done_.load()) / static_cast<double>(total));
}

void Task::SetProgress(int64_t done, int64_t total) {
    done_ = done;
    total_ = total;
}

// Yields each result once: 0 while idle or running, then the final state, after which the task is
// Idle again.
int Task::Finish(std::string* message) {
    const int32_t state = state_.load();
    if (state == Idle || state == Running) return 0;
    if (worker_.joinable()) worker_.join();
    if (message) {
        std::lock_guard<std::mutex> lock(mutex_);
        *message = message_;
    }
    state_ = Idle;
    return state;
}

std::string CopyFileJob(Task& task, const std::string& source, const std::string& destination) {
    const std::string temporary = destination + ".part";
    std::FILE* in = OpenFile(source, "rb");
    if (!in) return "Cannot read " + source;
    std::FILE* out = OpenFile(temporary, "wb");
    if (!out) {
        std::fclose(in);
        return "Cannot write to " + temporary;
    }
    const int64_t total = FileSize(source);
    std::vector<char> buffer(8388608);
    std::string error;
    int64_t copied = 0;
    while (!task.cancelled()) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        // A zero read means either end of file or an error; ferror tells them apart after the
        // loop.
        if (got == 0) break;
        if (std::fwrite(buffer.data(), 1, got, out) != got) {
            error = "Writing failed: is the disk full?";
            break;
        }
        copied += static_cast<int64_t>(got);
        task.SetProgress(copied, total);
    }
    if (error.empty() && std::ferror(in)) error = "Reading " + source + " failed";
    std::fclose(in);
    if (std::fclose(out) != 0 && error.empty()) error = "Writing failed: is the disk full?";
    if (error.empty() && !task.cancelled()) {
        if (!MoveFileOver(temporary, destination)) {
            RemoveFile(temporary);
            return "Cannot move the copy into place at " + destination;
        }
        return {};
    }
    // Reached on an error or a cancel. A cancel returns an empty error, and Run still reports
    // Cancelled because it checks the flag before the message.
    RemoveFile(temporary);
    return error;
}

}  // namespace qrv
