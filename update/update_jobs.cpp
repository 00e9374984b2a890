// The release check and the package download that run on the controller's task.
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "launcher/qrv/http.h"
#include "update/digest.h"
#include "update/http_options.h"
#include "update/relative_paths.h"
#include "update/update_controller.h"

namespace qrv::update {
namespace fs = std::filesystem;
namespace {

// All four are byte counts: 4 MiB, 64 KiB, 1 GiB and 1 MiB.
constexpr int64_t kReleaseBytes = 4194304;
constexpr int64_t kChecksumBytes = 65536;
constexpr int64_t kMaxPackageBytes = 1073741824;
constexpr int64_t kPackageSlack = 1048576;

}  // namespace

// Keeps only the extension of the asset name, so nothing else from the release reaches the local
// file name. The part from the last dot may hold at most 12 characters, dot included, and only
// ASCII letters and digits after the dot; otherwise the name is "update.bin". "tool-1.2.zip" gives
// "update.zip", "a.tar.gz" gives "update.gz" and "x.a_b" gives "update.bin".
std::string PackageFileName(const std::string& asset_name) {
    size_t dot = asset_name.rfind('.');
    if (dot != std::string::npos && asset_name.size() - dot <= 12) {
        bool plain = true;
        for (size_t i = dot; i < asset_name.size(); ++i) {
            char c = asset_name[i];
            plain = plain && (c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                              (c >= 'A' && c <= 'Z'));
        }
        if (plain) return "update" + asset_name.substr(dot);
    }
    return "update.bin";
}

// An empty return means the check ran to a result, which the flags in outcome describe; other text
// is an error message. The release is stored before the installable and version tests, so those
// two results still carry it. The package is stored before the checksum address is tested, so a
// set package alone does not mean an update can be offered: available is set last.
std::string RunCheckJob(qrv::Task& task, const UpdateConfig& config, const SemanticVersion& current,
                        UpdateController::CheckOutcome& outcome) {
    std::string body;
    if (config.release_fixture) {
        std::ifstream in(*config.release_fixture, std::ios::binary);
        if (!in) return "Cannot read the release fixture.";
        std::stringstream s;
        s << in.rdbuf();
        body = s.str();
        // No HTTP options limit a fixture, so the size limit is applied by hand.
        if (static_cast<int64_t>(body.size()) > kReleaseBytes)
            return "The release response is too large.";
    } else {
        if (!IsAllowedHost(config, config.release_url)) return "The update address is not secure.";
        qrv::HttpReport report;
        qrv::HttpOptions options = HttpOptionsFor(config, "release metadata", 30000, kReleaseBytes);
        options.report = &report;
        std::vector<std::string> lines;
        // The lambda refers to the local vector, which must outlive the request. Lines are held
        // back because a 404 returns before they are passed to config.log.
        options.log = [&lines](const std::string& line) { lines.push_back(line); };
        std::string error = qrv::HttpGet(config.release_url, body, &task, options);
        // A 404 counts as a result, "no release", and not as a failed check.
        if (!error.empty() && report.status == 404) {
            outcome.no_release = true;
            return {};
        }
        if (config.log)
            for (const auto& line : lines) config.log(line);
        if (!error.empty()) return error;
    }
    std::string error;
    auto release = ParseRelease(body, &error);
    if (!release) return error.empty() ? "The update response could not be read." : error;
    outcome.release = release;
    if (!IsInstallableRelease(*release)) {
        outcome.not_installable = true;
        return {};
    }
    // An equal version also counts as not newer.
    if (SemanticVersion::Compare(release->version, current) <= 0) {
        outcome.not_newer = true;
        return {};
    }
    std::string name = config.asset_name ? config.asset_name(release->version) : std::string();
    if (name.empty()) return "The updater has no package name for this build.";
    auto package = FindAsset(*release, name);
    if (!package) return "The latest release does not include " + name + ".";
    if (!IsAllowedDownload(config, package->browser_download_url))
        return "The update package address is not secure.";
    // RunDownloadJob adds its slack to this size and compares the file with it without a range
    // test of its own, so zero, negative and oversized values have to stop here.
    if (package->size < 1 || package->size > kMaxPackageBytes)
        return "The update package has an invalid size.";
    outcome.package = package;
    std::string checksum_name =
        config.checksum_name ? config.checksum_name(release->version) : std::string();
    if (!checksum_name.empty()) {
        // A missing checksum asset is no error at this point. The download then depends on a
        // digest from the package entry or the test setting.
        if (auto checksum = FindAsset(*release, checksum_name)) {
            if (!IsAllowedDownload(config, checksum->browser_download_url))
                return "The checksum address is not secure.";
            outcome.checksum = checksum;
        }
    }
    outcome.available = true;
    return {};
}

// Settles the expected digest before the package transfer starts, so a release without one costs
// no large download. The first source present wins: the test setting, the package's own digest,
// then the checksum file.
std::string RunDownloadJob(qrv::Task& task, std::atomic<int32_t>& verifying,
                           const UpdateConfig& config, const ReleaseAsset& package,
                           const std::optional<ReleaseAsset>& checksum,
                           const fs::path& package_file) {
    std::string expected;
    if (config.test_sha256 && !config.test_sha256->empty()) {
        if (!IsValidSha256(*config.test_sha256)) return "The update test checksum is not valid.";
        expected = NormalizeSha256(*config.test_sha256);
    } else if (auto digest = package.sha256()) {
        expected = *digest;
    } else if (checksum) {
        std::string body;
        std::string error = qrv::HttpGet(checksum->browser_download_url, body, &task,
                                         HttpOptionsFor(config, "checksum", 20000, kChecksumBytes));
        if (!error.empty()) return error;
        // Checked before parsing, so a body that differs from its published digest never supplies
        // the expected value. Without such a digest the body goes straight to the parser.
        if (auto own = checksum->sha256(); own && Sha256Hex(body) != *own)
            return "The published checksum file does not match its own digest.";
        auto digest = ParseSha256File(body);
        if (!digest) return "The published checksum file is not valid.";
        expected = *digest;
    } else {
        return "The release does not provide a trusted SHA-256 checksum.";
    }
    qrv::HttpOptions options = HttpOptionsFor(config, "update package", 1800000, kMaxPackageBytes);
    // The slack only loosens the transfer cap: a package of 10000000 bytes may transfer up to
    // 11048576. The exact size is still required below.
    options.max_bytes = package.size + kPackageSlack;
    options.expected_bytes = package.size;
    std::string error =
        qrv::DownloadFile(task, package.browser_download_url, Utf8Path(package_file), options);
    if (!error.empty()) return error;
    std::error_code ec;
    uintmax_t size = fs::file_size(package_file, ec);
    if (ec || size != static_cast<uintmax_t>(package.size))
        return "The update download is incomplete.";
    std::string digest_error;
    std::string digest = Sha256FileHex(package_file, digest_error);
    // An empty digest means the file could not be hashed, so the reader's message is returned and
    // not a mismatch.
    if (digest.empty()) return digest_error;
    if (digest != expected) return "The downloaded update does not match its SHA-256 checksum.";
    verifying.store(1);
    if (config.package_kind == PackageKind::AppImage) return {};
    // ZIP packages are installed by a helper program that this build does not have.
    return "ZIP update packages are not unpacked by this build.";
}

}  // namespace qrv::update
