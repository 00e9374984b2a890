// CUE sheets: finds the BINARY data file a sheet names, checking every FILE line.
#include <fstream>
#include <sstream>

#include "host/platform/paths.h"
#include "install/media/disc_image.h"
#include "install/media/path_rules.h"
#include "install/versions/resolve_no_case.h"

namespace mb {

namespace fs = std::filesystem;

namespace {

// Largest sheet in bytes, tested on the reported size and again on what was read, since the file
// may grow in between.
constexpr uint64_t kMaxSheet = 65536;

// Counting '\r' as blank keeps it off the last word of a CRLF line.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Next white-space separated word from position `at`; empty when none.
std::string Word(const std::string& line, size_t& at) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    return line.substr(start, at - start);
}

}  // namespace

// Reads on after the data file is chosen, so one bad FILE line anywhere rejects the whole sheet.
// The general message is set first and cleared on success, so every early return leaves a reason.
fs::path ImageNamedBy(const fs::path& sheet, std::string* error) {
    static const char kInvalid[] = "Invalid CUE file. Select the data BIN or its matching CUE.";
    if (error) *error = kInvalid;
    std::error_code ec;
    uint64_t size = fs::file_size(sheet, ec);
    if (ec || size > kMaxSheet) return {};
    std::ifstream in(sheet, std::ios::binary);
    if (!in.is_open()) return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > kMaxSheet) return {};

    fs::path folder = sheet.parent_path();
    fs::path chosen;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // A byte order mark would otherwise stick to the first word and hide a FILE on line one.
        if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        size_t at = 0;
        if (media::AsciiLower(Word(line, at)) != "file") continue;
        while (at < line.size() && IsBlank(line[at])) ++at;
        std::string name;
        if (at < line.size() && line[at] == '"') {
            size_t close = line.find('"', at + 1);
            if (close == std::string::npos) return {};
            // Quotes let a name hold blanks: FILE "MY DISC.BIN" BINARY gives MY DISC.BIN, then
            // BINARY as the type.
            name = line.substr(at + 1, close - at - 1);
            at = close + 1;
        } else {
            name = Word(line, at);
        }
        std::string type = Word(line, at);
        if (name.empty() || type.empty()) return {};
        // One leading "./" or ".\" is dropped before the name is checked.
        if (name.compare(0, 2, "./") == 0 || name.compare(0, 2, ".\\") == 0) name.erase(0, 2);
        if (!SafeMediaName(name) || PathFromUtf8(name).empty()) return {};
        fs::path resolved = ResolveNoCase(folder, name);
        if (HasLinkComponent(resolved) || !fs::is_regular_file(resolved, ec)) {
            if (error) *error = "Missing or unsafe CUE companion: " + name;
            return {};
        }
        // The first BINARY file wins; later ones are still checked but not chosen.
        if (chosen.empty() && media::AsciiLower(type) == "binary") chosen = resolved;
    }
    if (chosen.empty()) return {};
    if (error) error->clear();
    return chosen;
}

}  // namespace mb
