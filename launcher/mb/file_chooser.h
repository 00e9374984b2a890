// Which way the launcher asks for a game file or folder: the desktop's chooser programs or the
// built-in browser, and the filter pattern handed to the desktop chooser.
#pragma once

#include <string>
#include <string_view>

namespace mb {

std::string GameFilePatterns();
std::string_view FileChooserPreference();
bool UseBuiltInFileChooser(bool force_native, bool in_gamescope, bool native_available,
                           std::string_view preference);
bool InGamescope();
// True when a folder of PATH holds an executable "zenity" or "kdialog". Empty elements of
// PATH are skipped: they never make the current folder a place to run programs from.
bool NativePickerAvailable();
bool NativePickerAvailableIn(const std::string& path_variable);

}  // namespace mb
