// Putting right what stopped save operations left behind, for every slot of an edition.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace mb::save {

// Runs RecoverSlot for the slots game00..game19 of an edition's save folder, with their
// per-slot backups folders under backups_root / edition_folder. Calls put_back with the slot's
// folder name for every slot folder that was put back. Meant for the program's start and for
// every load of the Save Editor page, before the slots are listed.
void RecoverEditionSlots(const std::filesystem::path& saves_root,
                         const std::filesystem::path& backups_root,
                         const std::string& edition_folder,
                         const std::function<void(const std::string&)>& put_back = {});

}  // namespace mb::save
