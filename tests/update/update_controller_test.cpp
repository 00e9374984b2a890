/*
 * Drives the update controller through check, download, verification and installation against a
 * local TLS server. A test puts a release document and asset bodies in files_ through Serve,
 * builds a controller from Config, starts a job and calls Settle until it ends, then reads the
 * snapshot. The server's handler and the controller's log function use fixture state under one
 * mutex. Error texts are compared word for word, so changing a message in the controller means
 * changing it here.
 */
#include "update/update_controller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "launcher/qrv/http.h"
#include "tests/update/fixtures.h"
#include "tests/update/temp_folder.h"
#include "tls_server.h"
#include "update/digest.h"

namespace qrv::update {
namespace {
namespace fs = std::filesystem;
using mbtest::HttpAnswer;
using mbtest::HttpRequest;
using mbtest::TlsServer;
using test::WriteFile;

// The version inside the name goes with the release tag 1.2.0 used below; a release without an
// asset of exactly this name is refused at the check.
const char kName[] = "Mirebrook-Ravudiduze-v1.2.0-x86_64.AppImage";

// A code host on 127.0.0.1 that serves the release document and its assets.
class ControllerTest : public ::testing::Test {
   protected:
    void SetUp() override {
        // A path that was not served gets a 404, and for /latest the controller reads that as "no
        // release published".
        server_ = std::make_unique<TlsServer>([this](const HttpRequest& r) {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = files_.find(r.target);
            return it == files_.end() ? TlsServer::Reply(404, "{}")
                                      : TlsServer::Reply(200, it->second);
        });
        ::setenv("CURL_CA_BUNDLE", server_->ca_file().c_str(), 1);
        // An empty function takes the place of the retry wait, so failing requests cost no time.
        qrv::SetRetryWaitForTesting([](int64_t) {});
        // canonical needs an existing path, so it is applied to the fixture's folder and not to
        // "tmp", which is created only on the next line.
        tmp_ = fs::canonical(temp_.path()) / "tmp";
        fs::create_directories(tmp_);
        ::setenv("TMPDIR", tmp_.c_str(), 1);
        package_ = test::FakeAppImage("NEW");
    }
    // The retry hook and the environment belong to the whole process, so they are reset here to
    // keep them from reaching later tests.
    void TearDown() override {
        qrv::SetRetryWaitForTesting(nullptr);
        ::unsetenv("CURL_CA_BUNDLE");
        ::unsetenv("TMPDIR");
    }
    // Serving a path again replaces its body, which lets one test walk through several releases.
    void Serve(const std::string& path, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        files_[path] = body;
    }
    // Builds one JSON asset by joining text without escaping, so the arguments must hold no quotes
    // or backslashes. The size is only what the release claims and may differ from the body
    // served. An empty digest leaves the key out altogether.
    std::string Asset(const std::string& name, const std::string& path, size_t size,
                      const std::string& digest) {
        return "{\"name\":\"" + name + "\",\"browser_download_url\":\"" + server_->Url(path) +
               "\",\"size\":" + std::to_string(size) +
               (digest.empty() ? "" : ",\"digest\":\"" + digest + "\"") + "}";
    }
    // The assets text goes in as it stands: Asset results joined with commas, or an empty text for
    // a release with no assets.
    std::string Release(const std::string& tag, const std::string& assets) {
        return "{\"tag_name\":\"" + tag +
               "\",\"html_url\":\"https://github.com/x/y/releases/v1.2.0\",\"assets\":[" + assets +
               "]}";
    }
    // The local version is 1.1.0, so a 1.2.0 release counts as newer and a 1.1.0 release as the
    // same. The functions capture the fixture, so a controller built from this must not outlive
    // it.
    UpdateConfig Config() {
        UpdateConfig c = mb::MakeUpdateConfig(temp_.path() / "install");
        c.current_version = "1.1.0";
        c.release_url = server_->Url("/latest");
        // rfind with position 0 is a "starts with" test. It admits the local server and also
        // github.com, where the release page address in Release points.
        c.url_check = [this](const std::string& url) {
            return url.rfind(server_->Url("/"), 0) == 0 || url.rfind("https://github.com/", 0) == 0;
        };
        c.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            log_.push_back(line);
        };
        // Does nothing, so the controller tests leave old workspaces alone; the workspace tests
        // cover that cleanup.
        c.stale_cleanup = [] {};
        c.install_available = true;
        return c;
    }
    // Polls every 5 ms until the job ends. After 20 seconds it returns without reporting anything,
    // so a hung job shows up only in the state checks that follow the call.
    void Settle(UpdateController& c) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        c.Poll();
        while (c.job_running() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            c.Poll();
        }
    }
    int Hits(const std::string& path) {
        int n = 0;
        // The comparison adds 1 for an exact match of the request target and 0 otherwise.
        for (const auto& r : server_->requests()) n += r.target == path;
        return n;
    }
    // Looks for a whole line, not a part of one, under the mutex the log function takes.
    bool LogHas(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::find(log_.begin(), log_.end(), line) != log_.end();
    }

