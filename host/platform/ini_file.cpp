/*
 * Parses INI text into a two-level map of lower-case section and key names, answers typed lookups
 * from it and writes it back. Load reads the whole file and hands it to LoadText, which rebuilds
 * the map from nothing. Values stay text in memory: the integer and boolean getters parse them at
 * each call and give the fallback when the text doesn't fit, and the matching setters turn numbers
 * and flags into text. Comments and lines that can't be parsed aren't kept, so a load followed by
 * a save drops them.
 */
#include "host/platform/ini_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "host/platform/paths.h"

namespace fs = std::filesystem;

namespace mb {

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names pass through
// unchanged.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

}  // namespace

// A file that can't be opened leaves the current entries as they were, because clearing happens
// only in LoadText.
bool IniFile::Load(const fs::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + PathToUtf8(path);
        return false;
    }
    std::ostringstream body;
    body << in.rdbuf();
    return LoadText(body.str(), error);
}

bool IniFile::LoadText(const std::string& text, std::string*) {
    entries.clear();
    std::string section;
    size_t pos = 0;
    // The bound is inclusive so that empty text and text ending in a newline give one last empty
    // line, which is skipped; after the last line pos becomes size + 1, which ends the loop.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = (nl == std::string::npos) ? text.size() + 1 : nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = Trim(line);
        // Comment marks count only at the start of a line: in "a = 1 ; x" the value is "1 ; x".
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // A header only switches the current section, so one with no keys below it leaves no
            // entry. "[ Video ]" selects "video".
            section = Lower(Trim(line.substr(1, line.size() - 2)));
            continue;
        }
        // The first '=' splits the line, so "a = b=c" gives key "a" and value "b=c".
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Lower(Trim(line.substr(0, eq)));
        if (key.empty()) continue;
        entries[section][key] = Trim(line.substr(eq + 1));
    }
    return true;
}

bool IniFile::Save(const fs::path& path, std::string* error) const {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    // The temporary file sits beside the target because rename() can't move a file across file
    // systems.
    fs::path tmp = path;
    tmp += ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        if (error) *error = "cannot write " + PathToUtf8(tmp);
        return false;
    }
    std::string out = "; Mirebrook Ravudiduze settings\n";
    for (const auto& [name, keys] : entries) {
        // The unnamed section sorts first in the map, so its keys are written before any header,
        // which is where LoadText reads them back as unnamed.
        if (!name.empty()) out += "\n[" + name + "]\n";
        for (const auto& [key, value] : keys) out += key + " = " + value + "\n";
    }
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // The call stands before "&& ok" so that the flush, and the close below, run even after a
    // failed write; otherwise the handle would leak.
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        if (error) *error = "failed while writing " + PathToUtf8(tmp);
        fs::remove(tmp, ec);
        return false;
    }
    // rename() replaces the old file in one step. When it fails the old file is still the only
    // good copy, so it is never removed to make room: the new content is dropped instead.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        // errno is saved first because later calls may overwrite it.
        int err = errno;
        if (error) *error = std::strerror(err);
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

std::string IniFile::Get(const std::string& section, const std::string& key,
                         const std::string& fallback) const {
    auto s = entries.find(Lower(section));
    if (s == entries.end()) return fallback;
    auto k = s->second.find(Lower(key));
    // A key stored with an empty value gives the fallback here, although Has reports it as
    // present.
    if (k == s->second.end() || k->second.empty()) return fallback;
    return k->second;
}

bool IniFile::Has(const std::string& section, const std::string& key) const {
    auto s = entries.find(Lower(section));
    return s != entries.end() && s->second.count(Lower(key)) != 0;
}

int IniFile::GetInt(const std::string& section, const std::string& key, int fallback) const {
    std::string v = Get(section, key, "");
    if (v.empty()) return fallback;
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    // strtol reports overflow of long through ERANGE; the INT limits matter where long is wider
    // than int. Text without digits leaves end at the start.
    if (end == v.c_str() || errno == ERANGE || n < INT_MIN || n > INT_MAX) return fallback;
    // Trailing text rejects the whole value, so "12px" gives the fallback and not 12.
    if (*end != '\0') return fallback;
    return int(n);
}

bool IniFile::GetBool(const std::string& section, const std::string& key, bool fallback) const {
    std::string v = Lower(Get(section, key, ""));
    if (v == "1" || v == "true" || v == "yes" || v == "on") return true;
    if (v == "0" || v == "false" || v == "no" || v == "off") return false;
    return fallback;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
    entries[Lower(section)][Lower(key)] = value;
}

void IniFile::SetInt(const std::string& section, const std::string& key, int value) {
    Set(section, key, std::to_string(value));
}

void IniFile::SetBool(const std::string& section, const std::string& key, bool value) {
    Set(section, key, value ? "1" : "0");
}

// Erasing the last key leaves the section in place, so Save still writes its header and Sections
// still lists it.
void IniFile::Remove(const std::string& section, const std::string& key) {
    auto s = entries.find(Lower(section));
    if (s != entries.end()) s->second.erase(Lower(key));
}

void IniFile::Clear() {
    entries.clear();
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> out;
    for (const auto& [name, keys] : entries)
        if (!name.empty()) out.push_back(name);
    return out;
}

}  // namespace mb
