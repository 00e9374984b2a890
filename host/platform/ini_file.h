// INI text: sections of "key = value" lines, case-insensitive names, last value wins, sorted
// output and an all-or-nothing save through a temporary file.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mb {

// Holds settings as text in memory and converts them to and from INI form. A load replaces the
// whole content, the setters then change single keys, and nothing reaches the disk until Save is
// called.
class IniFile {
   public:
    bool Load(const std::filesystem::path& path, std::string* error = nullptr);
    bool LoadText(const std::string& text, std::string* error = nullptr);
    bool Save(const std::filesystem::path& path, std::string* error = nullptr) const;

    std::string Get(const std::string& section, const std::string& key,
                    const std::string& fallback = {}) const;
    bool Has(const std::string& section, const std::string& key) const;
    int GetInt(const std::string& section, const std::string& key, int fallback) const;
    bool GetBool(const std::string& section, const std::string& key, bool fallback) const;

    void Set(const std::string& section, const std::string& key, const std::string& value);
    void SetInt(const std::string& section, const std::string& key, int value);
    void SetBool(const std::string& section, const std::string& key, bool value);
    void Remove(const std::string& section, const std::string& key);
    void Clear();

    std::vector<std::string> Sections() const;

    // Names must be in lower case: lookups lower their arguments, so a mixed-case name put here
    // directly is never found. The empty section name holds keys that stand before any header.
    std::map<std::string, std::map<std::string, std::string>> entries;
};

}  // namespace mb
