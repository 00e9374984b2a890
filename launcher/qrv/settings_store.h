// Key-value settings behind the launcher's widgets: the abstract store with typed accessors,
// and three stores of the framework (a text file rewritten in place, callbacks, memory).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qrv {

class SettingsStore {
   public:
    virtual ~SettingsStore() = default;
    virtual std::string Get(std::string_view key, std::string_view fallback) const = 0;
    virtual void Set(std::string_view key, std::string value) = 0;
    virtual bool Save() = 0;
    virtual void ResetToDefaults() {}

    bool GetBool(std::string_view key, bool fallback) const;
    int GetInt(std::string_view key, int fallback) const;
    float GetFloat(std::string_view key, float fallback) const;
    void SetBool(std::string_view key, bool value);
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value, int decimals);

   protected:
    std::string true_word_ = "on";
    std::string false_word_ = "off";
};

// A copy without leading and trailing space, tab, CR and LF.
std::string Trim(std::string_view text);

// One line of the text-file format; with allow_commented a "#" line is read as a
// commented-out setting.
bool ParseSettingLine(std::string_view line, bool allow_commented, std::string& key,
                      std::string& value);

using SettingsMap = std::map<std::string, std::string, std::less<>>;

// A plain "key = value" file whose comments, other lines and order survive a save.
class TextFileSettings : public SettingsStore {
   public:
    explicit TextFileSettings(std::string path) : path_(std::move(path)) {}
    void Load();
    std::string Get(std::string_view key, std::string_view fallback) const override;
    void Set(std::string_view key, std::string value) override;
    bool Save() override;
    void ResetToDefaults() override;

    const std::vector<std::string>& lines() const { return lines_; }

   private:
    std::string path_;
    std::vector<std::string> lines_;
    SettingsMap values_;
    std::vector<std::string> removed_;
};

class CallbackSettings : public SettingsStore {
   public:
    std::function<std::string(std::string_view)> get_;
    std::function<void(std::string_view, std::string)> set_;
    std::function<bool()> save_;
    std::function<void()> reset_;

    std::string Get(std::string_view key, std::string_view fallback) const override;
    void Set(std::string_view key, std::string value) override;
    bool Save() override;
    void ResetToDefaults() override;
};

class MemorySettings : public SettingsStore {
   public:
    std::string Get(std::string_view key, std::string_view fallback) const override;
    void Set(std::string_view key, std::string value) override;
    bool Save() override { return true; }
    void ResetToDefaults() override { values_.clear(); }

   private:
    SettingsMap values_;
};

}  // namespace qrv
