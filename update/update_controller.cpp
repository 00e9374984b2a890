/*
 * Runs the self-update from release check through download to replacing the AppImage. StartCheck
 * and StartDownload each put a job on the one shared task and note it in running_job_; the owner
 * must keep calling Poll, which copies progress into the snapshot and, once the job ends, passes
 * its result to FinishCheck or FinishDownload. A successful check makes StartDownload possible,
 * and a finished download makes BeginInstall possible; Retry repeats whichever step failed. The
 * snapshot and running_job_ have no lock, so these methods belong on one thread.
 */
#include "update/update_controller.h"

#include <sys/stat.h>

#include <chrono>

#include "update/appimage_swap.h"
#include "update/process_launch.h"
#include "update/relative_paths.h"
#include "update/workspace.h"

namespace qrv::update {
namespace fs = std::filesystem;
namespace {

constexpr char kInstallUnavailable[] = "Automatic installation is not available in this build.";
constexpr int kWorkspaceAttempts = 1000;

}  // namespace

UpdateController::WorkspaceCleanup::~WorkspaceCleanup() {
    if (armed && !path.empty()) RemoveUpdateFolder(path);
}

UpdateController::UpdateController(UpdateConfig config) : config_(std::move(config)) {
    snapshot_.current_version = config_.current_version;
    snapshot_.install_available = config_.install_available;
    snapshot_.disabled_reason = config_.disabled_reason;
    current_ = ParseVersion(config_.current_version);
    // Without a readable local version nothing can be compared. current_ stays empty, which makes
    // StartCheck return at once, and can_retry stays false, so the banner offers no retry.
    if (!current_) {
        snapshot_.state = UpdateState::Failed;
        snapshot_.message = "This build's version could not be read.";
        Log("Update check disabled: invalid local version");
    } else {
        snapshot_.state = UpdateState::Idle;
        snapshot_.progress = -1;
    }
    auto stale_cleanup = config_.stale_cleanup;
    cleanup_ = std::thread([this, stale_cleanup] {
        // An exception leaving a thread's function would end the whole program, so a failed
        // cleanup is dropped here.
        try {
            if (stale_cleanup) {
                stale_cleanup();
            } else {
                auto cutoff = fs::file_time_type::clock::now() - std::chrono::hours(24);
                RemoveStaleUpdateWorkspaces(cutoff, &stop_);
            }
        } catch (...) {
        }
    });
}

UpdateController::~UpdateController() {
    // Set before the join so that the default cleanup, which was given this flag, can see it. A
    // custom stale_cleanup gets no flag, and the join waits until it returns.
    stop_ = true;
    task_.Cancel();
    if (cleanup_.joinable()) cleanup_.join();
    // Members go in reverse order: the task waits for its job before the guard removes the
    // workspace the job may still be writing into.
}

void UpdateController::Log(const std::string& text) const {
    if (config_.log) config_.log(text);
}

void UpdateController::StartCheck(bool manual) {
    if (!current_ || running_job_ != Job::None) return;
    auto s = snapshot_.state;
    if (s == UpdateState::Checking || s == UpdateState::Downloading ||
        s == UpdateState::Verifying || s == UpdateState::Ready)
        return;
    // An automatic check does not repeat one that already gave an answer; a manual one does. From
    // Idle or Failed both kinds may start.
    if ((s == UpdateState::UpToDate || s == UpdateState::Available) && !manual) return;
    // Drops the previous result first, so StartDownload cannot pick up a package from an older
    // check while this one runs or after it fails.
    release_.reset();
    package_.reset();
    checksum_.reset();
    snapshot_.latest_version.clear();
    snapshot_.release_notes_url.clear();
    snapshot_.asset_name.clear();
    snapshot_.message.clear();
    snapshot_.no_release = false;
    snapshot_.state = UpdateState::Checking;
    snapshot_.manual_check = manual;
    snapshot_.progress = -1;
    snapshot_.can_retry = snapshot_.check_failed = false;
    retry_kind_ = RetryKind::Check;
    outcome_ = std::make_shared<CheckOutcome>();
    running_job_ = Job::Check;
    // The job works on copies and holds its own reference to the outcome, so it shares no
    // unguarded member with the thread that calls Poll.
    auto config = config_;
    auto current = *current_;
    auto outcome = outcome_;
    bool started =
        task_.Start("Checking for updates...", [config, current, outcome](qrv::Task& task) {
            return RunCheckJob(task, config, current, *outcome);
        });
    if (!started) {
        running_job_ = Job::None;
        snapshot_.manual_check = false;
        FailCheck("The update check could not start.", manual);
    }
}

void UpdateController::FailCheck(const std::string& message, bool manual) {
    if (manual) {
        Fail(message, RetryKind::Check, true);
        return;
    }
    // An automatic check fails quietly: only the log hears of it, and Idle lets a later automatic
    // check try again.
    snapshot_.state = UpdateState::Idle;
    Log("Update check failed: " + message);
}

void UpdateController::Fail(const std::string& message, RetryKind kind, bool check_failed) {
    snapshot_.state = UpdateState::Failed;
    snapshot_.manual_check = false;
    snapshot_.message = message;
    snapshot_.progress = -1;
    snapshot_.can_retry = true;
    snapshot_.check_failed = check_failed;
    // Remembered for Retry, which uses it to choose the step to repeat.
    retry_kind_ = kind;
    Log("Update error: " + message);
}

// Does nothing when no job is noted, so it can be called every frame.
void UpdateController::Poll() {
    if (running_job_ == Job::None) return;
    if (task_.state() == qrv::Task::Running) {
        if (running_job_ == Job::Check) {
            snapshot_.state = UpdateState::Checking;
        } else {
            // The download job receives verifying_ by reference; a nonzero value moves the display
            // from Downloading to Verifying.
            snapshot_.state = verifying_.load() ? UpdateState::Verifying : UpdateState::Downloading;
        }
        snapshot_.progress = task_.fraction();
        return;
    }
    Job job = running_job_;
    // Cleared before the result is handled, so each job is finished once and the next Poll returns
    // at the top.
    running_job_ = Job::None;
    std::string message;
    int state = task_.Finish(&message);
    if (job == Job::Check)
        FinishCheck(state, message);
    else
        FinishDownload(state, message);
}

void UpdateController::FinishCheck(int task_state, const std::string& message) {
    // Read before it is cleared, because FailCheck needs it to choose between a visible and a
    // quiet failure.
    bool manual = snapshot_.manual_check;
    snapshot_.manual_check = false;
    auto outcome = std::move(outcome_);
    // Any end other than Done, cancellation included, counts as a failed check.
    if (task_state != qrv::Task::Done || !outcome) {
        FailCheck(message.empty() ? "The update check failed." : message, manual);
        return;
    }
    // Having no published release is not an error: the running version counts as the newest.
    if (outcome->no_release) {
        release_.reset();
        package_.reset();
        checksum_.reset();
        snapshot_.state = UpdateState::UpToDate;
        snapshot_.no_release = true;
        snapshot_.progress = -1;
        snapshot_.message.clear();
        snapshot_.can_retry = false;
        Log("No release has been published yet; " + config_.current_version +
            " is the newest version");
        return;
    }
    if (!outcome->release) {
        FailCheck("The update check failed.", manual);
        return;
    }
    release_ = outcome->release;
    // The release is kept but the package is dropped, and without a package StartDownload does
    // nothing.
    if (outcome->not_installable || outcome->not_newer || !outcome->available) {
        package_.reset();
        checksum_.reset();
        snapshot_.state = UpdateState::UpToDate;
        snapshot_.progress = -1;
        snapshot_.message.clear();
        snapshot_.can_retry = false;
        Log("No update available");
        return;
    }
    package_ = outcome->package;
    checksum_ = outcome->checksum;
    snapshot_.state = UpdateState::Available;
    snapshot_.latest_version = release_->version.ToString();
    // A page address outside the allowed hosts is replaced by an empty one, which makes the banner
    // leave out its link.
    snapshot_.release_notes_url =
        IsAllowedHost(config_, release_->html_url) ? release_->html_url : std::string();
    snapshot_.asset_name = package_ ? package_->name : std::string();
    snapshot_.progress = -1;
    snapshot_.message.clear();
    snapshot_.can_retry = false;
    Log("Update available: " + snapshot_.latest_version + " (current " + config_.current_version +
        ")");
}

void UpdateController::StartDownload() {
    // A failed or cancelled download leaves release_ and package_ in place, so it can be started
    // again without a new check.
    if (running_job_ != Job::None || !release_ || !package_) return;
    if (!config_.install_available) {
        Fail(config_.disabled_reason.empty() ? kInstallUnavailable : config_.disabled_reason,
             RetryKind::Check, false);
        return;
    }
    std::string error;
    if (!MakeWorkspace(error)) {
        Fail(error, RetryKind::Download, false);
        return;
    }
    package_file_ = workspace_ / PackageFileName(package_->name);
    staging_ = workspace_ / "staging";
    backup_ = workspace_ / "backup";
    manifest_ = workspace_ / "manifest.txt";
    staged_root_ = std::make_shared<fs::path>();
    // Reset before the job starts; a value left from an earlier download would make Poll report
    // Verifying at once.
    verifying_.store(0);
    snapshot_.state = UpdateState::Downloading;
    snapshot_.progress = 0;
    snapshot_.message.clear();
    snapshot_.can_retry = false;
    running_job_ = Job::Download;
    auto config = config_;
    auto package = *package_;
    auto checksum = checksum_;
    auto file = package_file_;
    bool started = task_.Start(
        "Downloading update...", [this, config, package, checksum, file](qrv::Task& task) {
            return RunDownloadJob(task, verifying_, config, package, checksum, file);
        });
    if (!started) {
        running_job_ = Job::None;
        // No job will fill the new workspace, so it is removed before the failure is shown.
        CleanupWorkspace();
        Fail("The update download could not start.", RetryKind::Download, false);
    }
}

void UpdateController::FinishDownload(int task_state, const std::string& message) {
    snapshot_.manual_check = false;
    // Done alone is not enough: the job returns its error as text, so only an empty message means
    // success.
    if (task_state == qrv::Task::Done && message.empty()) {
        if (staged_root_ && !staged_root_->empty()) staging_ = *staged_root_;
        snapshot_.state = UpdateState::Ready;
        snapshot_.progress = 1;
        snapshot_.message.clear();
        snapshot_.can_retry = false;
        Log("Update downloaded and verified: " + snapshot_.latest_version);
        return;
    }
    CleanupWorkspace();
    // Cancelling is not a failure. The workspace is already gone, and going back to Available
    // offers the same download again.
    if (task_state == qrv::Task::Cancelled) {
        snapshot_.state = UpdateState::Available;
        snapshot_.progress = -1;
        snapshot_.message.clear();
        Log("Update download cancelled");
        return;
    }
    Fail(message.empty() ? "The update download failed." : message, RetryKind::Download, false);
}

// Replaces any earlier workspace with a fresh one. On failure error holds the text for the user
// and workspace_ stays empty.
bool UpdateController::MakeWorkspace(std::string& error) {
    CleanupWorkspace();
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec || temp.empty()) {
        error = "Cannot find a temporary folder for the update.";
        return false;
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    std::string base = std::string(kWorkspacePrefix) + std::to_string(CurrentProcessId()) + "-" +
                       std::to_string(ms);
    // mkdir fails on a name that exists, so an existing folder is not taken over; the next try
    // adds "-1", then "-2", up to "-999". Any other mkdir error also moves on to the next name and
    // ends in the message after the loop.
    for (int n = 0; n < kWorkspaceAttempts; ++n) {
        fs::path candidate = temp / (n == 0 ? base : base + "-" + std::to_string(n));
        // Tested in both directions, since the workspace is later removed as a whole and must not
        // overlap the installation.
        if (!config_.install_dir.empty() && (PathIsWithin(candidate, config_.install_dir) ||
                                             PathIsWithin(config_.install_dir, candidate))) {
            error = "The update workspace cannot be inside the installation.";
            return false;
        }
        // Made private from the start: mode 0700 at creation, then exactly 0700 whatever the umask.
        if (::mkdir(candidate.c_str(), 0700) != 0) continue;
        bool ok = ::chmod(candidate.c_str(), 0700) == 0 && MarkUpdateWorkspace(candidate) &&
                  ::mkdir((candidate / "staging").c_str(), 0700) == 0 &&
                  ::mkdir((candidate / "backup").c_str(), 0700) == 0;
        if (!ok) {
            // If RemoveUpdateFolder reports failure, fs::remove still clears the folder when it is
            // empty; its error is ignored because the attempt has failed anyway.
            if (!RemoveUpdateFolder(candidate)) fs::remove(candidate, ec);
            error = "Cannot create the update workspace.";
            return false;
        }
        workspace_ = candidate;
        guard_.path = candidate;
        // Stays armed even when the update is Ready, so destroying the controller also removes a
        // downloaded package that was not installed.
        guard_.armed = true;
        return true;
    }
    error = "Cannot find a free temporary folder for the update.";
    return false;
}

// Does no removal when there is no workspace, so it can be called repeatedly. Disarming the guard
// keeps its destructor from removing the same path again.
void UpdateController::CleanupWorkspace() {
    if (!workspace_.empty()) RemoveUpdateFolder(workspace_);
    workspace_.clear();
    package_file_.clear();
    staging_.clear();
    backup_.clear();
    manifest_.clear();
    staged_root_.reset();
    guard_.path.clear();
    guard_.armed = false;
}

// Returns true only when an install was repeated and succeeded; a repeated check or download
// returns false and reports through the snapshot.
bool UpdateController::Retry() {
    if (snapshot_.state != UpdateState::Failed) return false;
    switch (retry_kind_) {
        case RetryKind::Install:
            return BeginInstall();
        case RetryKind::Download:
            StartDownload();
            return false;
        case RetryKind::Check:
            // Started as manual because the user asked for it, so another failure is shown instead
            // of only logged.
            StartCheck(true);
            return false;
    }
    return false;
}

bool UpdateController::BeginInstall() {
    // A failed install keeps the workspace, so a retry uses the package already downloaded.
    bool ready = snapshot_.state == UpdateState::Ready ||
                 (snapshot_.state == UpdateState::Failed && retry_kind_ == RetryKind::Install);
    if (!ready) return false;
    if (!config_.install_available) {
        // Set directly instead of through Fail, which would offer a retry that cannot help while
        // installing is turned off.
        snapshot_.state = UpdateState::Failed;
        snapshot_.message =
            config_.disabled_reason.empty() ? kInstallUnavailable : config_.disabled_reason;
        snapshot_.can_retry = false;
        return false;
    }
    if (config_.package_kind == PackageKind::ZipFolder) {
        Fail("The update helper is only used on Windows.", RetryKind::Install, false);
        return false;
    }
    std::string error;
    if (ApplyAppImageUpdate(package_file_, config_.appimage_path, config_.relaunch_arguments,
                            error)) {
        Log("Updated AppImage started");
        return true;
    }
    Fail(error, RetryKind::Install, false);
    return false;
}

void UpdateController::Cancel() {
    // Only asks the job to stop; the snapshot changes when a later Poll finds that the task has
    // ended.
    task_.Cancel();
}

}  // namespace qrv::update
