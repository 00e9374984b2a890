/*
 * Walks the twenty slots of one edition and hands each slot's save folder and backups folder to
 * RecoverSlot.
 */
#include "saves/recovery.h"

#include "saves/backup.h"
#include "saves/replace.h"
#include "saves/slots.h"

namespace mb::save {

void RecoverEditionSlots(const std::filesystem::path& saves_root,
                         const std::filesystem::path& backups_root,
                         const std::string& edition_folder,
                         const std::function<void(const std::string&)>& put_back) {
    std::filesystem::path root = SlotRoot(saves_root);
    for (int i = 0; i < 20; ++i) {
        std::string name = SlotFolderName(i);
        // RecoverSlot runs whether or not a callback was given; put_back is tested after it
        // because calling an empty std::function throws.
        if (RecoverSlot(FileNoCase(root, name),
                        BackupFolderFor(backups_root, edition_folder, name)) &&
            put_back)
            put_back(name);
    }
}

}  // namespace mb::save
