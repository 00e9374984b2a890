/*
 * Checks how a release description becomes a release with its version and assets, which releases
 * may be installed, and how digests are read. Refused documents are matched to their exact
 * message, and some rows contain two faults to fix which one is reported first. The digest tests
 * cover two text forms that must not be mixed: one requires the sha256: prefix, the other refuses
 * it.
 */
#include "update/release.h"

#include <gtest/gtest.h>

namespace qrv::update {
namespace {

std::string Doc(const std::string& members) {
    return "{" + members + "}";
}

std::string ErrorOf(const std::string& text) {
    std::string error;
    EXPECT_FALSE(ParseRelease(text, &error)) << text;
    return error;
}

// The lowercase form to which the uppercase digests below must be reduced.
const std::string kDigest(64, 'a');

TEST(Release, RefusesBadDocumentsWithTheirMessages) {
    // A valid name and address but no size, so that a row can add the size it wants to test.
    const std::string asset = "\"name\":\"p\",\"browser_download_url\":\"u\"";
    struct Case {
        std::string text;
        std::string message;
    };
    // Errors from the JSON reader pass through unchanged, as the duplicate key shows. With both
    // flags wrong, prerelease is reported before draft, and an asset lacking both name and address
    // is reported for its address. A size that is null or text counts as no size.
    const Case cases[] = {
        {"[]", "The release response is not a JSON object."},
        {"\"x\"", "The release response is not a JSON object."},
        {"7", "The release response is not a JSON object."},
        {"{\"a\":1,\"a\":1}", "duplicate JSON object key"},
        {Doc("\"tag_name\":7"), "The release response has an invalid tag_name."},
        {Doc(""), "The release response is missing tag_name."},
        {Doc("\"tag_name\":\"latest\""), "The release tag is not a semantic version: latest."},
        {Doc("\"tag_name\":\"1.0.0\",\"draft\":\"false\""),
         "The release response has an invalid draft."},
        {Doc("\"tag_name\":\"1.0.0\",\"draft\":1,\"prerelease\":1"),
         "The release response has an invalid prerelease."},
        {Doc("\"tag_name\":\"1.0.0\",\"assets\":{}"),
         "The release response has an invalid assets list."},
        {Doc("\"tag_name\":\"1.0.0\",\"assets\":[\"x\"]"),
         "The release response has an invalid asset."},
        {Doc("\"tag_name\":\"1.0.0\",\"assets\":[{\"size\":1}]"),
         "The release response is missing browser_download_url."},
        {Doc("\"tag_name\":\"1.0.0\",\"assets\":[{" + asset + "}]"),
         "The release response has an asset without a size."},
        {Doc("\"tag_name\":\"1.0.0\",\"assets\":[{" + asset + ",\"size\":null}]"),
         "The release response has an asset without a size."},
        {Doc("\"tag_name\":\"1.0.0\",\"assets\":[{" + asset + ",\"size\":\"1\"}]"),
         "The release response has an asset without a size."},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
    // These are numbers, so the message changes from a missing size to an invalid one. 1e3 is
    // refused although it equals 1000, and the last value is one above the 64-bit maximum.
    for (const char* size : {"-1", "1.5", "1e3", "9223372036854775808"})
        EXPECT_EQ(ErrorOf(Doc("\"tag_name\":\"1.0.0\",\"assets\":[{" + asset + ",\"size\":" + size +
                              "}]")),
                  "The release response has an asset with an invalid size.")
            << size;
}

TEST(Release, ReadsAReleaseAndItsAssets) {
    std::string error;
    // A null address or digest is treated as absent, and a size of 0 is accepted. Two assets share
    // a name on purpose.
    auto r = ParseRelease(
        Doc("\"tag_name\":\"v1.4.0\",\"html_url\":null,\"assets\":["
            "{\"name\":\"a\",\"browser_download_url\":\"u1\",\"size\":0,\"digest\":null},"
            "{\"name\":\"a\",\"browser_download_url\":\"u2\",\"size\":5,"
            "\"digest\":\" SHA256:" +
            std::string(64, 'A') + " \"}]"),
        &error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->tag_name, "v1.4.0");
    // The tag keeps its leading v for later use, while the version drops it.
    EXPECT_EQ(r->version.ToString(), "1.4.0");
    EXPECT_FALSE(r->draft);
    EXPECT_TRUE(r->html_url.empty());
    ASSERT_EQ(r->assets.size(), 2u);
    EXPECT_FALSE(r->assets[0].sha256());
    // Surrounding spaces, an uppercase prefix and uppercase digits are all accepted and reduced to
    // the plain lowercase digest.
    EXPECT_EQ(r->assets[1].sha256(), kDigest);
    // With duplicate names the first asset wins. The name must match exactly, including case.
    EXPECT_EQ(FindAsset(*r, "a")->browser_download_url, "u1");
    EXPECT_FALSE(FindAsset(*r, "A"));
    // A missing list means no assets, unlike a list of the wrong type, which is refused.
    auto no_assets = ParseRelease(Doc("\"tag_name\":\"1.0.0\""), &error);
    ASSERT_TRUE(no_assets);
    EXPECT_TRUE(no_assets->assets.empty());
}

TEST(Release, Installability) {
    std::string error;
    // Build metadata after the plus sign does not make a version a pre-release.
    EXPECT_TRUE(IsInstallableRelease(*ParseRelease(
        Doc("\"tag_name\":\"2.0.0+build.5\",\"draft\":false,\"prerelease\":false"), &error)));
    // The tag alone is enough to refuse: -rc.1 marks a pre-release even when the flag says false.
    EXPECT_FALSE(IsInstallableRelease(
        *ParseRelease(Doc("\"tag_name\":\"2.0.0-rc.1\",\"prerelease\":false"), &error)));
    EXPECT_FALSE(
        IsInstallableRelease(*ParseRelease(Doc("\"tag_name\":\"2.0.0\",\"draft\":true"), &error)));
    EXPECT_FALSE(IsInstallableRelease(
        *ParseRelease(Doc("\"tag_name\":\"2.0.0\",\"prerelease\":true"), &error)));
}

TEST(Release, DigestForms) {
    EXPECT_EQ(ParseSha256Digest("sha256:" + kDigest), kDigest);
    EXPECT_FALSE(ParseSha256Digest("sha256:" + std::string(63, 'a')));
    EXPECT_FALSE(ParseSha256Digest("sha256:" + std::string(65, 'a')));
    EXPECT_FALSE(ParseSha256Digest("sha256:" + std::string(63, 'a') + "g"));
    // Without its prefix a bare digest is refused here, since nothing says which algorithm it
    // belongs to.
    EXPECT_FALSE(ParseSha256Digest(kDigest));
    // The usual checksum line holds the digest, two spaces and a file name. The name is not
    // compared, and the next check shows that it may be missing.
    EXPECT_EQ(ParseSha256File(std::string(64, 'A') + "  Mirebrook.AppImage\n"), kDigest);
    EXPECT_EQ(ParseSha256File(kDigest), kDigest);
    EXPECT_FALSE(ParseSha256File(std::string(63, 'a') + "  x\n"));
    EXPECT_FALSE(ParseSha256File("sha256:" + kDigest));
    EXPECT_FALSE(ParseSha256File(""));
}

}  // namespace
}  // namespace qrv::update