    test::TempFolder temp_;
    fs::path tmp_;
    std::unique_ptr<TlsServer> server_;
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::vector<std::string> log_;
    std::string package_;
};

TEST_F(ControllerTest, UnreadableVersionNeverChecks) {
    UpdateConfig c = Config();
    c.current_version = "one";
    // The constructor alone must reach Failed; even a manual check afterwards leaves that state in
    // place.
    UpdateController controller(c);
    EXPECT_EQ(controller.snapshot().state, UpdateState::Failed);
    EXPECT_EQ(controller.snapshot().message, "This build's version could not be read.");
    EXPECT_FALSE(controller.snapshot().can_retry);
    controller.StartCheck(true);
    EXPECT_EQ(controller.snapshot().state, UpdateState::Failed);
    EXPECT_TRUE(LogHas("Update check disabled: invalid local version"));
}

TEST_F(ControllerTest, FailedChecksAutomaticAndManual) {
    UpdateConfig c = Config();
    // The file is never created, so the check fails while reading the fixture. The same failure
    // ends differently by caller: an automatic check goes back to Idle and only logs, a manual one
    // shows Failed and offers a retry.
    c.release_fixture = temp_.path() / "missing.json";
    UpdateController controller(c);
    controller.StartCheck(false);
    Settle(controller);
    EXPECT_EQ(controller.snapshot().state, UpdateState::Idle);
    EXPECT_TRUE(LogHas("Update check failed: Cannot read the release fixture."));
    controller.StartCheck(true);
    Settle(controller);
    EXPECT_EQ(controller.snapshot().state, UpdateState::Failed);
    EXPECT_TRUE(controller.snapshot().check_failed);
    EXPECT_TRUE(controller.snapshot().can_retry);
    // Retry returns false here although it does restart the check, as the Checking state right
    // after it shows. The last Settle waits for that check to end.
    EXPECT_FALSE(controller.Retry());
    EXPECT_EQ(controller.snapshot().state, UpdateState::Checking);
    Settle(controller);
}

TEST_F(ControllerTest, NoReleaseAndNotNewer) {
    // Nothing is served at /latest yet, so this controller gets the 404 answer.
    UpdateController none(Config());
    none.StartCheck(false);
    Settle(none);
    EXPECT_EQ(none.snapshot().state, UpdateState::UpToDate);
    EXPECT_TRUE(none.snapshot().no_release);
    EXPECT_TRUE(LogHas("No release has been published yet; 1.1.0 is the newest version"));

    // The tag's leading "v" is dropped before comparing, so v1.1.0 equals the local 1.1.0 and is
    // not offered.
    Serve("/latest", Release("v1.1.0", ""));
    UpdateController same(Config());
    same.StartCheck(false);
    Settle(same);
    EXPECT_EQ(same.snapshot().state, UpdateState::UpToDate);
    same.StartCheck(false);  // an automatic check never replaces a known result
    EXPECT_EQ(same.snapshot().state, UpdateState::UpToDate);
}

