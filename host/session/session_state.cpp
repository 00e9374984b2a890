/*
 * Defines the session's shared values with their defaults; SetSettingsPath keeps the path and its
 * fixed-size text in step.
 */
#include "host/session/session_state.h"

#include <cstring>

namespace mb::session {

IniFile g_settings;
std::filesystem::path g_settings_path;
char g_settings_path_text[1024];
SaveRoots g_save_roots;
std::string g_game_dir, g_edition, g_original_build, g_layout_summary;
std::string g_edition_language = "en", g_text_language = "en";
Dos32Config g_config;
std::atomic<int> g_game_exit{-1};

void SetSettingsPath(const std::filesystem::path& path) {
    g_settings_path = path;
    const std::string text = path.u8string().empty() ? std::string() : std::string(path.string());
    std::strncpy(g_settings_path_text, text.c_str(), sizeof g_settings_path_text - 1);
    // strncpy adds no terminator when the text fills the 1023 bytes allowed, so it is set here;
    // longer paths are cut.
    g_settings_path_text[sizeof g_settings_path_text - 1] = 0;
}

std::string BuildStamp() { return std::string("built ") + __DATE__ + " " + __TIME__; }

}  // namespace mb::session
