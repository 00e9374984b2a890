/*
 * Checks slot backups against real folders in a temporary directory: making one, reading its
 * record back, verifying its files and listing a folder of backups. A backup is a folder named by
 * its timestamp that holds the slot's files and a text record, backup.meta. Tests of creation go
 * through CreateSlotBackup, while tests of the record write backup.meta by hand so that a single
 * line can be varied or spoiled. One test swaps in its own answer for free disk space and has to
 * take it out again before it ends.
 */
#include "saves/backup.h"

#include <gtest/gtest.h>

#include "saves/digest.h"
#include "saves/fixtures.h"
#include "saves/slot_files.h"
#include "saves/sys.h"

namespace mb::save {
namespace {

using testing::MakeSlot;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempDir;
using testing::WriteFile;
using testing::WriteSlot;
namespace fs = std::filesystem;

// The newline that ends a line is dropped and adds no empty line after it, so "a\nb\n" gives two
// entries. The record tests rely on that when they count lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        out.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

std::string Text(const fs::path& p) {
    Bytes b = ReadFile(p);
    return std::string(b.begin(), b.end());
}

TEST(CreateSlotBackup, CopiesTheSlotWithItsRecord) {
    TempDir dir;
    auto slot = MakeSlot();
    // Three files rather than four, which fixes the counts below at three listed files, nine
    // record lines and four files in the folder.
    slot.pop_back();  // gameinfo.sav and two side files
    WriteSlot(dir / "slot", slot);
    std::string error;
    auto b = CreateSlotBackup(dir / "bk" / "gog-en" / "game00", dir / "slot", "gog-en", "game00",
                              "edit", &error);
    ASSERT_TRUE(b) << error;
    EXPECT_TRUE(b->readable);
    EXPECT_EQ(b->folder.parent_path(), dir / "bk" / "gog-en" / "game00");
    // The folder name is the timestamp itself, which is what lets a listing recognise and order
    // backups by name.
    EXPECT_EQ(b->folder.filename().string(), b->timestamp);
    EXPECT_EQ(b->reason, "edit");
    EXPECT_EQ(b->original_path, (dir / "slot").string());
    ASSERT_EQ(b->files.size(), 3u);
    // The record lists files in the order of the slot fixture, where gameinfo.dat is at 0 and
    // gameinfo.sav at 1.
    EXPECT_EQ(b->files[1].name, "gameinfo.sav");
    EXPECT_EQ(b->files[1].sha256, DigestHex(slot[1].bytes));
    auto lines = Lines(Text(b->folder / "backup.meta"));
    // Six lines come before the files (header, timestamp, edition, slot, reason, original path),
    // then one for each of the three files, so lines[6] is the first file.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "mirebrook-slot-backup=1");
    EXPECT_EQ(lines[1], "timestamp=" + b->timestamp);
    EXPECT_EQ(lines[6], "file=gameinfo.dat\t" + std::to_string(slot[0].bytes.size()) + "\t" +
                            DigestHex(slot[0].bytes));
    auto copy = Snapshot(b->folder);
    ASSERT_EQ(copy.size(), 4u);  // the three files and backup.meta
    // backup.meta takes index 0 of the snapshot, which moves the slot's files up by one.
    EXPECT_EQ(copy[1], slot[0]);
    // The verifier answers a problem text or nothing, so a false value means that the backup is
    // intact.
    EXPECT_FALSE(VerifySlotBackup(*b));
}

TEST(CreateSlotBackup, RefusalsCreateNoFolder) {
    TempDir dir;
    fs::create_directory(dir / "empty");
    WriteSlot(dir / "slot", MakeSlot());
    // The subfolder makes this slot unfit for a backup. The three cases with a bad name use the
    // same slot and still expect the name error, so names must be checked before the contents are.
    fs::create_directory(dir / "slot" / "sub");
    struct Case {
        fs::path slot;
        std::string edition, slot_name, reason, error;
    };
    const Case cases[] = {
        {dir / "empty", "gog-en", "game00", "edit", "the save slot is empty"},
        {dir / "slot", "gog-en", "game00", "edit",
         "the save slot holds something that is not a save file: sub"},
        {dir / "slot", "gog/en", "game00", "edit", "the backup has no valid name"},
        {dir / "slot", "gog-en", "game00", "an edit", "the backup has no valid name"},
        {dir / "slot", "gog-en", "", "edit", "the backup has no valid name"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(
            CreateSlotBackup(dir / "bk", c.slot, c.edition, c.slot_name, c.reason, &error));
        EXPECT_EQ(error, c.error);
    }
    // The parent folder may have been made, but a refusal must not leave anything inside it.
    EXPECT_TRUE(!fs::exists(dir / "bk") || fs::is_empty(dir / "bk"));
}

TEST(CreateSlotBackup, NeedsSixteenMegabytesToSpare) {
    TempDir dir;
    auto slot = MakeSlot();
    WriteSlot(dir / "slot", slot);
    std::uint64_t total = 0;
    for (const auto& f : slot) total += f.bytes.size();
    // One byte short of the slot's size plus the reserve. The limit is inclusive: the same call
    // has to succeed once that byte is added.
    std::uint64_t available = total + kReserveBytes - 1;
    // The hook captures by reference, so raising the variable further down changes its answer
    // without setting it again.
    sys::SetSpaceHook([&](const fs::path&) { return std::optional<std::uint64_t>(available); });
    std::string error;
    EXPECT_FALSE(CreateSlotBackup(dir / "bk", dir / "slot", "e", "s", "edit", &error));
    EXPECT_EQ(error, "there is not enough free disk space for a backup");
    available += 1;
    EXPECT_TRUE(CreateSlotBackup(dir / "bk", dir / "slot", "e", "s", "edit", &error)) << error;
    // The hook refers to a local variable and must not outlive this test.
    sys::SetSpaceHook(nullptr);
}

TEST(CreateSlotBackup, OriginalPathCannotAddLines) {
    TempDir dir;
    // Written raw, this name would end the original_path line early and continue with what looks
    // like a file entry. The tabs and the backslash check that whatever marks such characters in
    // the record is undone on reading.
    fs::path slot = dir / "odd\nfile=gameinfo.sav\t1\tbad\\name";
    WriteSlot(slot, MakeSlot());
    std::string error;
    auto b = CreateSlotBackup(dir / "bk", slot, "e", "s", "edit", &error);
    ASSERT_TRUE(b) << error;
    EXPECT_EQ(b->original_path, slot.string());
    EXPECT_EQ(b->files.size(), 4u);
    // Six leading lines and four files; an unescaped newline would make eleven.
    EXPECT_EQ(Lines(Text(b->folder / "backup.meta")).size(), 10u);
}

// A well-formed record of one file, to be spoiled line by line.
struct MetaFixture {
    TempDir dir;
    // The digest only has to have the right form. No gameinfo.sav is written next to the record,
    // so these tests also show that reading does not compare the listed files with the disk.
    std::string digest = std::string(64, 'a');
    // Built from dir, which therefore has to be declared before it.
    fs::path folder = dir / "20261221-101010-123";
    std::string Good() const {
        return "mirebrook-slot-backup=1\ntimestamp=20261221-101010-123\nedition=gog-en\n"
               "slot=game00\nreason=edit\noriginal_path=/x\nfile=gameinfo.sav\t12\t" +
               digest + "\n";
    }
    // Overwrites the record on each call, so one fixture can serve a whole list of texts.
    SlotBackup Read(const std::string& text) {
        fs::create_directories(folder);
        WriteFile(folder / "backup.meta", text);
        return ReadBackup(folder);
    }
};

TEST(ReadBackup, AcceptsWhatTheFormatAllows) {
    MetaFixture f;
    std::string crlf;
    for (char c : f.Good()) {
        if (c == '\n') crlf += "\r";
        crlf += c;
    }
    const std::string good = f.Good();
    // Moves the header to the end and leaves off its newline, so this variant covers both the
    // order of lines and an unterminated last line.
    const std::string header_last =
        good.substr(std::string("mirebrook-slot-backup=1\n").size()) + "mirebrook-slot-backup=1";
    const std::string variants[] = {good,
                                    crlf,
                                    "\n\n" + good + "\n",
                                    good + "colour=blue\n",
                                    header_last,
                                    good + "no equals sign here\n",
                                    "reason=old\n" + good};
    for (const auto& text : variants) {
        SlotBackup b = f.Read(text);
        EXPECT_TRUE(b.readable) << text;
        ASSERT_EQ(b.files.size(), 1u) << text;
        EXPECT_EQ(b.files[0].size, 12u);
        // The variant that starts with reason=old shows that the last of two equal keys wins.
        EXPECT_EQ(b.reason, "edit");
    }
    SlotBackup upper = f.Read(good + "file=GameInfo.SAV\t1\t" + f.digest + "\n");
    EXPECT_TRUE(upper.readable);
    // The required gameinfo.sav is found whatever its case. This record also has no original_path,
    // which may be left out.
    SlotBackup only_upper = f.Read(
        "mirebrook-slot-backup=1\ntimestamp=20261221-101010-123\nedition=e\nslot=s\nreason=r\n"
        "file=GameInfo.SAV\t1\t" +
        f.digest + "\n");
    EXPECT_TRUE(only_upper.readable);
    // Text after a second tab-separated value and digest is ignored, and the entry still counts.
    SlotBackup extra_tab = f.Read(good + "file=x\t1\t" + f.digest + "\tmore\n");
    EXPECT_TRUE(extra_tab.readable);
    EXPECT_EQ(extra_tab.files.size(), 2u);
}

TEST(ReadBackup, RefusesDamage) {
    MetaFixture f;
    const std::string good = f.Good();
    // Changes the first match only. If the text is not found, std::string::replace throws, so a
    // mistyped case cannot pass by testing the good record.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // Each case departs from the accepted record in one detail. In the last one a bad file line
    // stands before a good one, so a later valid entry must not make up for it.
    const std::pair<const char*, std::string> cases[] = {
        {"header version 2", replace("backup=1", "backup=2")},
        {"no header", replace("mirebrook-slot-backup=1\n", "")},
        {"no gameinfo.sav", replace("file=gameinfo.sav", "file=level01.sav")},
        {"upper-case digest", replace(f.digest, std::string(64, 'A'))},
        {"short digest", replace(f.digest, std::string(63, 'a'))},
        {"16-digit size", replace("\t12\t", "\t1234567890123456\t")},
        {"signed size", replace("\t12\t", "\t+12\t")},
        {"no milliseconds", replace("timestamp=20261221-101010-123", "timestamp=20261221-101010")},
        {"reason with space", replace("reason=edit", "reason=an edit")},
        {"edition with slash", replace("edition=gog-en", "edition=a/b")},
        {"file name with slash", good + "file=a/b\t1\t" + f.digest + "\n"},
        {"malformed before good", replace("file=", "file=bad name\t1\t" + f.digest + "\nfile=")},
    };
    for (const auto& [what, text] : cases) {
        SlotBackup b = f.Read(text);
        EXPECT_FALSE(b.readable) << what;
        // A refused record must not hand out the entries that were read before the damage.
        EXPECT_TRUE(b.files.empty()) << what;
    }
    // Pads with blank lines, which the format allows, so that size alone decides: 65537 bytes are
    // refused and 65536 are accepted.
    std::string big = good + std::string(65536 - good.size() + 1, '\n');
    EXPECT_FALSE(f.Read(big).readable);
    std::string exact = good + std::string(65536 - good.size(), '\n');
    EXPECT_TRUE(f.Read(exact).readable);
    fs::remove(f.folder / "backup.meta");
    SlotBackup missing = ReadBackup(f.folder);
    EXPECT_FALSE(missing.readable);
    // The folder is filled in even without a record, so that a listing can still name the damaged
    // backup.
    EXPECT_EQ(missing.folder, f.folder);
}

TEST(VerifySlotBackup, FindsChangedAndMissingFiles) {
    TempDir dir;
    WriteSlot(dir / "slot", MakeSlot());
    auto b = CreateSlotBackup(dir / "bk", dir / "slot", "e", "s", "edit", nullptr);
    ASSERT_TRUE(b);
    // A file that the record does not mention is no reason to fail the backup.
    WriteFile(b->folder / "unlisted", "x");
    EXPECT_FALSE(VerifySlotBackup(*b));
    Bytes level = ReadFile(b->folder / "level01.sav");
    // One byte less changes both the size and the digest.
    level.pop_back();
    WriteFile(b->folder / "level01.sav", level);
    EXPECT_EQ(VerifySlotBackup(*b), "a backup file changed: level01.sav");
    fs::remove(b->folder / "level01.sav");
    EXPECT_EQ(VerifySlotBackup(*b), "a backup file is missing: level01.sav");
    SlotBackup unreadable;
    EXPECT_EQ(VerifySlotBackup(unreadable), "the backup's information file is missing or damaged");
}

TEST(ListSlotBackups, NewestFirstAndOnlyStamps) {
    TempDir dir;
    WriteSlot(dir / "slot", MakeSlot());
    fs::path bk = dir / "bk";
    auto a = CreateSlotBackup(bk, dir / "slot", "e", "s", "edit", nullptr);
    // Made right after the first one, so the two may fall close together in time; their folder
    // names must still differ and sort in the order of creation.
    auto b = CreateSlotBackup(bk, dir / "slot", "e", "s", "restore", nullptr);
    ASSERT_TRUE(a && b);
    fs::create_directory(bk / (".restore-" + a->timestamp));
    fs::create_directory(bk / "not-a-stamp");
    // A valid stamp is not enough: the entry also has to be a folder.
    WriteFile(bk / "20261221-101010-123", "a loose file");
    fs::create_directory(bk / "20000101-000000-000");  // damaged: no backup.meta
    auto list = ListSlotBackups(bk);
    // The two good backups and the damaged one from the year 2000, which stays in the list as not
    // readable.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].folder.filename(), b->folder.filename());
    EXPECT_EQ(list[1].folder.filename(), a->folder.filename());
    EXPECT_FALSE(list[2].readable);
    EXPECT_TRUE(ListSlotBackups(dir / "none").empty());
    // A backup folder reached through a link is treated like a missing one, although its target
    // holds backups.
    fs::create_directory_symlink(bk, dir / "linked");
    EXPECT_TRUE(ListSlotBackups(dir / "linked").empty());
}

TEST(SlotBackup, TimeTextAndBelonging) {
    SlotBackup b;
    // The milliseconds and the suffix after the underscore are not shown; both long forms give the
    // same text. A stamp cut off before the seconds gives an empty one.
    b.timestamp = "20261221-135700-042_3";
    EXPECT_EQ(b.when(), "2026-12-21 13:57:00");
    b.timestamp = "20261221-135700-042";
    EXPECT_EQ(b.when(), "2026-12-21 13:57:00");
    b.timestamp = "20261221-1357";
    EXPECT_EQ(b.when(), "");
    b.edition = "gog-en";
    b.slot = "game01";
    EXPECT_FALSE(BackupBelongsTo(b, "gog-en", "game01"));  // not readable
    b.readable = true;
    EXPECT_TRUE(BackupBelongsTo(b, "gog-en", "game01"));
    // The comparison respects case, so game01 and GAME01 are different slots.
    EXPECT_FALSE(BackupBelongsTo(b, "gog-en", "GAME01"));
    EXPECT_EQ(BackupFolderFor("/r", "gog-en", "game01"), fs::path("/r/gog-en/game01"));
}

}  // namespace
}  // namespace mb::save
