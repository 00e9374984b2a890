// The validation verdict of one installation: how far identification got, which release it is,
// where its files come from, what is missing or different, and one message for the player.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mb {

struct InstallCheck {
    bool ok = false;
    // 0 nothing identified, 1 executable of no release, 2 release not supported,
    // 3 supported release (ok only here).
    int32_t state = 0;
    std::filesystem::path executable;
    std::vector<std::string> different;
    std::string id;
    std::string label;
    std::string version;
    std::string prepared_version;
    bool official_patch_added = false;
    bool cd_from_image = false;
    bool hd_from_cd = false;
    std::vector<std::string> scripts_derived;
    std::string edition;
    std::string text_language;
    std::string voice_language;
    std::string exe;
    std::string run_as;
    std::string message;
    std::vector<std::string> missing;
    std::string exe_sha256;
    std::string code_sha256;

    // The names under which discovery reads the same verdict.
    bool valid() const { return ok; }
    int32_t reason() const { return state; }
    const std::vector<std::string>& wrong_files() const { return different; }
    const std::vector<std::string>& missing_files() const { return missing; }
    bool uses_patch() const { return official_patch_added; }
    const std::string& summary() const { return message; }
    const std::string& release_label() const { return label; }
};

}  // namespace mb
