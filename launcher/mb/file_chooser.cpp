/*
 * Builds the filter text for the desktop's file chooser and decides between that chooser and the
 * built-in browser. The decision itself is a pure function of four inputs. The other functions
 * gather facts for it from environment variables and the folders of PATH, so a caller can also
 * supply its own values.
 */
#include "launcher/mb/file_chooser.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace mb {

namespace {

constexpr const char* kGameExtensions[] = {".iso", ".bin", ".cue", ".zip", ".exe"};

}  // namespace

std::string GameFilePatterns() {
    std::string out;
    for (const char* ext : kGameExtensions) {
        // The three bits of j choose which letters are upper case, giving every case mix for
        // filters that are case-sensitive. For ".iso", j = 5 sets bits 0 and 2 and yields "*.IsO".
        // Each extension must have exactly three letters after the dot.
        for (int j = 0; j < 8; ++j) {
            std::string p = "*.";
            for (int k = 0; k < 3; ++k) {
                const char c = ext[1 + k];
                p += (j >> k) & 1 ? static_cast<char>(std::toupper(uint8_t(c))) : c;
            }
            if (!out.empty()) out += ";";
            out += p;
        }
    }
    return out;
}

// The returned views point at string literals, so they outlive the local text.
std::string_view FileChooserPreference() {
    const char* value = std::getenv("MIREBROOK_FILE_CHOOSER");
    std::string lower;
    for (const char* p = value ? value : ""; *p; ++p)
        lower += static_cast<char>(std::tolower(uint8_t(*p)));
    if (lower == "native") return "native";
    if (lower == "builtin") return "builtin";
    return "";
}

// The order decides conflicts: a "builtin" preference beats force_native, which beats the
// automatic choice.
bool UseBuiltInFileChooser(bool force_native, bool in_gamescope, bool native_available,
                           std::string_view preference) {
    if (preference == "builtin") return true;
    if (force_native) return false;
    if (preference == "native") return false;
    return in_gamescope || !native_available;
}

bool InGamescope() {
    const char* value = std::getenv("GAMESCOPE_WAYLAND_DISPLAY");
    return value && *value;
}

bool NativePickerAvailableIn(const std::string& path_variable) {
    size_t pos = 0;
    while (pos <= path_variable.size() && !path_variable.empty()) {
        size_t colon = path_variable.find(':', pos);
        if (colon == std::string::npos) colon = path_variable.size();
        const std::string folder = path_variable.substr(pos, colon - pos);
        pos = colon + 1;
        if (folder.empty()) continue;
        for (const char* program : {"zenity", "kdialog"})
            if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        if (colon == path_variable.size()) break;
    }
    return false;
}

bool NativePickerAvailable() {
    const char* value = std::getenv("PATH");
    return NativePickerAvailableIn(value ? value : "");
}

}  // namespace mb
