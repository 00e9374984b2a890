/*
 * Reads and writes settings as text and converts them to bool, int and float on top of the virtual
 * Get and Set, so a store only has to deal in strings. In all three stores an empty value counts
 * as absent and yields the caller's fallback. The text-file store keeps the raw lines beside a map
 * of values: Load fills both, Set and ResetToDefaults touch the map, and Save merges the map back
 * into the lines before writing them. Changes therefore reach the disk only through Save, and Load
 * throws away those not yet saved.
 */
#include "launcher/qrv/settings_store.h"

#include <cstdio>
#include <cstdlib>
#include <set>

#include "launcher/qrv/desktop.h"

namespace qrv {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Format(int value) {
    return std::to_string(value);
}

}  // namespace

std::string Trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

// Both outputs are to be read only after a true result, since key is overwritten before it is
// checked. A key containing a space or tab is refused, which keeps prose such as "# see also x =
// y" from being taken for a commented-out setting.
bool ParseSettingLine(std::string_view line, bool allow_commented, std::string& key,
                      std::string& value) {
    std::string t = Trim(line);
    if (t.empty()) return false;
    if (t[0] == '#') {
        if (!allow_commented) return false;
        t = Trim(std::string_view(t).substr(1));
    }
    const size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(std::string_view(t).substr(0, eq));
    if (key.empty() || key.find_first_of(" \t") != std::string::npos) return false;
    value = Trim(std::string_view(t).substr(eq + 1));
    // A "#" ends the value only after a space: "on # note" gives "on", while "#fff" is kept whole
    // because the value is already trimmed.
    const size_t comment = value.find(" #");
    if (comment != std::string::npos) value = Trim(std::string_view(value).substr(0, comment));
    return true;
}

// Words are compared case-sensitively, and a text that matches neither list gives the fallback
// just as a missing key does.
bool SettingsStore::GetBool(std::string_view key, bool fallback) const {
    const std::string text = Get(key, "");
    if (text == true_word_ || text == "1" || text == "on" || text == "yes" || text == "true")
        return true;
    if (text == false_word_ || text == "0" || text == "no" || text == "off" || text == "false")
        return false;
    return fallback;
}

int SettingsStore::GetInt(std::string_view key, int fallback) const {
    const std::string text = Get(key, "");
    if (text.empty()) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // strtol leaves end at the start when it finds no number, so "abc" gives the fallback; "12px"
    // gives 12, as what follows the digits is ignored.
    if (end == text.c_str()) return fallback;
    return static_cast<int>(value);
}

float SettingsStore::GetFloat(std::string_view key, float fallback) const {
    const std::string text = Get(key, "");
    if (text.empty()) return fallback;
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (end == text.c_str()) return fallback;
    return value;
}

void SettingsStore::SetBool(std::string_view key, bool value) {
    Set(key, value ? true_word_ : false_word_);
}

void SettingsStore::SetInt(std::string_view key, int value) {
    Set(key, Format(value));
}

// The number of decimals is fixed by the caller, so 0.5 with 2 decimals is stored as "0.50".
void SettingsStore::SetFloat(std::string_view key, float value, int decimals) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, static_cast<double>(value));
    Set(key, buffer);
}

// Text-file store.

void TextFileSettings::Load() {
    // Everything is cleared before the file is opened, so a file that cannot be opened leaves an
    // empty store.
    values_.clear();
    removed_.clear();
    lines_.clear();
    std::FILE* file = OpenFile(path_, "rb");
    if (!file) return;
    std::string data;
    char chunk[8192];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) data.append(chunk, got);
    std::fclose(file);
    size_t pos = 0;
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first key.
    if (data.size() >= 3 && uint8_t(data[0]) == 0xEF && uint8_t(data[1]) == 0xBB &&
        uint8_t(data[2]) == 0xBF)
        pos = 3;
    while (pos < data.size()) {
        size_t lf = data.find('\n', pos);
        std::string line = data.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos);
        // CR is dropped here and Save ends lines with LF alone, so a CRLF file is converted by its
        // first successful save.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
        if (lf == std::string::npos) break;
        pos = lf + 1;
    }
    std::string key, value;
    for (const std::string& line : lines_)
        if (ParseSettingLine(line, false, key, value)) values_[key] = value;
}

