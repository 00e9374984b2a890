/*
 * Checks the small building blocks under the save code: name and stamp rules, bounded reads, slot
 * listings, free-space checks, and the creation and removal of files and folders. The file tests
 * use real files and links in a TempDir, and many try a limit together with the value just past
 * it. Links are refused rather than followed, except that SlotBytes counts a link's target and
 * SamePath resolves links. Free space is faked through a hook, which stays set until it is
 * cleared.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "saves/fixtures.h"
#include "saves/folders.h"
#include "saves/slot_files.h"
#include "saves/sys.h"
#include "saves/tokens.h"

namespace mb::save {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

TEST(Tokens, PlainNamesStampsDigitsAndDigests) {
    const std::string s64(64, 'a');
    struct Case {
        std::string text;
        bool plain;
    };
    // A plain name has 1 to 64 characters and may not start with a dot, which shuts out ".." as
    // well as hidden names such as ".restore-1".
    const Case plain[] = {
        {"a", true},           {s64, true},     {s64 + "a", false}, {"", false},
        {".restore-1", false}, {"a/b", false},  {"a b", false},     {"caf\xc3\xa9", false},
        {"game00.sav", true},  {"A-_.9", true}, {"..", false},      {"a\\b", false}};
    for (const auto& c : plain) EXPECT_EQ(PlainToken(c.text), c.plain) << c.text;

    const std::string base = "20261221-135700-042";
    // A stamp is 8, 6 and 3 digits joined by dashes, then optionally an underscore and one to four
    // digits. Only the shape is checked, so 99999999-999999-999 passes though it is no date.
    const Case stamps[] = {{base, true},
                           {base + "_1234", true},
                           {base + "_", false},
                           {base + "_12345", false},
                           {"20261221-135700-04", false},
                           {"20261221_135700-042", false},
                           {base + "x", false},
                           {"99999999-999999-999", true},
                           {base + "_1", true}};
    for (const auto& c : stamps) EXPECT_EQ(IsStamp(c.text), c.plain) << c.text;

    EXPECT_TRUE(Digits("0"));
    EXPECT_FALSE(Digits(""));
    EXPECT_FALSE(Digits("1a"));
    EXPECT_TRUE(IsHex64(std::string(64, 'f')));
    EXPECT_FALSE(IsHex64(std::string(64, 'F')));
    EXPECT_FALSE(IsHex64(std::string(63, '0')));
}

TEST(ReadFileBytes, LimitsLinksAndKinds) {
    TempDir dir;
    WriteFile(dir / "f", Bytes(100, 7));
    Bytes out;
    EXPECT_TRUE(ReadFileBytes(dir / "f", out, 100));
    EXPECT_EQ(out.size(), 100u);
    // The limit may equal the size, but a 100-byte file with a limit of 99 is refused, not cut
    // short.
    EXPECT_FALSE(ReadFileBytes(dir / "f", out, 99));
    fs::create_symlink(dir / "f", dir / "link");
    EXPECT_FALSE(ReadFileBytes(dir / "link", out, 1000));
    fs::create_directory(dir / "sub");
    EXPECT_FALSE(ReadFileBytes(dir / "sub", out, 1000));
    EXPECT_FALSE(ReadFileBytes(dir / "missing", out, 1000));
    // A link in a folder component is refused too.
    WriteFile(dir / "sub" / "g", Bytes(3, 1));
    fs::create_directory_symlink(dir / "sub", dir / "sublink");
    // Reading g by its real folder first shows that the refusal below comes from the link in the
    // path.
    EXPECT_TRUE(ReadFileBytes(dir / "sub" / "g", out, 10));
    EXPECT_FALSE(ReadFileBytes(dir / "sublink" / "g", out, 10));
    EXPECT_TRUE(IsLink(dir / "link"));
    EXPECT_FALSE(IsLink(dir / "f"));
    EXPECT_FALSE(IsLink(dir / "missing"));
}

TEST(ReadSlotFiles, RefusesWhatIsNotASaveFile) {
    struct Case {
        const char* what;
        void (*make)(const fs::path&);
        std::string error;
    };
    const std::string not_save = "the save slot holds something that is not a save file: ";
    const Case cases[] = {
        {"hidden", [](const fs::path& d) { WriteFile(d / ".x", "a"); }, not_save + ".x"},
        {"space", [](const fs::path& d) { WriteFile(d / "a b", "a"); }, not_save + "a b"},
        {"65 chars", [](const fs::path& d) { WriteFile(d / std::string(65, 'n'), "a"); },
         not_save + std::string(65, 'n')},
        {"subfolder", [](const fs::path& d) { fs::create_directory(d / "sub"); }, not_save + "sub"},
        {"link",
         [](const fs::path& d) {
             // The target is an ordinary file outside the slot, so the link itself is the one
             // thing wrong inside it.
             WriteFile(d.parent_path() / "outside.sav", "a");
             fs::create_symlink(d.parent_path() / "outside.sav", d / "level01.sav");
         },
         not_save + "level01.sav"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directory(dir / "slot");
        WriteFile(dir / "slot" / "gameinfo.sav", "x");
        c.make(dir / "slot");
        std::string error;
        EXPECT_FALSE(ReadSlotFiles(dir / "slot", &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    TempDir dir;
    std::string error;
    EXPECT_FALSE(ReadSlotFiles(dir / "none", &error));
    EXPECT_EQ(error, "the save slot is not a folder");
    fs::create_directory_symlink(dir.path(), dir / "linked");
    EXPECT_FALSE(ReadSlotFiles(dir / "linked", &error));
    EXPECT_EQ(error, "the save slot is not a folder");
}

TEST(ReadSlotFiles, CountSizeAndOrder) {
    TempDir dir;
    fs::create_directory(dir / "s");
    // 256 files are the most a slot may hold; "extra" below makes 257.
    for (int i = 0; i < 256; ++i) WriteFile(dir / "s" / ("f" + std::to_string(i)), "x");
    std::string error;
    auto files = ReadSlotFiles(dir / "s", &error);
    ASSERT_TRUE(files) << error;
    EXPECT_EQ(files->size(), 256u);
    WriteFile(dir / "s" / "extra", "x");
    EXPECT_FALSE(ReadSlotFiles(dir / "s", &error));
    // Comparing just the start leaves open which entry the message names.
    EXPECT_EQ(error.rfind("the save slot holds something that is not a save file: ", 0), 0u);

    TempDir big;
    fs::create_directory(big / "s");
    WriteFile(big / "s" / "b", Bytes(kMaxSlotFileBytes, 1));
    EXPECT_TRUE(ReadSlotFiles(big / "s", &error));
    WriteFile(big / "s" / "b", Bytes(kMaxSlotFileBytes + 1, 1));
    EXPECT_FALSE(ReadSlotFiles(big / "s", &error));
    EXPECT_EQ(error, "could not read b");

    TempDir order;
    fs::create_directory(order / "s");
    // Names sort by byte value, so B (0x42) comes before a (0x61). The file system must tell b
    // from B for this to make three files.
    for (const char* n : {"b", "a", "B"}) WriteFile(order / "s" / n, n);
    files = ReadSlotFiles(order / "s", &error);
    ASSERT_TRUE(files);
    EXPECT_EQ(NamesOf(*files), (std::vector<std::string>{"B", "a", "b"}));
    fs::create_directory(order / "empty");
    files = ReadSlotFiles(order / "empty", &error);
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->empty());
}

class SpaceHookTest : public ::testing::Test {
   protected:
    // The hook outlives the test body, so without this reset later tests would measure the faked
    // space.
    void TearDown() override { sys::SetSpaceHook(nullptr); }
};

TEST_F(SpaceHookTest, FreeSpaceRuleIsExact) {
    TempDir dir;
    fs::path asked;
    std::uint64_t available = 0;
    // The hook reads available by reference, so each assignment below changes its next answer.
    sys::SetSpaceHook([&](const fs::path& p) -> std::optional<std::uint64_t> {
        asked = p;
        return available;
    });
    const std::uint64_t needed = 5000;
    available = needed + kReserveBytes;
    EXPECT_TRUE(HasRoomFor(dir / "a" / "b" / "c", needed));
    EXPECT_EQ(asked, dir.path());  // the nearest existing parent is measured
    available = needed + kReserveBytes - 1;
    EXPECT_FALSE(HasRoomFor(dir / "a", needed));
    // In unsigned arithmetic 3 - 5 wraps to a huge number, so a rule written as a bare subtraction
    // would report room here.
    available = 3;
    EXPECT_FALSE(HasRoomFor(dir.path(), 5));
    // An unknown amount of free space counts as no room, even for zero bytes.
    sys::SetSpaceHook([](const fs::path&) { return std::optional<std::uint64_t>(); });
    EXPECT_FALSE(HasRoomFor(dir.path(), 0));
}

TEST(SlotBytes, CountsRegularFilesAndLinkTargets) {
    TempDir dir;
    WriteFile(dir / "a", Bytes(10, 0));
    WriteFile(dir / "b", Bytes(5, 0));
    fs::create_directory(dir / "sub");
    WriteFile(dir / "sub" / "c", Bytes(1000, 0));
    fs::create_symlink(dir / "sub" / "c", dir / "l");
    // 10 + 5 + 1000 = 1015: the link adds its target's size, while the contents of sub are left
    // out. Counting both would give 2015.
    EXPECT_EQ(SlotBytes(dir.path()), 1015u);
    EXPECT_EQ(SlotBytes(dir / "missing"), 0u);
}

TEST(ClaimFolder, SameInstantGetsSuffixes) {
    TempDir dir;
    auto now = std::chrono::system_clock::now();
    auto a = ClaimFolder(dir.path(), "", now);
    auto b = ClaimFolder(dir.path(), "", now);
    // Equal times collide, so the second folder got the suffix _1. The prefix makes a different
    // folder name that is still free, so this one keeps the bare stamp.
    auto c = ClaimFolder(dir.path(), ".restore-", now);
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(IsStamp(a->stamp));
    EXPECT_EQ(a->stamp.size(), 19u);
    EXPECT_EQ(b->stamp, a->stamp + "_1");
    EXPECT_EQ(c->stamp, a->stamp);
    EXPECT_EQ(c->path.filename().string(), ".restore-" + a->stamp);
    EXPECT_TRUE(fs::is_directory(b->path));
    // A dangling link takes a name as well.
    auto later = now + std::chrono::seconds(5);
    fs::create_symlink(dir / "nowhere", dir / BaseStamp(later));
    auto d = ClaimFolder(dir.path(), "", later);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->stamp, BaseStamp(later) + "_1");
    EXPECT_FALSE(ClaimFolder(dir / "missing", "", now));
}

TEST(ClaimFolder, StampFormat) {
    using namespace std::chrono;
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 2;
    tm.tm_hour = 3;
    tm.tm_min = 4;
    tm.tm_sec = 5;
    // With -1, mktime works out daylight saving for this local time itself. The 7 milliseconds
    // must come out padded as 007.
    tm.tm_isdst = -1;
    auto t = system_clock::from_time_t(std::mktime(&tm)) + milliseconds(7);
    EXPECT_EQ(BaseStamp(t), "20260102-030405-007");
}

TEST(RemoveOwnFolder, RemovesOnlyWhatWasWritten) {
    TempDir dir;
    fs::create_directory(dir / "b");
    WriteFile(dir / "b" / "one", "1");
    WriteFile(dir / "b" / "two", "2");
    WriteFile(dir / "b" / "user", "u");
    // Listed files go, but the folder itself goes only when nothing is left in it, so "user" keeps
    // it in place until the next call.
    RemoveOwnFolder(dir / "b", dir.path(), {"one", "two"});
    EXPECT_FALSE(fs::exists(dir / "b" / "one"));
    EXPECT_TRUE(fs::exists(dir / "b" / "user"));
    fs::remove(dir / "b" / "user");
    RemoveOwnFolder(dir / "b", dir.path(), {});
    EXPECT_FALSE(fs::exists(dir / "b"));
    // A folder that is not directly inside the given parent stays.
    fs::create_directories(dir / "x" / "y");
    WriteFile(dir / "x" / "y" / "one", "1");
    // y lies two levels below dir, so even a listed file in it must stay.
    RemoveOwnFolder(dir / "x" / "y", dir.path(), {"one"});
    EXPECT_TRUE(fs::exists(dir / "x" / "y" / "one"));
    // A link is never followed.
    fs::create_directory_symlink(dir / "x" / "y", dir / "ln");
    RemoveOwnFolder(dir / "ln", dir.path(), {"one"});
    EXPECT_TRUE(fs::exists(dir / "x" / "y" / "one"));
    EXPECT_TRUE(fs::is_symlink(dir / "ln"));
}

TEST(SamePath, CanonicalComparison) {
    TempDir dir;
    fs::create_directories(dir / "a" / "b");
    EXPECT_TRUE(SamePath(dir / "a", dir / "a" / "b" / ".."));
    fs::create_directory_symlink(dir / "a", dir / "l");
    EXPECT_TRUE(SamePath(dir / "a", dir / "l"));
    EXPECT_FALSE(SamePath(dir / "a", dir / "a" / "b"));
    EXPECT_TRUE(EnsureFolder(dir / "n" / "m"));
    EXPECT_TRUE(fs::is_directory(dir / "n" / "m"));
    EXPECT_FALSE(EnsureFolder(dir / "l" / "m"));  // not through a link
    WriteFile(dir / "file", "x");
    EXPECT_FALSE(EnsureFolder(dir / "file"));
}

TEST(WriteBytes, CreatesNewFilesOnly) {
    TempDir dir;
    EXPECT_TRUE(WriteBytes(dir / "a", Bytes{1, 2, 3}));
    EXPECT_EQ(ReadFile(dir / "a"), (Bytes{1, 2, 3}));
    EXPECT_FALSE(WriteBytes(dir / "a", Bytes{4}));  // never writes over an existing file
    EXPECT_EQ(ReadFile(dir / "a"), (Bytes{1, 2, 3}));
    // The link dangles, so writing through it would create "target"; the check below shows that
    // this did not happen.
    fs::create_symlink(dir / "target", dir / "ln");
    EXPECT_FALSE(WriteBytes(dir / "ln", Bytes{4}));
    EXPECT_FALSE(fs::exists(dir / "target"));
    // An empty file is copied too. The second call fails because x exists by then.
    EXPECT_TRUE(CopyChecked({{"x", Bytes{1}}, {"y", Bytes{}}}, dir.path()));
    EXPECT_FALSE(CopyChecked({{"x", Bytes{1}}}, dir.path()));
}

}  // namespace
}  // namespace mb::save
