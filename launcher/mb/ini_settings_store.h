// The launcher's settings store over mirebrook.ini: "section.key" texts on the INI document,
// every change in memory until Save.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/platform/ini_file.h"
#include "launcher/qrv/settings_store.h"

namespace mb {

class IniSettingsStore : public qrv::SettingsStore {
   public:
    explicit IniSettingsStore(std::filesystem::path path);

    static void SplitKey(std::string_view key, std::string& section, std::string& name);

    std::string Get(std::string_view key, std::string_view fallback) const override;
    void Set(std::string_view key, std::string value) override;
    bool Save() override;
    void ResetToDefaults() override;

    const std::filesystem::path& path() const { return path_; }
    // The file exists but could not be read at start: it is kept, and saves refuse to
    // overwrite it.
    bool unreadable() const { return unreadable_; }
    const IniFile& file() const { return file_; }

   private:
    std::filesystem::path path_;
    IniFile file_;
    std::vector<std::string> notes_;
    bool unreadable_ = false;
};

}  // namespace mb
