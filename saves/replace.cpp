/*
 * Replaces save data by building a complete new copy beside the old one, checking it, and renaming
 * it into place. A restore reads a verified backup into memory and goes through the same slot
 * replacement as other callers, so the current save is backed up first. Staging and set-aside
 * folders live in the slot's backups folder and share one stamp, and the recovery functions rely
 * on that pairing to tell where a stopped replacement ended. The functions that write return an
 * error text on failure and nullopt on success.
 */
#include "saves/replace.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "saves/digest.h"
#include "saves/folders.h"
#include "saves/game_info.h"
#include "saves/sys.h"
#include "saves/tokens.h"

namespace mb::save {
namespace fs = std::filesystem;

namespace {

// The limit is one byte above the expected size: a file with one extra byte is read and fails the
// comparison, and a longer one is refused by the read itself.
bool SameBytesAt(int dir, const std::string& name, const Bytes& bytes) {
    Bytes back;
    return ReadFileBytesAt(dir, name, back, bytes.size() + 1) && back == bytes;
}

// Removes a staging or set-aside folder by the names of the regular files it holds.
void RemoveFilledFolder(const fs::path& folder, const fs::path& parent) {
    // The names come from the folder itself because recovery has no list of what the stopped
    // operation wrote. If the folder cannot be opened, the list stays empty.
    sys::Fd dir = sys::OpenFolder(folder);
    std::vector<std::string> names;
    if (dir.ok()) sys::ListFolder(dir.get(), names);
    RemoveOwnFolder(folder, parent, names);
}

}  // namespace

std::optional<std::string> WriteFileAtomically(const fs::path& path, const Bytes& bytes,
                                               const SaveValidator& validator) {
    // Checked before the disk is touched, so a refused save leaves the old file as it was. An
    // empty validator skips this check and the one after the rename.
    if (validator) {
        std::string why;
        if (!validator(bytes, &why))
            return "write refused: " + (why.empty() ? "invalid save" : why);
    }
    std::string leaf;
    sys::Fd dir = sys::OpenParent(path, &leaf);
    std::string tmp = leaf + ".tmp";
    if (dir.ok()) {
        struct stat st {};
        // WriteBytesAt creates its file exclusively, so a leftover under this name has to go
        // first. Anything other than a regular file is left alone and the write is given up.
        if (sys::StatAt(dir.get(), tmp, &st)) {
            if (!S_ISREG(st.st_mode)) return std::string("the temporary file's name is taken");
            sys::UnlinkAt(dir.get(), tmp);  // a copy left by an earlier interrupted write
        }
    }
    if (!dir.ok() || !WriteBytesAt(dir.get(), tmp, bytes)) {
        if (dir.ok()) sys::UnlinkAt(dir.get(), tmp);
        return std::string("could not write the temporary copy");
    }
    // The copy is compared while the old save is still in place; after the rename there would be
    // nothing to fall back on here.
    if (!SameBytesAt(dir.get(), tmp, bytes)) {
        sys::UnlinkAt(dir.get(), tmp);
        return std::string("the temporary copy did not reopen identically");
    }
    // Both names are in the same folder, so the rename stays within one file system and replaces
    // the old save in one step.
    if (!sys::RenameAt(dir.get(), tmp, dir.get(), leaf)) {
        // Kept before UnlinkAt, which may change errno, so that the message gives the reason for
        // the failed rename.
        int err = errno;
        sys::UnlinkAt(dir.get(), tmp);
        return "could not replace the save: " + std::string(std::strerror(err));
    }
    // Syncing the folder puts the rename itself on the disk; the file's contents were synced when
    // the copy was written. An error from here on means that the new file already stands under the
    // save's name.
    sys::Fsync(dir.get());
    Bytes back;
    if (!ReadFileBytesAt(dir.get(), leaf, back, bytes.size() + 1) || back != bytes)
        return std::string("the save did not read back identically");
    if (validator) {
        std::string why;
        if (!validator(back, &why)) return "the written save failed validation: " + why;
    }
    return std::nullopt;
}

// Works in a fixed order: check the input, back up the current slot, build the staging copy,
// rename it into place, read it back, and then remove the old contents. The old files are deleted
// last, so a failure before that leaves them in the slot, in the set-aside folder or under the
// staging name.
std::optional<std::string> ReplaceSlotFiles(const std::vector<SlotFile>& files,
                                            const fs::path& slot_folder,
                                            const fs::path& backups_folder,
                                            std::string_view edition, std::string_view slot,
                                            std::string_view reason) {
    if (files.size() > kMaxSlotFiles) return std::string("the save slot holds too many files");
    for (const auto& f : files)
        if (!PlainToken(f.name) || f.bytes.size() > kMaxSlotFileBytes)
            return "not a save file: " + f.name;

    const fs::path slot_path = sys::AbsolutePath(slot_folder);
    const fs::path backups = sys::AbsolutePath(backups_folder);
    std::vector<std::string> new_names = NamesOf(files);
    std::vector<std::string> old_names;
    struct stat st {};
    // lstat looks at the entry itself, so a link standing where the slot should be is refused
    // instead of followed.
    bool existed = ::lstat(slot_path.c_str(), &st) == 0;
    if (existed) {
        if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
            return std::string("the save slot is not a folder");
        std::string error;
        auto current = ReadSlotFiles(slot_path, &error);
        if (!current) return error;
        // Remembered now because the set-aside folder is later removed by the names of the files
        // it held.
        old_names = NamesOf(*current);
        // An existing but empty slot folder has nothing to keep, so it is replaced without a
        // backup.
        if (!current->empty()) {
            std::string why;
            if (!CreateSlotBackup(backups, slot_path, edition, slot, reason, &why))
                return "could not back up the current save first: " + why;
        }
    }
    const std::string prepare_failed = "could not prepare the new copy of the save";
    if (!EnsureFolder(backups)) return prepare_failed;
    auto staging = ClaimFolder(backups, kStagingPrefix);
    if (!staging) return prepare_failed;
    auto drop_staging = [&] { RemoveOwnFolder(staging->path, backups, new_names); };
    if (!CopyChecked(files, staging->path)) {
        drop_staging();
        return prepare_failed;
    }

    // With a stamp S the new copy is .restore-S and the old slot becomes .replaced-S.
    // RecoverInterruptedReplacement looks for such a pair, so both names must keep the same stamp.
    std::string staging_name = kStagingPrefix + staging->stamp;
    std::string aside_name = kSetAsidePrefix + staging->stamp;
    fs::path set_aside;
    sys::Fd backups_dir = sys::OpenFolder(backups);
    std::string slot_leaf;
    sys::Fd slot_parent;
    // For a new slot the parent folder may not exist yet, and it has to be there before OpenParent
    // can open it for the renames.
    if (!existed && !EnsureFolder(slot_path.parent_path())) {
        drop_staging();
        return std::string("could not create the save folder");
    }
    slot_parent = sys::OpenParent(slot_path, &slot_leaf);
    if (!backups_dir.ok() || !slot_parent.ok()) {
        drop_staging();
        return std::string(existed ? "the save slot is in use and could not be replaced"
                                   : "could not create the save folder");
    }
    // A rename between two folders changes an entry in both, so both are synced.
    auto sync_both = [&] {
        sys::Fsync(slot_parent.get());
        sys::Fsync(backups_dir.get());
    };

    if (existed) {
        // Swapping the two folders in one step leaves no moment without a slot folder.
        if (sys::ExchangeAt(backups_dir.get(), staging_name, slot_parent.get(), slot_leaf)) {
            // After the exchange the staging name holds the slot's old contents. Renaming it to
            // the set-aside name makes the name match what is inside.
            sync_both();
            if (sys::RenameNoReplaceAt(backups_dir.get(), staging_name, backups_dir.get(),
                                       aside_name)) {
                sys::Fsync(backups_dir.get());
                set_aside = backups / aside_name;
            } else {
                // The old files are still under the staging name, so the clean-up at the end has
                // to look for them there.
                set_aside = staging->path;
            }
        } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
            // The file system cannot swap: move the slot aside, then the new copy in. A stop
            // between the two renames is put right by RecoverInterruptedReplacement.
            if (!sys::RenameNoReplaceAt(slot_parent.get(), slot_leaf, backups_dir.get(),
                                        aside_name)) {
                // Nothing has been moved yet, so the old slot is still in place and the staging
                // copy can go.
                drop_staging();
                return std::string("the save slot is in use and could not be replaced");
            }
            sync_both();
            set_aside = backups / aside_name;
            if (!sys::RenameNoReplaceAt(backups_dir.get(), staging_name, slot_parent.get(),
                                        slot_leaf)) {
                // The old slot goes back first, and the staging copy is dropped after that has
                // worked. Recovery needs both folders, so removing staging earlier would leave the
                // set-aside folder without its partner.
                if (sys::RenameNoReplaceAt(backups_dir.get(), aside_name, slot_parent.get(),
                                           slot_leaf)) {
                    sync_both();
                    drop_staging();
                }
                // Otherwise both folders stay, so that the slot can still be recovered.
                return std::string("could not put the new copy of the save in place");
            }
            sync_both();
        } else {
            drop_staging();
            return std::string("the save slot is in use and could not be replaced");
        }
    } else {
        if (!sys::RenameNoReplaceAt(backups_dir.get(), staging_name, slot_parent.get(),
                                    slot_leaf)) {
            drop_staging();
            return std::string("could not put the new copy of the save in place");
        }
        sync_both();
    }