TEST_F(ControllerTest, DownloadsVerifiesAgainstTheAssetDigestAndInstalls) {
    std::string digest = "sha256:" + Sha256Hex(package_);
    Serve("/dl/app", package_);
    // This 14-byte body is no valid checksum file. If the controller used it in spite of the
    // asset's own digest, the download would fail instead of reaching Ready.
    Serve("/dl/app.sha256", "not a checksum");
    Serve("/latest",
          Release("v1.2.0", Asset(kName, "/dl/app", package_.size(), digest) + "," +
                                Asset(std::string(kName) + ".sha256", "/dl/app.sha256", 14, "")));
    fs::path apps = fs::canonical(temp_.path()) / "apps";
    fs::create_directories(apps);
    // Sets the mode outright, because the one from create_directories depends on the process
    // umask.
    fs::permissions(apps, fs::perms(0755));
    fs::path installed = apps / "Mirebrook.AppImage";
    WriteFile(installed, test::FakeAppImage("OLD"));
    UpdateConfig c = Config();
    // This is the file BeginInstall replaces: it starts with the OLD image and must hold the
    // served package at the end.
    c.appimage_path = installed;
    c.relaunch_arguments = {};
    UpdateController controller(c);
    controller.StartCheck(false);
    Settle(controller);
    ASSERT_EQ(controller.snapshot().state, UpdateState::Available) << controller.snapshot().message;
    EXPECT_EQ(controller.snapshot().latest_version, "1.2.0");
    EXPECT_EQ(controller.snapshot().asset_name, kName);
    EXPECT_EQ(controller.snapshot().release_notes_url, "https://github.com/x/y/releases/v1.2.0");
    controller.StartDownload();
    // The workspace and package path must be set as soon as StartDownload returns, so they are
    // read before Settle.
    fs::path workspace = controller.workspace();
    ASSERT_FALSE(workspace.empty());
    struct stat st;
    ASSERT_EQ(::stat(workspace.c_str(), &st), 0);
    // The mask drops the file type bits; what is left must give access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(test::ReadFile(workspace / "owner.txt"), "mirebrook-recomp");
    // The downloaded file does not keep the asset's name, only its extension after the last dot.
    EXPECT_EQ(controller.package_file().filename(), "update.AppImage");
    Settle(controller);
    ASSERT_EQ(controller.snapshot().state, UpdateState::Ready) << controller.snapshot().message;
    EXPECT_EQ(Hits("/dl/app.sha256"), 0);  // the asset's own digest is the only one used
    EXPECT_TRUE(controller.BeginInstall());
    EXPECT_EQ(test::ReadFile(installed), package_);
}

TEST_F(ControllerTest, ChecksumFilesAndMismatches) {
    struct Case {
        std::string package_digest;
        std::string checksum_body;
        std::string checksum_digest;
        bool served_bytes_match;
        const char* message;  // null: Ready
    };
    // One line as sha256sum writes it: hash, two spaces, file name, newline.
    std::string good = Sha256Hex(package_);
    std::string file = good + "  " + kName + "\n";
    // Only the first two rows reach Ready: a checksum file without a digest of its own, and one
    // whose digest fits. The 64 zeros are a well-formed digest that does not match the file. In
    // the row with 64 times "a" the asset's own digest decides, so the good checksum file cannot
    // rescue the download.
    const Case cases[] = {
        {"", file, "", true, nullptr},
        {"", file, "sha256:" + Sha256Hex(file), true, nullptr},
        {"", file, "sha256:" + std::string(64, '0'), true,
         "The published checksum file does not match its own digest."},
        {"", "nonsense", "", true, "The published checksum file is not valid."},
        {"sha256:" + std::string(64, 'a'), file, "", true,
         "The downloaded update does not match its SHA-256 checksum."},
        {"", file, "", false, "The update download is incomplete."},
    };
    for (const auto& k : cases) {
        // The extra "x" makes the body one byte longer than the size in the release, and that is
        // reported as incomplete, not as a checksum mismatch.
        Serve("/dl/app", k.served_bytes_match ? package_ : package_ + "x");
        Serve("/dl/app.sha256", k.checksum_body);
        // The tag has no "v" here while the asset name does, and the asset must still be found.
        Serve("/latest",
              Release("1.2.0", Asset(kName, "/dl/app", package_.size(), k.package_digest) + "," +
                                   Asset(std::string(kName) + ".sha256", "/dl/app.sha256",
                                         k.checksum_body.size(), k.checksum_digest)));
        UpdateController controller(Config());
        controller.StartCheck(true);
        Settle(controller);
        ASSERT_EQ(controller.snapshot().state, UpdateState::Available);
        controller.StartDownload();
        // Kept from before the job ends, so that the folder's removal can be checked after a
        // failure.
        fs::path workspace = controller.workspace();
        Settle(controller);
        if (!k.message) {
            EXPECT_EQ(controller.snapshot().state, UpdateState::Ready)
                << controller.snapshot().message;
            continue;
        }
        EXPECT_EQ(controller.snapshot().state, UpdateState::Failed);
        EXPECT_EQ(controller.snapshot().message, k.message);
        EXPECT_TRUE(controller.snapshot().can_retry);
        EXPECT_FALSE(fs::exists(workspace));
    }
    // No digest anywhere: refused before anything is downloaded.
    Serve("/latest", Release("1.2.0", Asset(kName, "/dl/app", package_.size(), "")));
    UpdateController controller(Config());
    controller.StartCheck(true);
    Settle(controller);
    controller.StartDownload();
    Settle(controller);
    EXPECT_EQ(controller.snapshot().message,
              "The release does not provide a trusted SHA-256 checksum.");
}

