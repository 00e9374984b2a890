// The language of the game's texts: edition languages, the launcher's choices and labels, and
// the resolution of the "gameplay.language" setting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mb {

std::string EditionLanguage(std::string_view version_id);
std::vector<std::string> LanguageChoices();
std::string LanguageLabel(std::string_view value);
bool IsNativeLanguageName(std::string_view text);
std::string ResolveLanguage(std::string_view requested, std::string_view fallback);

}  // namespace mb