    // The slot is read back from its final place while the old contents still exist. On a mismatch
    // the function returns before the removal below, so an earlier save stays in its set-aside
    // folder.
    sys::Fd slot_dir = sys::OpenFolderAt(slot_parent.get(), slot_leaf);
    for (const auto& f : files) {
        Bytes back;
        if (!slot_dir.ok() || !ReadFileBytesAt(slot_dir.get(), f.name, back, kMaxSlotFileBytes) ||
            back != f.bytes)
            return std::string("the save did not read back identically");
    }
    // Empty when there was no slot folder before, in which case there is nothing to remove.
    if (!set_aside.empty()) RemoveOwnFolder(set_aside, backups, old_names);
    return std::nullopt;
}

std::optional<std::string> RestoreSlotBackup(const SlotBackup& backup, const fs::path& slot_folder,
                                             const fs::path& backups_folder,
                                             std::string_view edition, std::string_view slot,
                                             const SaveValidator& validator) {
    // The backup must match the edition and slot and lie directly in this slot's backups folder;
    // otherwise one slot's save could be restored over another's.
    if (!BackupBelongsTo(backup, edition, slot) ||
        !SamePath(sys::AbsolutePath(backup.folder).parent_path(), backups_folder))
        return std::string("the backup belongs to another save slot");
    if (auto problem = VerifySlotBackup(backup)) return problem;
    std::vector<SlotFile> files;
    std::uint64_t total = 0;
    for (const auto& f : backup.files) {
        SlotFile file{f.name, {}};
        // The files may change between VerifySlotBackup and this read, so the digest is taken
        // again from the very bytes that will be written.
        if (!ReadFileBytes(backup.folder / f.name, file.bytes, kMaxSlotFileBytes) ||
            DigestHex(file.bytes) != f.sha256)
            return std::string("the backup changed while it was read");
        if (LowerAscii(f.name) == kGameInfoFile && validator) {
            std::string why;
            if (!validator(file.bytes, &why)) return "the backup is not a valid save: " + why;
        }
        total += file.bytes.size();
        files.push_back(std::move(file));
    }
    // Room is needed for the backup of the current slot and for the staging copy together: a 3 MB
    // slot and a 2 MB backup ask for 5 MB, on top of the reserve HasRoomFor keeps.
    if (!HasRoomFor(backups_folder, SlotBytes(slot_folder) + total))
        return std::string("there is not enough free disk space to restore");
    return ReplaceSlotFiles(files, slot_folder, backups_folder, edition, slot, "restore");
}

