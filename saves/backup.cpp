/*
 * Makes, lists and checks backups of save slots. CreateSlotBackup reads the slot into memory,
 * writes the copies and their meta file to a partial folder, verifies them from disk, renames the
 * folder to its stamp and verifies again. ReadBackup turns a folder back into a SlotBackup, and
 * its `readable` flag is what VerifySlotBackup and BackupBelongsTo test before they use the other
 * fields.
 */
#include "saves/backup.h"

#include <sys/stat.h>

#include <algorithm>

#include "saves/digest.h"
#include "saves/folders.h"
#include "saves/platform_seam.h"
#include "saves/slot_files.h"
#include "saves/sys.h"
#include "saves/tokens.h"

namespace mb::save {
namespace fs = std::filesystem;

// The names are not checked here, so callers must pass plain ones: with std::filesystem, appending
// an absolute path replaces the root.
fs::path BackupFolderFor(const fs::path& root, std::string_view edition, std::string_view slot) {
    return root / fs::path(std::string(edition)) / fs::path(std::string(slot));
}

std::optional<SlotBackup> CreateSlotBackup(const fs::path& backups_folder,
                                           const fs::path& slot_folder, std::string_view edition,
                                           std::string_view slot, std::string_view reason,
                                           std::string* error) {
    auto fail = [&](std::string message) -> std::optional<SlotBackup> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    if (!PlainToken(edition) || !PlainToken(slot) || !PlainToken(reason))
        return fail("the backup has no valid name");
    std::string read_error;
    auto files = ReadSlotFiles(slot_folder, &read_error);
    if (!files) return fail(read_error);
    if (files->empty()) return fail("the save slot is empty");
    std::uint64_t needed = 0;
    for (const auto& f : *files) needed += f.bytes.size();
    // Checked before EnsureFolder, so a backup refused for lack of space does not create the
    // folder.
    if (!HasRoomFor(backups_folder, needed))
        return fail("there is not enough free disk space for a backup");
    if (!EnsureFolder(backups_folder) || IsLink(backups_folder))
        return fail("could not create the backup folder");
    // The backup is written under a name that is not a stamp and gets its stamp name only once
    // it is complete and verified, so a backup interrupted half-way is never listed.
    auto claimed = ClaimFolderFreeAs(backups_folder, kPartialBackupPrefix, "");
    if (!claimed) return fail("could not create a new backup folder");

    SlotBackup made;
    made.folder = claimed->path;
    made.timestamp = claimed->stamp;
    made.edition = std::string(edition);
    made.slot = std::string(slot);
    made.reason = std::string(reason);
    made.original_path = PathText(slot_folder);
    // The digests come from the bytes in memory, not from the copies, so the later verification
    // compares the disk with what was read from the slot.
    for (const auto& f : *files) made.files.push_back({f.name, f.bytes.size(), DigestHex(f.bytes)});
    std::vector<std::string> owned = NamesOf(*files);
    // `owned` names what this function puts in the folder and goes to RemoveOwnFolder on each
    // later failure; another file written here must be added to it.
    owned.push_back(kBackupMetaFile);

    bool written = CopyChecked(*files, made.folder) &&
                   WriteText(made.folder / kBackupMetaFile, MetaText(made)) &&
                   SyncFolder(made.folder);
    if (!written) {
        RemoveOwnFolder(made.folder, backups_folder, owned);
        return fail("could not write the backup");
    }
    SlotBackup staged = ReadBackup(made.folder);
    // VerifySlotBackup returns a message on failure, so a result that holds a value means the copy
    // is bad.
    if (!staged.readable || VerifySlotBackup(staged)) {
        RemoveOwnFolder(made.folder, backups_folder, owned);
        return fail("the backup did not read back identically");
    }
    // Both names are resolved in the same open folder, and the rename refuses to replace: if the
    // stamp name is already taken, that backup stays and this one is removed.
    sys::Fd parent = sys::OpenFolder(backups_folder);
    if (!parent.ok() || !sys::RenameNoReplaceAt(parent.get(), kPartialBackupPrefix + made.timestamp,
                                                parent.get(), made.timestamp)) {
        RemoveOwnFolder(made.folder, backups_folder, owned);
        return fail("could not write the backup");
    }
    // The new name is recorded in the parent folder, which SyncFolder on the backup's own folder
    // did not cover.
    sys::Fsync(parent.get());
    // After the rename made.folder points to a name that is gone, so the second check and its
    // cleanup use the final path.
    fs::path final_folder = sys::AbsolutePath(backups_folder) / made.timestamp;
    SlotBackup back = ReadBackup(final_folder);
    if (!back.readable || VerifySlotBackup(back)) {
        RemoveOwnFolder(final_folder, backups_folder, owned);
        return fail("the backup did not read back identically");
    }
    return back;
}

SlotBackup ReadBackup(const fs::path& folder) {
    SlotBackup b;
    b.folder = folder;
    Bytes bytes;
    // On failure the result still carries its folder, with `readable` left false.
    if (!ReadFileBytes(folder / kBackupMetaFile, bytes, kMaxMetaBytes)) return b;
    ParseMeta(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), b);
    return b;
}

std::optional<std::string> VerifySlotBackup(const SlotBackup& backup) {
    if (!backup.readable) return std::string("the backup's information file is missing or damaged");
    for (const auto& f : backup.files) {
        Bytes bytes;
        if (!ReadFileBytes(backup.folder / f.name, bytes, kMaxSlotFileBytes))
            return "a backup file is missing: " + f.name;
        // The size is compared first, so a file of the wrong length is reported without computing
        // its digest.
        if (bytes.size() != f.size || DigestHex(bytes) != f.sha256)
            return "a backup file changed: " + f.name;
    }
    return std::nullopt;
}

std::vector<SlotBackup> ListSlotBackups(const fs::path& folder) {
    std::vector<SlotBackup> out;
    if (IsLink(folder)) return out;
    sys::Fd dir = sys::OpenFolder(folder);
    if (!dir.ok()) return out;
    std::vector<std::string> names;
    sys::ListFolder(dir.get(), names);  // a failed listing keeps what it found
    std::vector<std::string> stamps;
    for (const auto& name : names) {
        struct stat st {};
        // Plain files and folders not named by a stamp are skipped, which leaves out backups still
        // being written.
        if (!sys::StatAt(dir.get(), name, &st) || !S_ISDIR(st.st_mode) || !IsStamp(name)) continue;
        stamps.push_back(name);
    }
    std::sort(stamps.begin(), stamps.end(), std::greater<>());
    fs::path base = sys::AbsolutePath(folder);
    // Damaged backups stay in the list with `readable` false, so callers have to test it.
    for (const auto& name : stamps) out.push_back(ReadBackup(base / name));
    return out;
}

bool BackupBelongsTo(const SlotBackup& backup, std::string_view edition, std::string_view slot) {
    // An unread backup has empty names, which would match an empty edition and slot if `readable`
    // were not tested first.
    return backup.readable && backup.edition == edition && backup.slot == slot;
}

}  // namespace mb::save
