/*
 * Checks that an import gets a private folder under TMPDIR, that the folder goes away with its
 * last holder, and that a ZIP archive is either unpacked whole into such a folder or leaves none
 * behind. TMPDIR belongs to the whole process, so tests change it through an object whose
 * destructor puts the old value back. Temporary directories are created before that change and so
 * outlive it. Outcomes are read from the returned media, from the message and cancelled flag of
 * the result, and from counting the import folders left on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "install/media/temporary_media.h"
#include "test_util.h"
#include "zip_writer.h"

namespace {

namespace fs = std::filesystem;

// Points the system temporary directory at a folder of the test's own for its lifetime.
class TempDirOverride {
   public:
    // The old value is copied before setenv runs, because getenv returns a pointer into the
    // environment that setenv may invalidate. had_ keeps an unset variable apart from one set to
    // an empty string.
    explicit TempDirOverride(const std::string& value) {
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TMPDIR", value.c_str(), 1);
    }
    // A variable that was unset before is removed again, not left as an empty string.
    ~TempDirOverride() {
        if (had_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

   private:
    bool had_ = false;
    std::string old_;
};

// Looks only at the direct children of dir. rfind with position 0 can match only at the start of
// the name, so it works as a prefix test.
size_t CountImports(const fs::path& dir) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("mirebrook-import-", 0) == 0) ++n;
    return n;
}

TEST(TemporaryMedia, PrivateFolderLivesAsLongAsItsHolders) {
    mbtest::TempDir tmp;
    // Declared after tmp, so it is destroyed first and TMPDIR is restored before tmp is deleted.
    TempDirOverride env(tmp.path().string());
    mb::DiscoveryResult result;
    auto media = mb::media::TemporaryMedia("/chosen/game.zip", result);
    ASSERT_TRUE(media);
    EXPECT_TRUE(result.message.empty());
    EXPECT_EQ(media->source, "/chosen/game.zip");
    fs::path folder = *media->folder;
    // The folder is expected under the resolved path, so the test's own path goes through
    // canonical before the comparison.
    EXPECT_EQ(folder.parent_path(), fs::canonical(tmp.path()));
    EXPECT_EQ(folder.filename().string().rfind("mirebrook-import-", 0), 0u);
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A file inside a subfolder means the later removal has to be recursive.
    mbtest::WriteText(folder / "sub/file", "x");
    // A second holder. Resetting media alone must not delete the folder; resetting keep as well
    // must.
    auto keep = media->folder;
    media.reset();
    EXPECT_TRUE(fs::exists(folder));
    keep.reset();
    EXPECT_FALSE(fs::exists(folder));
}

TEST(TemporaryMedia, UnusableTemporaryDirectories) {
    // The root directory and a relative path are both refused with the same message, and no media
    // is returned.
    for (const char* value : {"/", "relative/tmp"}) {
        TempDirOverride env(value);
        mb::DiscoveryResult result;
        EXPECT_FALSE(mb::media::TemporaryMedia("x", result)) << value;
        EXPECT_EQ(result.message, "Cannot create a private temporary folder for import.");
    }
}

TEST(TemporaryMedia, FolderBehindALinkIsNotRemoved) {
    mbtest::TempDir outer;
    fs::create_directory(outer / "tmp");
    fs::path folder;
    {
        TempDirOverride env((outer / "tmp").string());
        mb::DiscoveryResult result;
        auto media = mb::media::TemporaryMedia("x", result);
        ASSERT_TRUE(media);
        // The path is copied because media is gone by the time it is checked below.
        folder = *media->folder;
        // The temporary directory is moved away and a link put in its place.
        fs::rename(outer / "tmp", outer / "moved");
        // The old path now leads through the link to the same folder. When the block ends, media
        // is destroyed while the link is in place, and its cleanup must not follow it.
        fs::create_directory_symlink(outer / "moved", outer / "tmp");
    }
    EXPECT_TRUE(fs::exists(outer / "moved" / folder.filename()));
}

TEST(TemporaryMedia, ReportPassesProgressAndCancel) {
    mb::DiscoveryOptions options;
    mb::DiscoveryResult result;
    result.folders_searched = 7;
    std::vector<mb::DiscoveryProgress> seen;
    int polls = 0;
    options.progress = [&](const mb::DiscoveryProgress& p) { seen.push_back(p); };
    // The first poll gives 1 >= 2, so false; the second gives 2 >= 2, so true. This relies on
    // Report polling once per call.
    options.cancelled = [&] { return ++polls >= 2; };
    EXPECT_TRUE(mb::media::Report(options, result, "a", 1, 10));
    EXPECT_FALSE(mb::media::Report(options, result, "b", 2, 10));
    options.cancelled = [] { return false; };
    EXPECT_FALSE(mb::media::Report(options, result, "c", 3, 10));  // stays cancelled
    // Three entries show that progress is passed on even by the two calls that return false.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].folders, 7u);
    EXPECT_EQ(seen[1].path, "b");
    EXPECT_EQ(seen[1].done, 2u);
    EXPECT_EQ(seen[1].total, 10u);
}

// The member order matters: env takes its value from tmp, so tmp must be built first. input is
// also built before env, which places the archive beside tmp and not inside the directory where
// import folders are counted.
class ExpandZip : public ::testing::Test {
   protected:
    mbtest::TempDir tmp;
    mbtest::TempDir input;
    TempDirOverride env{tmp.path().string()};

    // Each call overwrites the same game.zip, so one test can expand several archives in turn.
    std::shared_ptr<const mb::ImportMedia> Expand(const std::vector<uint8_t>& zip,
                                                  mb::DiscoveryResult& result,
                                                  const mb::DiscoveryOptions& options = {}) {
        mbtest::WriteFile(input / "game.zip", zip);
        return mb::ExpandGameZip(input / "game.zip", options, result);
    }
};

TEST_F(ExpandZip, WritesEveryFile) {
    auto big = mbtest::Pattern(3000000, 5, 30);
    mbtest::ZipItem exe;
    exe.name = "MIREBROOK/MB.EXE";
    exe.data = big;
    // With method 8 BuildZip deflates the data; the other items here are stored.
    exe.method = 8;
    mb::DiscoveryResult result;
    auto media = Expand(mbtest::BuildZip({mbtest::File("MIREBROOK/", ""), exe,
                                          mbtest::File("MIREBROOK/DATA/GROUP01", "group"),
                                          mbtest::File("empty", "")}),
                        result);
    ASSERT_TRUE(media) << result.message;
    EXPECT_EQ(media->source, input / "game.zip");
    const fs::path& folder = *media->folder;
    EXPECT_EQ(mbtest::ReadFile(folder / "MIREBROOK/MB.EXE"), big);
    EXPECT_EQ(mbtest::ReadFile(folder / "MIREBROOK/DATA/GROUP01"), mbtest::Bytes("group"));
    // An entry without data must still produce a file.
    EXPECT_TRUE(fs::is_regular_file(folder / "empty"));
}

TEST_F(ExpandZip, RefusalsLeaveNothingBehind) {
    struct Case {
        std::vector<uint8_t> zip;
        std::string message;
    } cases[] = {
        {{}, "not a zip archive"},
        {mbtest::BuildZip({mbtest::File("readme.txt", "a"), mbtest::File("README.TXT", "b")}),
         "duplicate zip path"},
        {mbtest::BuildZip({mbtest::File("../escape", "a")}), "unsafe zip path"},
    };
    // The empty byte vector of the first case becomes a file of zero length.
    for (const Case& c : cases) {
        mb::DiscoveryResult result;
        EXPECT_FALSE(Expand(c.zip, result));
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(CountImports(tmp.path()), 0u);
    }
    // A file whose parent is a file of the same archive cannot be placed.
    mb::DiscoveryResult result;
    // The names a and a/b differ, so this is not the duplicate case above; the conflict has its
    // own message.
    EXPECT_FALSE(
        Expand(mbtest::BuildZip({mbtest::File("a", "x"), mbtest::File("a/b", "y")}), result));
    EXPECT_EQ(result.message, "Unsafe or conflicting ZIP path.");
    // Damaged data: the entry's name and the reason.
    auto bytes = mbtest::BuildZip({mbtest::File("a.txt", "stored text")});
    // The local header takes 30 bytes and the name a.txt 5, so index 35 is the first data byte.
    // Flipping one bit keeps all lengths right and leaves only the checksum to notice.
    bytes[35] ^= 1;
    EXPECT_FALSE(Expand(bytes, result));
    EXPECT_EQ(result.message, "a.txt: checksum mismatch");
    EXPECT_EQ(CountImports(tmp.path()), 0u);
}

// Folder records create no directories by themselves: a/ and a/b/ are accepted, yet nothing
// appears on disk.
TEST_F(ExpandZip, FoldersOnlyGiveAnEmptyFolder) {
    mb::DiscoveryResult result;
    auto media =
        Expand(mbtest::BuildZip({mbtest::File("a/", ""), mbtest::File("a/b/", "")}), result);
    ASSERT_TRUE(media) << result.message;
    EXPECT_TRUE(fs::is_empty(*media->folder));
}

TEST_F(ExpandZip, TooLargeIsRefusedUnread) {
    mbtest::WriteText(input / "big.zip", "");
    // This is 1 GiB plus one byte, the smallest size over the limit. Extending the file avoids
    // writing that much data.
    fs::resize_file(input / "big.zip", 1073741825);
    mb::DiscoveryResult result;
    EXPECT_FALSE(mb::ExpandGameZip(input / "big.zip", {}, result));
    EXPECT_EQ(result.message, "Cannot read ZIP or archive exceeds 1 GiB.");
    EXPECT_FALSE(mb::ExpandGameZip(input / "none.zip", {}, result));
    EXPECT_EQ(result.message, "Cannot read ZIP or archive exceeds 1 GiB.");
}

// Works in two passes over the same archive, which needs the number of polls to be the same on
// each run. The large deflated and stored entries give both ways of reading something to
// interrupt.
TEST_F(ExpandZip, CancelAtEveryStage) {
    mbtest::ZipItem deflated;
    deflated.name = "big.bin";
    deflated.data = mbtest::Pattern(3500000, 8, 16);
    deflated.method = 8;
    mbtest::ZipItem stored;
    stored.name = "stored.bin";
    stored.data = mbtest::Pattern(3500000, 9);
    auto zip = mbtest::BuildZip({deflated, stored});
    // Count the cancel polls of a full run, then cancel at each of them in turn.
    int polls = 0;
    mb::DiscoveryOptions counting;
    counting.cancelled = [&] {
        ++polls;
        return false;
    };
    mb::DiscoveryResult full;
    ASSERT_TRUE(Expand(zip, full, counting));
    int total = polls;
    // Guards the loop below: with only a few polls it would hardly test cancelling in the middle
    // of the work.
    ASSERT_GT(total, 8);
    for (int stop = 1; stop <= total; ++stop) {
        int n = 0;
        mb::DiscoveryOptions options;
        // With stop at 3, polls 1 and 2 return false and poll 3 returns true. At stop equal to
        // total the very last poll cancels, and that too must fail the import.
        options.cancelled = [&] { return ++n >= stop; };
        mb::DiscoveryResult result;
        EXPECT_FALSE(Expand(zip, result, options)) << stop;
        EXPECT_TRUE(result.cancelled) << stop;
        // A cancel is reported by the flag alone; the message is kept for errors.
        EXPECT_TRUE(result.message.empty()) << stop << ": " << result.message;
        EXPECT_EQ(CountImports(tmp.path()), 0u);
    }
}

}  // namespace
