/*
 * Checks how an update archive is unpacked and how the unpacked tree is accepted. The tests write
 * small archives with libzip and unpack them into a staging folder, where an empty error text
 * means success. Later steps find the package root, validate its contents and list its files.
 * Failures are told apart by their exact message.
 */
#include "update/zip_staging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include "tests/update/fixtures.h"
#include "tests/update/temp_folder.h"

namespace qrv::update {
namespace {
namespace fs = std::filesystem;

struct Entry {
    std::string name;
    std::string data;
    // File is the default, so most entries need only a name and data. A folder entry's data is
    // ignored.
    enum Kind { File, Folder, Link, Encrypted } kind = File;
};

// Writes a ZIP archive with libzip's writer.
void WriteZip(const fs::path& path, const std::vector<Entry>& entries) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (const auto& e : entries) {
        if (e.kind == Entry::Folder) {
            zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // The last argument 0 leaves the data owned by the caller, and libzip reads it only in
        // zip_close, so the entries must stay alive until then.
        zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        zip_int64_t index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(za);
        // The upper 16 bits of the attributes hold the Unix mode, here 0120777, a symbolic link;
        // the entry's data is the link target.
        if (e.kind == Entry::Link)
            zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, 0xA1FF0000u);
        if (e.kind == Entry::Encrypted)
            zip_file_set_encryption(za, index, ZIP_EM_AES_128, "secret");
    }
    ASSERT_EQ(zip_close(za), 0);
}

class ZipStagingTest : public ::testing::Test {
   protected:
    // Starts from an empty staging folder each time, so files from an earlier archive cannot
    // affect the result. The returned text is the error, empty when unpacking worked.
    std::string Extract(const std::vector<Entry>& entries, ZipLimits limits = {}) {
        fs::remove_all(temp_.path() / "staging");
        WriteZip(temp_.path() / "update.zip", entries);
        std::string error;
        ExtractZip(temp_.path() / "update.zip", temp_.path() / "staging", limits, error);
        return error;
    }
    test::TempFolder temp_;
};

TEST_F(ZipStagingTest, RefusesUnsafeEntries) {
    struct Case {
        std::vector<Entry> entries;
        std::string message;
    };
    // Names differing only in case are separate paths, so the first row passes. "a/./b" is reduced
    // to "a/b" before the duplicate check, and a folder "a/" clashes with a file "a".
    const Case cases[] = {
        {{{"a/b", "1"}, {"A/B", "2"}}, ""},
        {{{"a/b", "1"}, {"a/./b", "2"}}, "The update archive contains the same path twice: a/b."},
        {{{"a/", "", Entry::Folder}, {"a", "2"}},
         "The update archive contains the same path twice: a."},
        {{{"a/../b", "1"}}, "The update archive contains an unsafe path (path traversal)."},
        {{{"saves/x", "1"}}, "The update archive contains a protected path: saves/x."},
        {{{"x.sav", "1"}}, "The update archive contains a protected path: x.sav."},
        {{{"bin/link", "target", Entry::Link}},
         "The update archive contains a symbolic link: bin/link."},
        {{{"bin/locked", "data", Entry::Encrypted}},
         "The update archive uses an unsupported entry."},
    };
    for (const auto& c : cases) EXPECT_EQ(Extract(c.entries), c.message) << c.entries[0].name;
    EXPECT_EQ(test::ReadFile(temp_.path() / "staging" / "a" / "b"), "");
}

TEST_F(ZipStagingTest, Limits) {
    // Both limits are inclusive: two entries with 5 + 5 = 10 bytes fit, while 5 + 6 = 11 bytes or
    // a third entry do not.
    ZipLimits small;
    small.max_entries = 2;
    small.max_unpacked_bytes = 10;
    EXPECT_EQ(Extract({{"a", "12345"}, {"b", "67890"}}, small), "");
    EXPECT_EQ(Extract({{"a", "12345"}, {"b", "678901"}}, small),
              "The update archive is too large when unpacked.");
    EXPECT_EQ(Extract({{"a", "1"}, {"b", "2"}, {"c", "3"}}, small),
              "The update archive holds too many files.");
    // Ten bytes is less than the 22-byte end record every ZIP file carries, so even this tiny
    // archive is over the limit.
    small.max_archive_bytes = 10;
    EXPECT_EQ(Extract({{"a", "1"}}, small), "The downloaded update is too large.");
    test::WriteFile(temp_.path() / "bad.zip", "not a zip at all");
    std::string error;
    EXPECT_FALSE(ExtractZip(temp_.path() / "bad.zip", temp_.path() / "s2", {}, error));
    EXPECT_EQ(error, "The downloaded update is not a valid ZIP archive.");
}

TEST_F(ZipStagingTest, RootValidationAndListing) {
    ASSERT_EQ(
        Extract({{"pkg/Mirebrook.exe", "exe"}, {"pkg/data/B.txt", "b"}, {"pkg/data/a.txt", "a"}}),
        "");
    fs::path staging = temp_.path() / "staging", root;
    std::string error;
    // The required file sits one level down, so the root becomes the "pkg" folder and not staging
    // itself.
    ASSERT_TRUE(ResolveStagingRoot(staging, {"Mirebrook.exe"}, root, error)) << error;
    EXPECT_EQ(root, staging / "pkg");
    EXPECT_TRUE(ValidateStaging(root, {"Mirebrook.exe"}, error)) << error;
    EXPECT_FALSE(ValidateStaging(root, {"Other.exe"}, error));
    EXPECT_EQ(error, "The update is missing Other.exe.");
    // Paths are relative to the root and sorted by byte value, so capitals come first: "M" before
    // "d", and "B.txt" before "a.txt".
    EXPECT_EQ(ListStagingFiles(root, error),
              (std::vector<std::string>{"Mirebrook.exe", "data/B.txt", "data/a.txt"}));
    // With a file beside "pkg", that folder is no longer taken as the root, and the required file
    // is reported missing.
    test::WriteFile(staging / "stray.txt", "x");
    EXPECT_FALSE(ResolveStagingRoot(staging, {"Mirebrook.exe"}, root, error));
    EXPECT_EQ(error, "The update does not contain Mirebrook.exe.");
    ::mkfifo((staging / "pkg" / "pipe").c_str(), 0600);
    // The list of required files is empty, so only the pipe, neither a regular file nor a folder,
    // can cause the refusal.
    EXPECT_FALSE(ValidateStaging(staging / "pkg", {}, error));
    EXPECT_EQ(error, "The update staging folder contains an unsupported file.");
    // Removed so that the next failure can come only from the link.
    fs::remove(staging / "pkg" / "pipe");
    fs::create_symlink("/etc", staging / "pkg" / "data" / "etc");
    EXPECT_FALSE(ValidateStaging(staging / "pkg", {}, error));
    EXPECT_EQ(error, "The update staging folder contains a symbolic link.");
    fs::path empty = temp_.path() / "empty";
    // Nested folders without a single file still count as an empty archive.
    fs::create_directories(empty / "a" / "b");
    EXPECT_FALSE(ValidateStaging(empty, {}, error));
    EXPECT_EQ(error, "The update archive is empty.");
}

}  // namespace
}  // namespace qrv::update
