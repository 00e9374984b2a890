// One background job at a time on a worker thread of its own, with a label, progress
// counters, a cancel flag, a final state and a message that is empty on success.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qrv {

class Task {
   public:
    enum State : int32_t { Idle = 0, Running = 1, Done = 2, Failed = 3, Cancelled = 4 };
    using Job = std::function<std::string(Task&)>;

    Task() = default;
    ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    bool Start(std::string label, Job job);
    void SetLabel(std::string label);
    std::string label() const;
    float fraction() const;
    void SetProgress(int64_t done, int64_t total);
    void Cancel() { cancel_ = true; }
    bool cancelled() const { return cancel_; }
    State state() const { return static_cast<State>(state_.load()); }
    int Finish(std::string* message = nullptr);

   private:
    void Run(Job job);

    std::thread worker_;
    std::atomic<int32_t> state_{Idle};
    std::atomic<bool> cancel_{false};
    std::atomic<int64_t> done_{0};
    std::atomic<int64_t> total_{0};
    mutable std::mutex mutex_;
    std::string label_;
    std::string message_;
};

// Copies one file through "<destination>.part", publishing progress and watching the cancel
// flag; empty on success.
std::string CopyFileJob(Task& task, const std::string& source, const std::string& destination);

}  // namespace qrv
