// The facts a bug report carries besides the player's description and the log: this program,
// the imported release, the computer and the settings in force, each a plain text ready for
// reading. A new record is made for every call; nothing is changed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/platform/ini_file.h"
#include "launcher/mb/game_library.h"
#include "launcher/qrv/settings_store.h"
#include "reports/incident_package.h"
#include "reports/system_facts.h"

namespace mb {

// The facts from the launcher's state: its settings store, its current installation check, the
// text language of the checked edition (the fallback of "gameplay.language"), the system
// summary gathered for the Bug Report page and the names of the controllers connected now.
ReportFacts CurrentReportFacts(const qrv::SettingsStore& settings, const games::InstallCheck& check,
                               std::string_view edition_language, const SystemSummary& summary,
                               const std::vector<std::string>& controllers);

// The same facts from the settings document and a prepared game folder, which is validated
// here against its install.ini; the checked release also gives the edition's text language.
// An empty folder stands for no game at all.
ReportFacts GatherReportFacts(const IniFile& settings, const std::filesystem::path& game_folder,
                              const SystemSummary& summary,
                              const std::vector<std::string>& controllers);

}  // namespace mb