TEST_F(ControllerTest, CheckRefusals) {
    struct Case {
        std::string assets;
        const char* message;
    };
    // The name and size are judged during the check, before any download. 1073741825 is one byte
    // more than 1 GiB.
    const Case cases[] = {
        {Asset("other.AppImage", "/dl/app", 10, ""),
         "The latest release does not include "
         "Mirebrook-Ravudiduze-v1.2.0-x86_64.AppImage."},
        {Asset(kName, "/dl/app", 0, ""), "The update package has an invalid size."},
        {Asset(kName, "/dl/app", 1073741825, ""), "The update package has an invalid size."},
    };
    for (const auto& k : cases) {
        Serve("/latest", Release("1.2.0", k.assets));
        UpdateController controller(Config());
        controller.StartCheck(true);
        Settle(controller);
        EXPECT_EQ(controller.snapshot().state, UpdateState::Failed);
        EXPECT_EQ(controller.snapshot().message, k.message);
    }
    UpdateConfig c = Config();
    c.url_check = nullptr;  // the stand-in's address is not one the update may reach
    UpdateController controller(c);
    controller.StartCheck(true);
    Settle(controller);
    EXPECT_EQ(controller.snapshot().message, "The update address is not secure.");
    UpdateConfig off = Config();
    // With installation off a check can still be run. The refusal is in the snapshot as soon as
    // StartDownload returns, without a Settle, and BeginInstall then returns false.
    off.install_available = false;
    off.disabled_reason = "";
    Serve("/latest", Release("1.2.0", Asset(kName, "/dl/app", 10, "")));
    UpdateController disabled(off);
    disabled.StartCheck(true);
    Settle(disabled);
    disabled.StartDownload();
    EXPECT_EQ(disabled.snapshot().message,
              "Automatic installation is not available in this build.");
    EXPECT_FALSE(disabled.BeginInstall());
}

// The extension is kept up to 11 letters: "abcdefghijk" has 11 and stays, "verylongextn" has 12
// and becomes "bin". A hyphen in the extension or a name without a dot also gives "bin", while a
// name ending in a dot keeps an empty extension.
TEST(PackageNames, StoredUnderUpdateAndTheirExtension) {
    EXPECT_EQ(PackageFileName("Mirebrook-v1-x86_64.AppImage"), "update.AppImage");
    EXPECT_EQ(PackageFileName("noextension"), "update.bin");
    EXPECT_EQ(PackageFileName("a.verylongextn"), "update.bin");
    EXPECT_EQ(PackageFileName("a.abcdefghijk"), "update.abcdefghijk");
    EXPECT_EQ(PackageFileName("a.ex-e"), "update.bin");
    EXPECT_EQ(PackageFileName("a."), "update.");
}

}  // namespace
}  // namespace qrv::update
