// The game's CONFIG rewritten for the music volume, the sound-effects volume and the mouse
// sensitivity, every other line kept; written through a temporary file and a rename.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace mb {

struct GameOptions {
    int32_t music_vol = -1;  // 0..9 (above 9 written as 9); negative: leave as it is
    int32_t sfx_vol = -1;
    int32_t mouse_sen = -1;
};

std::string RewriteConfig(const std::string& text, const GameOptions& options);

// Writes `config` so that it holds the options, starting from `source` when `config` does not
// exist yet. True when `config` holds them afterwards (written now, or already so).
bool UpdateGameConfigFile(const std::filesystem::path& config, const std::filesystem::path& source,
                          const GameOptions& options, std::string* error = nullptr);

// Rewrites the CONFIG inside a game folder in place.
bool UpdateGameConfig(const std::filesystem::path& folder, const GameOptions& options,
                      std::string* error = nullptr);

}  // namespace mb
