// Program-wide state of the session host: what start-up settles and what the callbacks, the
// crash guard and the game thread read later.
#pragma once
#include <atomic>
#include <filesystem>
#include <string>

#include "host/platform/ini_file.h"
#include "host/platform/path_mapping.h"
#include "runtime/run.h"

namespace mb::session {

constexpr const char* kVersion = "0.1.0";
constexpr const char* kTitle = "Mirebrook Ravudiduze";

extern IniFile g_settings;
extern std::filesystem::path g_settings_path;
// UTF-8 text of the settings path, prepared when the path is set so that the crash handler
// never converts or allocates.
extern char g_settings_path_text[1024];
extern SaveRoots g_save_roots;
extern std::string g_game_dir, g_edition, g_original_build, g_layout_summary;
extern std::string g_edition_language, g_text_language;
extern Dos32Config g_config;
extern std::atomic<int> g_game_exit;

void SetSettingsPath(const std::filesystem::path& path);

// "built " and the compiler's build date and time.
std::string BuildStamp();

}  // namespace mb::session
