/*
 * Keeps the launcher's settings in one in-memory INI document, read and migrated once at
 * construction. Reads and writes split a dotted key into section and name and touch only that
 * document; the disk changes when Save runs. A file that exists but could not be loaded sets a
 * flag for the whole run, and Save then refuses to write.
 */
#include "launcher/mb/ini_settings_store.h"

#include <system_error>

#include "host/platform/logger.h"
#include "host/platform/paths.h"
#include "host/platform/settings.h"

namespace mb {

IniSettingsStore::IniSettingsStore(std::filesystem::path path) : path_(std::move(path)) {
    std::error_code ec;
    // An error while probing counts as present, so a file that cannot even be examined is kept
    // too; a missing file is no fault and leaves the document empty.
    const bool exists = std::filesystem::exists(path_, ec) || ec;
    const bool loaded = file_.Load(path_);
    const bool regular = std::filesystem::is_regular_file(path_, ec);
    if (exists && (!loaded || !regular)) {
        // A file that is there but cannot be read may hold the player's settings: it stays
        // as it is and no save replaces it during this run.
        file_.Clear();
        unreadable_ = true;
        Log().Write("warn", "settings: cannot read " + PathToUtf8(path_) +
                                "; the file is kept and will not be overwritten");
    }
    true_word_ = "1";
    false_word_ = "0";
    notes_ = settings::Migrate(file_);
    for (const std::string& note : notes_) Log().Write("info", "settings: migrated " + note);
}

// Splits at the first dot: "session.last_exit" gives session and last_exit, "a.b.c" gives a and
// b.c. A key without a dot belongs to section launcher.
void IniSettingsStore::SplitKey(std::string_view key, std::string& section, std::string& name) {
    const size_t dot = key.find('.');
    if (dot == std::string_view::npos) {
        section = "launcher";
        name = std::string(key);
        return;
    }
    section = std::string(key.substr(0, dot));
    name = std::string(key.substr(dot + 1));
}

std::string IniSettingsStore::Get(std::string_view key, std::string_view fallback) const {
    std::string section, name;
    SplitKey(key, section, name);
    return file_.Get(section, name, std::string(fallback));
}

void IniSettingsStore::Set(std::string_view key, std::string value) {
    std::string section, name;
    SplitKey(key, section, name);
    file_.Set(section, name, value);
}

bool IniSettingsStore::Save() {
    if (unreadable_) {
        Log().Write("error", "settings: " + PathToUtf8(path_) +
                                 " could not be read at start; it is kept and not overwritten");
        return false;
    }
    std::string error;
    if (file_.Save(path_, &error)) return true;
    Log().Write("error", "settings: " + error);
    return false;
}

void IniSettingsStore::ResetToDefaults() {
    settings::ResetToDefaults(file_);
}

}  // namespace mb
