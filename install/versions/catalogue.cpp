/*
 * Turns catalogue text into the list of known releases and answers lookups on it. ParseVersions
 * makes one GameVersion of each usable INI section; KnownVersions runs it over the built-in text
 * and the override text and keeps the joined list for the life of the process. FindVersion and
 * IdentifyExecutable work on that list, so pointers FindVersion returns stay valid.
 */
#include "install/versions/catalogue.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "host/platform/ini_file.h"
#include "host/platform/paths.h"
#include "install/media/path_rules.h"
#include "install/versions/identify_executable.h"

namespace mb {

namespace {

// The override file's text, read once: the release list and the catalogue text are both built
// from this one reading, so the text that is shown is always the text that was used.
const std::string& ExtraCatalogText() {
    // A static initialiser runs once even with several threads, so a later change to the variable
    // or the file goes unnoticed.
    static const std::string text = [] {
        const char* name = std::getenv("MIREBROOK_VERSIONS_FILE");
        // An unset or empty variable, like a file that cannot be opened, leaves just the built-in
        // releases.
        if (!name || !*name) return std::string();
        std::ifstream in(PathFromUtf8(name), std::ios::binary);
        if (!in) return std::string();
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return text;
}

// Empty pieces are dropped: "a||b" gives "a" and "b". A field therefore cannot be left blank to
// keep its place.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A signed decimal as strtoll reads it: leading blanks and a sign, digits up to the first
// other character; no digit or a value out of range fails.
bool ParseSize(const std::string& text, int64_t& out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll does not clear errno on success, so an old ERANGE would look like a failure.
    errno = 0;
    long long value = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE) return false;
    out = value;
    return true;
}

// Reads "path|size" with an optional "|sha256". The result is built aside, so entry is untouched
// on failure.
bool ParseKeyFile(const std::string& text, KeyFile& entry) {
    std::vector<std::string> pieces = Split(text, '|');
    if (pieces.size() < 2) return false;
    KeyFile made;
    made.path = pieces[0];
    if (!ParseSize(pieces[1], made.size)) return false;
    if (pieces.size() > 2) made.sha256 = media::AsciiLower(pieces[2]);
    entry = std::move(made);
    return true;
}

}  // namespace

std::vector<GameVersion> ParseVersions(const std::string& text) {
    IniFile ini;
    ini.LoadText(text);
    std::vector<GameVersion> out;
    for (const std::string& section : ini.Sections()) {
        auto get = [&](const char* key, const std::string& fallback = {}) {
            return ini.Get(section, key, fallback);
        };
        GameVersion v;
        v.id = section;
        v.name = get("name");
        // Sections without a name, such as the script sections, share the text but are no
        // releases.
        if (v.name.empty()) continue;
        v.source = get("source");
        v.variant_of = get("variant_of");
        // A variant needs a marker file with a digest; without one the section is dropped.
        if (!v.variant_of.empty()) {
            if (!ParseKeyFile(get("variant_marker"), v.variant_marker) ||
                v.variant_marker.sha256.empty())
                continue;
        }
        v.edition = get("edition", v.source);
        v.version = get("version");
        v.prepared_version = get("prepared_version", v.version);
        v.supported = ini.GetBool(section, "supported", true);
        v.note = get("note");
        v.text_language = get("text_language");
        v.voice_language = get("voice_language");
        v.language = get("language");
        v.game_id = get("game_id");
        v.build_id = get("build_id");
        v.exe = get("exe", "MB.EXE");
        // A size that is not a number leaves the executable entry without a size (0), which
        // then matches no file; the release list is built either way.
        if (!ParseSize(get("exe_size", "0"), v.exe_size)) v.exe_size = 0;
        v.exe_sha256 = media::AsciiLower(get("exe_sha256"));
        // The release's own executable comes first, ahead of those from also_exe.
        v.executables.push_back({v.exe, v.exe_size, v.exe_sha256});
        for (const std::string& piece : Split(get("also_exe"), ';')) {
            KeyFile entry;
            // An extra executable needs a digest, whereas a key file below may have a size alone.
            if (ParseKeyFile(piece, entry) && !entry.sha256.empty())
                v.executables.push_back(std::move(entry));
        }
        // Falls back to the executable's own digest, which suits a release that ships the code it
        // runs.
        v.code_sha256 = media::AsciiLower(get("code_sha256", v.exe_sha256));
        v.run_as = get("run_as", v.exe);
        v.script_fixes = Split(get("script_fixes"), '|');
        v.captions = ini.GetBool(section, "captions", true);
        v.required = Split(get("required"), '|');
        for (const std::string& piece : Split(get("key_files"), ';')) {
            KeyFile entry;
            if (ParseKeyFile(piece, entry)) v.key_files.push_back(std::move(entry));
        }
        out.push_back(std::move(v));
    }
    return out;
}

const std::vector<GameVersion>& KnownVersions() {
    static const std::vector<GameVersion> list = [] {
        std::vector<GameVersion> all = ParseVersions(kGameVersionsIni);
        // Override releases are appended, not merged. One that reuses a built-in id stays in the
        // list, but FindVersion returns the built-in one, which comes first.
        for (GameVersion& v : ParseVersions(ExtraCatalogText())) all.push_back(std::move(v));
        return all;
    }();
    return list;
}

const GameVersion* FindVersion(const std::string& id) {
    for (const GameVersion& v : KnownVersions())
        if (v.id == id) return &v;
    return nullptr;
}

// The retail release gives "Retail CD-ROM English v1.05": the label uses version, not
// prepared_version.
std::string VersionLabel(const GameVersion& release) {
    return release.version.empty() ? release.name : release.name + " v" + release.version;
}

const std::string& CatalogText() {
    // The line feed keeps the first override line apart from the built-in text, whatever that ends
    // with.
    static const std::string text = std::string(kGameVersionsIni) + "\n" + ExtraCatalogText();
    return text;
}

const GameVersion* IdentifyExecutable(const std::filesystem::path& path, std::string* sha256,
                                      std::string* error) {
    return IdentifyExecutableAmong(KnownVersions(), path, sha256, error);
}

}  // namespace mb
