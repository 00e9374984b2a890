/*
 * Checks which languages are offered and how a language's text is loaded from the embedded packs.
 * The fixture installs speech packs for en, pt-BR, fr and de, and the choices, fallbacks and loads
 * tested here depend on those being present. LoadEmbeddedText combines a language's subtitles with
 * caption glyphs, starting from the English cells. Some tests install other packs to show the
 * result with none or with broken ones.
 */
#include <gtest/gtest.h>

#include "tests/text/fixtures.h"
#include "tests/text/text_packs.h"
#include "text/embedded_text.h"
#include "text/language_choice.h"

namespace {

class Languages : public ::testing::Test {
   protected:
    mbtest::ScopedPacks packs_{mbtest::SpeechPacks()};
};

// Tags are compared with exact case, so FR falls back to en. The word original and an empty tag
// are not languages with text, so they give the fallback too.
TEST_F(Languages, ResolveFollowsTheEmbeddedText) {
    struct Case {
        const char* requested;
        const char* fallback;
        const char* result;
    } cases[] = {
        {"fr", "en", "fr"}, {"es", "de", "de"}, {"original", "pt-BR", "pt-BR"}, {"", "en", "en"},
        {"FR", "en", "en"}, {"ru", "en", "en"}, {"pt-BR", "en", "pt-BR"},       {"xx", "fr", "fr"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mb::ResolveLanguage(c.requested, c.fallback), c.result) << c.requested;
    }
}

TEST_F(Languages, ChoicesAndLabels) {
    EXPECT_EQ(mb::LanguageChoices(),
              (std::vector<std::string>{"original", "en", "pt-BR", "fr", "de"}));
    EXPECT_EQ(mb::LanguageLabel("original"), "Original");
    EXPECT_EQ(mb::LanguageLabel("de"), "Deutsch");
    EXPECT_EQ(mb::LanguageLabel("pt-BR"), "Portugu\xC3\xAAs (Brasil)");
    // An unknown tag serves as its own label.
    EXPECT_EQ(mb::LanguageLabel("xx"), "xx");
    EXPECT_EQ(mb::LanguageLabel(""), "");
    EXPECT_TRUE(mb::IsNativeLanguageName("Deutsch"));
    EXPECT_TRUE(
        mb::IsNativeLanguageName("\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9"));
    EXPECT_FALSE(mb::IsNativeLanguageName("German"));
    EXPECT_FALSE(mb::IsNativeLanguageName("de"));
    EXPECT_FALSE(mb::IsNativeLanguageName(""));
}

// Release names are not language tags: the ptbr ending gives pt-BR, and an unknown release gives
// en.
TEST_F(Languages, EditionLanguage) {
    EXPECT_EQ(mb::EditionLanguage("gog-fr"), "fr");
    EXPECT_EQ(mb::EditionLanguage("gog-ptbr"), "pt-BR");
    EXPECT_EQ(mb::EditionLanguage("gog-de"), "de");
    EXPECT_EQ(mb::EditionLanguage("repack-ru"), "en");
    EXPECT_EQ(mb::EditionLanguage("no-such-release"), "en");
}

// A plain TEST without the fixture, so no speech packs are installed. The fallback is returned
// without a check that it has text: en comes back although no pack exists.
TEST(LanguagesWithoutPacks, OnlyOriginalIsOffered) {
    mbtest::ScopedPacks packs({});
    EXPECT_EQ(mb::LanguageChoices(), std::vector<std::string>{"original"});
    EXPECT_EQ(mb::ResolveLanguage("fr", "en"), "en");
}

TEST_F(Languages, HasEmbeddedText) {
    for (const char* tag : {"en", "de", "fr", "pt-BR"})
        EXPECT_TRUE(mb::HasEmbeddedText(tag)) << tag;
    for (const char* tag : {"ru", "es", "it", "original", ""}) {
        EXPECT_FALSE(mb::HasEmbeddedText(tag)) << tag;
    }
}

TEST_F(Languages, LoadLaysTheLanguageCellsOverTheEnglishOnes) {
    mb::EmbeddedText text;
    std::string error;
    ASSERT_TRUE(mb::LoadEmbeddedText("de", text, error)) << error;
    EXPECT_EQ(text.subtitles.language, "de");
    EXPECT_EQ(text.subtitles.entries.at("A1").at(0), "hello");
    ASSERT_EQ(text.glyphs.size(), 3u);
    // German replaces the English cell at 0x82, while 0x7F keeps the English one.
    EXPECT_EQ(text.glyphs.at(0x82), mbtest::Cell('1', '2'));
    EXPECT_EQ(text.glyphs.at(0x7F), mbtest::Cell('1'));
    // Loading into the same object must replace the German cells: 0x82 is back to the English
    // cell.
    ASSERT_TRUE(mb::LoadEmbeddedText("pt-BR", text, error));
    EXPECT_EQ(text.glyphs.at(0x82), mbtest::Cell('1'));
}

TEST_F(Languages, LoadErrors) {
    mb::EmbeddedText text;
    std::string error;
    EXPECT_FALSE(mb::LoadEmbeddedText("es", text, error));
    EXPECT_EQ(error, "no es text is part of the program");
    EXPECT_TRUE(text.glyphs.empty());
    EXPECT_TRUE(text.subtitles.entries.empty());

    auto packs = mbtest::SpeechPacks();
    packs["fr.ccfont.txt"] = mbtest::CaptionPack({{0x41, mbtest::Cell('2')}});
    packs["de.subtitles.txt"] = "# wrong\n";
    // Stands in front of the fixture's packs for the rest of the test. The French pack adds glyph
    // 0x41, which the English pack lacks, and the German subtitles have a wrong header; each load
    // reports the fault of its own language.
    mbtest::ScopedPacks broken(packs);
    EXPECT_FALSE(mb::LoadEmbeddedText("fr", text, error));
    EXPECT_EQ(error, "a fr glyph has no English base");
    EXPECT_FALSE(mb::LoadEmbeddedText("de", text, error));
    EXPECT_EQ(error, "the de subtitles file is not valid");
}

}  // namespace
