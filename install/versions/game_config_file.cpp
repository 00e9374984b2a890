/*
 * Replaces chosen numeric settings in a CONFIG text and swaps the new text into place.
 * UpdateGameConfig validates a game folder and hands its CONFIG to UpdateGameConfigFile as both
 * target and source. That function reads the bytes, has RewriteConfig build the new text purely in
 * memory, then writes a temporary neighbour and renames it over the target as the last step. Each
 * failure returns false, with a short text when the caller passed an error string.
 */
#include "install/versions/game_config_file.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "install/media/path_rules.h"

namespace mb {

namespace fs = std::filesystem;

namespace {

// `seen` records that the key turned up in the text; settings still unseen after the last line are
// appended.
struct Setting {
    const char* key;
    int value;
    bool seen = false;
};

bool Fail(std::string* error, const char* text) {
    if (error) *error = text;
    return false;
}

}  // namespace

std::string RewriteConfig(const std::string& text, const GameOptions& options) {
    std::vector<Setting> settings;
    auto add = [&](const char* key, int32_t value) {
        // A negative option never enters the list, so its existing line passes through untouched.
        // 12 is stored as 9, -1 is dropped.
        if (value >= 0) settings.push_back({key, value > 9 ? 9 : value});
    };
    add("music_vol", options.music_vol);
    add("sfx_vol", options.sfx_vol);
    add("mouse_sen", options.mouse_sen);
    // One CRLF anywhere selects CRLF for the whole output, so a file with mixed endings comes out
    // uniform.
    const std::string ending = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";

    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        std::string key;
        // Whitespace is dropped anywhere before the '=', so "Music_Vol = 5" yields "music_vol"
        // after lowering. A line without '=' keeps an empty key and matches nothing.
        if (eq != std::string::npos)
            for (char c : line.substr(0, eq))
                if (!std::isspace(static_cast<unsigned char>(c))) key += c;
        key = media::AsciiLower(key);
        for (Setting& s : settings)
            if (!key.empty() && key == s.key) {
                // The whole line is replaced, spacing and trailing text included. A key that
                // occurs twice is rewritten both times.
                line = std::string(s.key) + "=" + std::to_string(s.value);
                s.seen = true;
            }
        out += line + ending;
    }
    for (const Setting& s : settings)
        if (!s.seen) out += std::string(s.key) + "=" + std::to_string(s.value) + ending;
    return out;
}

bool UpdateGameConfigFile(const fs::path& config, const fs::path& source,
                          const GameOptions& options, std::string* error) {
    std::error_code ec;
    fs::path from = fs::is_regular_file(config, ec) ? config : source;
    if (!fs::is_regular_file(from, ec)) return Fail(error, "there is no CONFIG to start from");
    std::ifstream in(from, std::ios::binary);
    if (!in) return Fail(error, "CONFIG cannot be read");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Fail(error, "CONFIG cannot be read");
    in.close();
    std::string rewritten = RewriteConfig(text, options);
    if (rewritten == text) return true;

    fs::create_directories(config.parent_path(), ec);
    fs::path tmp = config;
    // The temporary file sits in the target's own folder because a rename cannot cross file
    // systems.
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(rewritten.data(), static_cast<std::streamsize>(rewritten.size()));
        out.flush();
        if (!out) {
            out.close();
            fs::remove(tmp, ec);
            return Fail(error, "CONFIG.tmp cannot be written");
        }
        out.close();
        // Closing can still fail to hand over buffered data, so the stream is tested again before
        // the old CONFIG is replaced.
        if (!out) {
            fs::remove(tmp, ec);
            return Fail(error, "CONFIG.tmp cannot be written");
        }
    }
    if (std::rename(tmp.c_str(), config.c_str()) != 0) {
        fs::remove(tmp, ec);
        return Fail(error, "CONFIG cannot be replaced");
    }
    return true;
}

bool UpdateGameConfig(const fs::path& folder, const GameOptions& options, std::string* error) {
    fs::path path = folder;
    // With a trailing slash filename() would be empty, so "games/mb/" is cut to "games/mb". A lone
    // "/" survives the loop and is refused below for having no last name.
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    path = text;
    std::string last = path.filename().native();
    if (text.empty() || last.empty() || last == "." || last == "..")
        return Fail(error, "no game folder");
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return Fail(error, "the game folder does not exist");
    fs::path config = path / "CONFIG";
    if (!fs::is_regular_file(config, ec)) return Fail(error, "the game folder has no CONFIG");
    return UpdateGameConfigFile(config, config, options, error);
}

}  // namespace mb