bool RecoverInterruptedReplacement(const fs::path& slot_folder, const fs::path& backups_folder) {
    struct stat st {};
    fs::path slot_path = sys::AbsolutePath(slot_folder);
    // Any error other than ENOENT leaves it open whether the slot exists, so nothing is moved
    // then.
    if (::lstat(slot_path.c_str(), &st) == 0 || errno != ENOENT) return false;
    fs::path backups = sys::AbsolutePath(backups_folder);
    sys::Fd dir = sys::OpenFolder(backups);
    if (!dir.ok()) return false;
    std::vector<std::string> names;
    sys::ListFolder(dir.get(), names);
    std::vector<std::string> stamps;
    for (const auto& name : names) {
        std::string_view n = name;
        if (n.rfind(kSetAsidePrefix, 0) != 0) continue;
        std::string stamp(n.substr(std::strlen(kSetAsidePrefix)));
        struct stat a {
        }, b{};
        // A set-aside folder without its staging partner does not count: once the second rename
        // has succeeded, the staging name is gone and the slot was replaced.
        if (IsStamp(stamp) && sys::StatAt(dir.get(), name, &a) && S_ISDIR(a.st_mode) &&
            sys::StatAt(dir.get(), kStagingPrefix + stamp, &b) && S_ISDIR(b.st_mode))
            stamps.push_back(stamp);
    }
    if (stamps.empty()) return false;
    // With several pairs, the one whose stamp is greatest in text order is put back.
    std::string stamp = *std::max_element(stamps.begin(), stamps.end());
    if (!EnsureFolder(slot_path.parent_path())) return false;
    std::string leaf;
    sys::Fd parent = sys::OpenParent(slot_path, &leaf);
    if (!parent.ok() ||
        !sys::RenameNoReplaceAt(dir.get(), kSetAsidePrefix + stamp, parent.get(), leaf))
        return false;
    // The put-back is synced before the staging folder is deleted, so a stop in between cannot
    // lose the pair while the slot is still missing on disk.
    sys::Fsync(parent.get());
    sys::Fsync(dir.get());
    RemoveFilledFolder(backups / (kStagingPrefix + stamp), backups);
    return true;
}

}  // namespace mb::save

