/*
 * Sets or removes the marker twice: in the settings held in memory, so that a later full save
 * agrees, and in a freshly loaded copy of the file that is saved back.
 */
#include "host/session/session_marker.h"

#include <system_error>

#include "host/platform/logger.h"
#include "host/session/session_state.h"

namespace mb::session {
namespace {
void apply(IniFile& ini, bool open) {
    if (open)
        ini.SetInt("session", "last_exit", -1);
    else
        ini.Remove("session", "last_exit");
}
}  // namespace

void MarkSessionOpen(bool open) {
    apply(g_settings, open);
    IniFile fresh;
    std::error_code ec;
    // A missing file is written from an empty IniFile.
    const bool exists = std::filesystem::exists(g_settings_path, ec);
    if (exists && !fresh.Load(g_settings_path)) return;  // unreadable: leave the file alone
    apply(fresh, open);
    std::string error;
    if (!fresh.Save(g_settings_path, &error)) Log().Write("warn", "settings: " + error);
}

}  // namespace mb::session
