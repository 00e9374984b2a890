// The session's composed text files: translated game files made in memory at start-up and served
// to the guest's DOS file calls in place of the files on disk.
#pragma once
#include <filesystem>

namespace mb::session {

// Composes the files of the session's text language and installs them as the runtime's
// composed files; false (and nothing installed) when the composition fails.
bool ComposeTextFiles(const std::filesystem::path& game_folder);

}  // namespace mb::session