namespace mb::save {

bool RecoverSlot(const fs::path& slot_folder, const fs::path& backups_folder) {
    // Comes first so that a slot folder put back here is also searched for a leftover temporary
    // file below.
    bool put_back = RecoverInterruptedReplacement(slot_folder, backups_folder);
    sys::Fd slot = sys::OpenFolder(slot_folder);
    std::vector<std::string> names;
    if (slot.ok() && sys::ListFolder(slot.get(), names)) {
        for (const auto& name : names) {
            // This is the name WriteFileAtomically gives its temporary copy of the game info file,
            // compared without regard to case.
            if (LowerAscii(name) != std::string(kGameInfoFile) + ".tmp") continue;
            struct stat st {};
            if (sys::StatAt(slot.get(), name, &st) && S_ISREG(st.st_mode)) {
                sys::UnlinkAt(slot.get(), name);
                sys::Fsync(slot.get());
            }
        }
    }
    fs::path backups = sys::AbsolutePath(backups_folder);
    sys::Fd dir = sys::OpenFolder(backups);
    names.clear();
    if (dir.ok() && sys::ListFolder(dir.get(), names)) {
        for (const auto& name : names) {
            std::string_view n = name;
            // Both the prefix and a valid stamp after it are required, so another folder that
            // merely starts the same way is kept.
            if (n.rfind(kPartialBackupPrefix, 0) != 0 ||
                !IsStamp(n.substr(std::strlen(kPartialBackupPrefix))))
                continue;
            struct stat st {};
            if (sys::StatAt(dir.get(), name, &st) && S_ISDIR(st.st_mode))
                RemoveFilledFolder(backups / name, backups);
        }
    }
    return put_back;
}

}  // namespace mb::save
