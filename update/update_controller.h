// The self-update's state machine: release check and download on the launcher task's worker,
// installation on request, and the snapshot the update banner draws.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "launcher/qrv/task.h"
#include "update/release.h"
#include "update/semantic_version.h"
#include "update/update_config.h"

namespace qrv::update {

// The usual path is Idle, Checking, Available, Downloading, Verifying, Ready. A check may end in
// UpToDate instead, or back in Idle when an automatic one fails; a cancelled download returns to
// Available.
enum class UpdateState : int32_t {
    Idle = 0,
    Checking = 1,
    UpToDate = 2,
    Available = 3,
    Downloading = 4,
    Verifying = 5,
    Ready = 6,
    Failed = 7,
};

struct UpdateSnapshot {
    UpdateState state = UpdateState::Idle;
    std::string current_version;
    std::string latest_version;
    std::string release_notes_url;
    std::string asset_name;
    std::string message;
    std::string disabled_reason;
    // A fraction from 0 to 1, or -1 when there is nothing to measure; while a job runs, Poll
    // overwrites it with the task's own fraction.
    float progress = -1;
    bool install_available = false;
    bool can_retry = false;
    // Tells a failed check from a failed download or install, which the banner words differently.
    bool check_failed = false;
    // True only while a manual check is running; FinishCheck clears it, so it does not say how a
    // finished check began.
    bool manual_check = false;
    // Set along with UpToDate when nothing has been published yet; the next check that starts
    // clears it.
    bool no_release = false;
};

class UpdateController {
   public:
    enum class RetryKind : int32_t { Check = 0, Download = 1, Install = 2 };

    // Filled by the check job and read by FinishCheck only after the task has ended, which is why
    // it needs no lock.
    struct CheckOutcome {
        std::optional<Release> release;
        std::optional<ReleaseAsset> package;
        std::optional<ReleaseAsset> checksum;
        bool not_installable = false;
        bool not_newer = false;
        bool available = false;
        bool no_release = false;
    };

    // Removes its workspace when destroyed while armed.
    struct WorkspaceCleanup {
        std::filesystem::path path;
        bool armed = false;
        ~WorkspaceCleanup();
    };

    explicit UpdateController(UpdateConfig config);
    ~UpdateController();
    // Not copyable, because the cleanup thread and the download job hold a pointer to this object.
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;

    void StartCheck(bool manual);
    void StartDownload();
    bool Retry();
    bool BeginInstall();
    void Cancel();
    void Poll();

    const UpdateSnapshot& snapshot() const { return snapshot_; }
    const std::filesystem::path& workspace() const { return workspace_; }
    const std::filesystem::path& package_file() const { return package_file_; }
    // Stays true after the task itself has ended, until Poll collects the result.
    bool job_running() const { return running_job_ != Job::None; }

   private:
    enum class Job { None = 0, Check = 1, Download = 2 };

    void FailCheck(const std::string& message, bool manual);
    void Fail(const std::string& message, RetryKind kind, bool check_failed);
    void FinishCheck(int task_state, const std::string& message);
    void FinishDownload(int task_state, const std::string& message);
    bool MakeWorkspace(std::string& error);
    void CleanupWorkspace();
    void Log(const std::string& text) const;

    UpdateConfig config_;
    std::optional<SemanticVersion> current_;
    UpdateSnapshot snapshot_;
    WorkspaceCleanup guard_;
    // Declared before task_ so that it is destroyed after it: the download job holds a reference
    // to this flag, and the task waits for its job while being destroyed.
    std::atomic<int32_t> verifying_{0};
    qrv::Task task_;
    Job running_job_ = Job::None;
    RetryKind retry_kind_ = RetryKind::Check;
    // Shared with the running check job and moved out by FinishCheck, so it is empty between
    // checks.
    std::shared_ptr<CheckOutcome> outcome_;
    std::optional<Release> release_;
    // Empty until a check finds an update; StartDownload requires it together with release_.
    std::optional<ReleaseAsset> package_;
    std::optional<ReleaseAsset> checksum_;
    std::filesystem::path workspace_, package_file_, staging_, backup_;
    std::atomic<bool> stop_{false};
    std::thread cleanup_;
    std::filesystem::path manifest_;
    std::shared_ptr<std::filesystem::path> staged_root_;
};

// The jobs of the controller's task (they take copies; the text is empty on success).
std::string RunCheckJob(qrv::Task& task, const UpdateConfig& config, const SemanticVersion& current,
                        UpdateController::CheckOutcome& outcome);
std::string RunDownloadJob(qrv::Task& task, std::atomic<int32_t>& verifying,
                           const UpdateConfig& config, const ReleaseAsset& package,
                           const std::optional<ReleaseAsset>& checksum,
                           const std::filesystem::path& package_file);
// The name the package is stored under inside the workspace: "update" + its extension.
std::string PackageFileName(const std::string& asset_name);

}  // namespace qrv::update
