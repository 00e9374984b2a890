/*
 * Works out which text language applies: the one an edition ships with, the choices to offer with
 * their labels, and the one a requested value resolves to. Tags are checked against
 * mb_l10n_languages, and a language is offered or accepted only if it has embedded text.
 */
#include "text/language_choice.h"

#include "text/embedded_text.h"
#include "text/l10n_codepage.h"

namespace mb {

namespace {

// The locale of each known release ("language" of its catalogue section). The catalogue itself
// belongs to the game-version module; this mirror holds only the field read here.
struct ReleaseLocale {
    std::string_view id;
    const char* locale;
};

constexpr ReleaseLocale kReleaseLocales[] = {
    {"gog-en", "en-US"}, {"retail-en", "en-US"}, {"repack-ru", "en-US"},
    {"gog-fr", "fr-FR"}, {"gog-de", "de-DE"},    {"gog-ptbr", "pt-BR"},
};

}  // namespace

// An unknown release counts as English, as does a locale without a matching tag.
std::string EditionLanguage(std::string_view version_id) {
    for (const auto& release : kReleaseLocales) {
        if (release.id == version_id) {
            const char* tag = mb_l10n_code_for_tag(release.locale);
            return tag ? tag : "en";
        }
    }
    return "en";
}

// "original" comes first and is present even without any embedded text; the rest keep the order of
// the language table.
std::vector<std::string> LanguageChoices() {
    std::vector<std::string> choices{"original"};
    for (const auto& info : mb_l10n_languages) {
        if (HasEmbeddedText(info.tag)) choices.emplace_back(info.tag);
    }
    return choices;
}

// An unknown value is returned unchanged as its own label.
std::string LanguageLabel(std::string_view value) {
    if (value == "original") return "Original";
    const std::string tag(value);
    if (const mb_l10n_language_info* info = mb_l10n_language(tag.c_str())) return info->native_name;
    return tag;
}

bool IsNativeLanguageName(std::string_view text) {
    if (text.empty()) return false;
    for (const auto& info : mb_l10n_languages) {
        if (text == info.native_name) return true;
    }
    return false;
}

// "original", unknown tags and languages without embedded text give the fallback, which is not
// checked itself.
std::string ResolveLanguage(std::string_view requested, std::string_view fallback) {
    const std::string tag(requested);
    if (requested != "original" && mb_l10n_language(tag.c_str()) && HasEmbeddedText(tag)) {
        return tag;
    }
    return std::string(fallback);
}

}  // namespace mb
