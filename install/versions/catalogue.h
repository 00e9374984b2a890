// The catalogue of known releases: the built-in text, extended by the file that
// MIREBROOK_VERSIONS_FILE names, parsed once per process into a read-only list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mb {

struct KeyFile {
    std::string path;
    int64_t size = 0;
    std::string sha256;
};

struct GameVersion {
    std::string id;
    std::string variant_of;
    KeyFile variant_marker;
    std::string name;
    std::string edition;
    std::string version;
    std::string prepared_version;
    bool supported = true;
    std::string note;
    std::string text_language;
    std::string voice_language;
    std::string source;
    std::string language;
    std::string game_id;
    std::string build_id;
    std::string exe;
    int64_t exe_size = 0;
    std::string exe_sha256;
    std::vector<KeyFile> executables;
    std::string code_sha256;
    std::string run_as;
    std::vector<std::string> script_fixes;
    bool captions = true;
    std::vector<std::string> required;
    std::vector<KeyFile> key_files;
};

extern const char kGameVersionsIni[];

// Built-in releases first, then those of the override file; built on the first call.
const std::vector<GameVersion>& KnownVersions();
const GameVersion* FindVersion(const std::string& id);
// name, or name + " v" + version.
std::string VersionLabel(const GameVersion& release);
// The built-in text, a line feed, then the same override text that the release list was
// parsed from.
const std::string& CatalogText();

// The releases of one catalogue text, in ascending order of their ids.
std::vector<GameVersion> ParseVersions(const std::string& text);

// The known release whose executable (not a variant's) matches the file by size and SHA-256.
const GameVersion* IdentifyExecutable(const std::filesystem::path& path, std::string* sha256,
                                      std::string* error);

}  // namespace mb