std::string TextFileSettings::Get(std::string_view key, std::string_view fallback) const {
    auto it = values_.find(key);
    if (it == values_.end() || it->second.empty()) return std::string(fallback);
    return it->second;
}

void TextFileSettings::Set(std::string_view key, std::string value) {
    // The map's transparent comparison allows a lookup by view; a key string is built only for a
    // new entry.
    auto it = values_.find(key);
    if (it != values_.end())
        it->second = std::move(value);
    else
        values_.emplace(std::string(key), std::move(value));
}

void TextFileSettings::ResetToDefaults() {
    // The keys are remembered so that Save can comment out their lines instead of leaving the old
    // values active. A key set again before the save is found in values_ first and stays active.
    for (const auto& [key, value] : values_) removed_.push_back(key);
    values_.clear();
}

// Works in three passes over lines_: update active lines, then revive commented-out ones whose key
// now has a value, then append what is left. written carries the keys already placed from one pass
// to the next. With "# vsync = off" in the file and vsync set to on, the second pass turns that
// line into "vsync = on" where it stands.
bool TextFileSettings::Save() {
    const std::set<std::string, std::less<>> removed(removed_.begin(), removed_.end());
    std::set<std::string, std::less<>> written;
    std::string key, value;
    for (std::string& line : lines_) {
        if (!ParseSettingLine(line, false, key, value)) continue;
        if (written.count(key)) continue;
        auto it = values_.find(key);
        if (it != values_.end()) {
            // An unchanged value leaves the line exactly as it was, spacing included.
            if (value != it->second) line = key + " = " + it->second;
            written.insert(key);
        } else if (removed.count(key)) {
            line = "# " + Trim(line);
        }
    }
    for (std::string& line : lines_) {
        const std::string t = Trim(line);
        if (t.empty() || t[0] != '#') continue;
        if (!ParseSettingLine(line, true, key, value)) continue;
        if (written.count(key)) continue;
        auto it = values_.find(key);
        if (it == values_.end()) continue;
        line = key + " = " + it->second;
        written.insert(key);
    }
    bool heading = false;
    for (const auto& [k, v] : values_) {
        if (written.count(k)) continue;
        if (!heading) {
            if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
            lines_.emplace_back("# Set from the launcher");
            heading = true;
        }
        lines_.push_back(k + " = " + v);
        written.insert(k);
    }
    // The removals are now in lines_ as comments, so a later Save still writes them if this one
    // fails.
    removed_.clear();

    // Writing goes to a second file first, so a failed write leaves the existing settings as they
    // were.
    const std::string temporary = path_ + ".tmp";
    std::FILE* file = OpenFile(temporary, "wb");
    if (!file) return false;
    bool ok = true;
    for (const std::string& line : lines_) {
        if (!ok) break;
        ok = std::fwrite(line.data(), 1, line.size(), file) == line.size() &&
             std::fputc('\n', file) != EOF;
    }
    // Buffered data may reach the disk only on closing, so a failure here counts as a failed
    // write.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) {
        RemoveFile(temporary);
        return false;
    }
    return MoveFileOver(temporary, path_);
}

// Callback store.

std::string CallbackSettings::Get(std::string_view key, std::string_view fallback) const {
    // Every callback is optional: without get_ the fallback is returned, without set_ the value is
    // dropped, and without save_ saving reports success.
    if (get_) {
        std::string value = get_(key);
        if (!value.empty()) return value;
    }
    return std::string(fallback);
}

void CallbackSettings::Set(std::string_view key, std::string value) {
    if (set_) set_(key, std::move(value));
}

bool CallbackSettings::Save() {
    return save_ ? save_() : true;
}

void CallbackSettings::ResetToDefaults() {
    if (reset_) reset_();
}

// Memory store.

std::string MemorySettings::Get(std::string_view key, std::string_view fallback) const {
    auto it = values_.find(key);
    if (it == values_.end() || it->second.empty()) return std::string(fallback);
    return it->second;
}

void MemorySettings::Set(std::string_view key, std::string value) {
    auto it = values_.find(key);
    if (it != values_.end())
        it->second = std::move(value);
    else
        values_.emplace(std::string(key), std::move(value));
}

}  // namespace qrv
