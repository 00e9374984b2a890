/*
 * Checks how interface texts, composed messages, format strings and game messages are looked up
 * for the selected language. The fixture installs a Portuguese interface pack and a German message
 * pack, then resets the lookup tables, so each test starts in English with nothing built. Tests
 * select a language with SetUiLanguage and compare what Tr, TrMessage and TrFormat return.
 * GameMessage and InterfaceLanguageFor take their language as an argument instead.
 */
#include "text/interface_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/text/fixtures.h"
#include "text/interface_text.h"

namespace {

std::string Interface(const std::string& body) {
    return std::string(mb::kInterfaceHeader) + "\n" + body;
}

// The order matters: packs_ is installed before the constructor body resets the tables, so later
// builds read these packs. The destructor body runs before packs_ is destroyed, so tables built
// from the packs are dropped first.
class InterfaceLookup : public ::testing::Test {
   protected:
    InterfaceLookup()
        : packs_({{"pt-BR.interface.txt",
                   Interface("Play\tJogar\n"
                             "Found %d files in %s\tEncontrados %d arquivos em %s\n"
                             "Copied %d files\tCopiados %s arquivos\n"
                             "Empty %s\t%s\n"
                             "Phrase::Found \tAchado \n"
                             "Phrase::Found 3 \tTr\xC3\xAAs achados \n"
                             "Phrase::files\tarquivos\n"
                             "Phrase:: and \t e \n"
                             "Phrase::, \t; \n")},
                  {"de.messages.txt", std::string(mb::kMessagesHeader) +
                                          "\nNot enough memory.\tZu wenig Speicher.\n"}}) {
        mb::ResetInterfaceTablesForTesting();
    }
    ~InterfaceLookup() override { mb::ResetInterfaceTablesForTesting(); }

   private:
    mbtest::ScopedPacks packs_;
};

// In English the caller's own pointer comes back, not a copy, and a null pointer passes through as
// null.
TEST_F(InterfaceLookup, EnglishReturnsTheSamePointer) {
    const char* text = "Play";
    EXPECT_EQ(mb::Tr(text), text);
    EXPECT_EQ(mb::Tr(static_cast<const char*>(nullptr)), nullptr);
    mb::SetUiLanguage("en");
    EXPECT_EQ(mb::Tr(text), text);
    EXPECT_EQ(mb::UiLanguage(), "en");
}

TEST_F(InterfaceLookup, PortugueseTranslatesWholeTexts) {
    mb::SetUiLanguage("pt-BR");
    EXPECT_STREQ(mb::Tr("Play"), "Jogar");
    EXPECT_EQ(mb::Tr(std::string("Play")), "Jogar");
    const char* unknown = "Quit";
    EXPECT_EQ(mb::Tr(unknown), unknown);
    // The string holds 6 bytes with a NUL after Play; the lookup uses the part before the NUL, so
    // it still finds the row.
    EXPECT_EQ(mb::Tr(std::string("Play\0x", 6)), "Jogar");
}

// The selected tag is kept and reported even when it has no pack; only the texts fall back to
// English.
TEST_F(InterfaceLookup, LanguageWithoutPackStaysEnglish) {
    mb::SetUiLanguage("fr");
    EXPECT_STREQ(mb::Tr("Play"), "Play");
    EXPECT_EQ(mb::UiLanguage(), "fr");
}

// Selecting Portuguese three times, with English in between, must count as one build. Tables are
// kept across switches because callers may still hold pointers into them.
TEST_F(InterfaceLookup, TablesAreBuiltOnce) {
    mb::SetUiLanguage("pt-BR");
    mb::SetUiLanguage("pt-BR");
    mb::SetUiLanguage("en");
    const char* jogar_before = nullptr;
    mb::SetUiLanguage("pt-BR");
    jogar_before = mb::Tr("Play");
    EXPECT_EQ(mb::InterfaceTablesBuiltForTesting(), 1);
    mb::SetUiLanguage("en");
    EXPECT_STREQ(jogar_before, "Jogar");  // still valid after the switch
}

// At each place the longest phrase wins: in Found 3 files, the phrase ending in 3 beats the plain
// Found, while Found 2 files uses the shorter one and copies the 2 unchanged. A phrase that begins
// with a letter must not follow a letter, but phrases that begin with a space or comma match right
// after a word, as in cats and dogs.
TEST_F(InterfaceLookup, TrMessageLongestPhraseAndWordBoundaries) {
    mb::SetUiLanguage("pt-BR");
    struct Case {
        const char* message;
        const char* expected;
    } cases[] = {
        {"Found 3 files", "Tr\xC3\xAAs achados arquivos"},
        {"Found 2 files", "Achado 2 arquivos"},
        {"Unfound files", "Unfound arquivos"},  // not inside a word
        {"3files", "3arquivos"},                // after a digit
        {"(files)", "(arquivos)"},              // after punctuation
        {"profiles", "profiles"},               // inside a word
        {"filesystem", "arquivosystem"},        // the end of a phrase is not checked
        {"cats and dogs, birds", "cats e dogs; birds"},
        {"x, y", "x; y"},
        {"\xC3\xA9"
         "files",
         "\xC3\xA9"
         "arquivos"},  // UTF-8 bytes are not letters
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(mb::TrMessage(c.message), c.expected) << c.message;
    mb::SetUiLanguage("en");
    EXPECT_EQ(mb::TrMessage("Found 3 files"), "Found 3 files");
}

// The conversions of both texts must agree before the translation is used. For Copied, the source
// has d and the translation s, so formatting the number 7 with the translation would make printf
// read an integer as a pointer.
TEST_F(InterfaceLookup, TrFormatUsesTranslationOnlyWithTheSameConversions) {
    EXPECT_EQ(mb::TrFormat("Found %d files in %s", 3, "C:"), "Found 3 files in C:");
    mb::SetUiLanguage("pt-BR");
    EXPECT_EQ(mb::TrFormat("Found %d files in %s", 3, "C:"), "Encontrados 3 arquivos em C:");
    // The translated row reads a text where the original passes a number: the original is used.
    EXPECT_EQ(mb::TrFormat("Copied %d files", 7), "Copied 7 files");
    EXPECT_STREQ(mb::TrFormatString("Copied %d files"), "Copied %d files");
    EXPECT_EQ(mb::TrFormat("Empty %s", ""), "");
}

// Game messages match as whole texts: without the final full stop the lookup fails, returns the
// source text and sets found to false. The found pointer may be null.
TEST_F(InterfaceLookup, GameMessages) {
    bool found = true;
    EXPECT_EQ(mb::GameMessage("de", "Not enough memory.", &found), "Zu wenig Speicher.");
    EXPECT_TRUE(found);
    EXPECT_EQ(mb::GameMessage("de", "Not enough memory", &found), "Not enough memory");
    EXPECT_FALSE(found);
    EXPECT_EQ(mb::GameMessage("en", "Not enough memory.", &found), "Not enough memory.");
    EXPECT_FALSE(found);
    EXPECT_EQ(mb::GameMessage("fr", "Not enough memory.", nullptr), "Not enough memory.");
}

// The tag must match a pack exactly: pt does not select pt-BR, and fr has no interface pack, so
// both give en.
TEST_F(InterfaceLookup, InterfaceLanguageFor) {
    EXPECT_EQ(mb::InterfaceLanguageFor("pt-BR"), "pt-BR");
    EXPECT_EQ(mb::InterfaceLanguageFor("fr"), "en");
    EXPECT_EQ(mb::InterfaceLanguageFor("pt"), "en");
}

TEST_F(InterfaceLookup, ReadersRunWhileTheLanguageSwitches) {
    std::vector<std::thread> readers;
    std::atomic<bool> stop{false};
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                // The text is copied at once, so the comparison works on the reader's own string
                // while another thread switches languages.
                const std::string s = mb::Tr("Play");
                ASSERT_TRUE(s == "Play" || s == "Jogar");
                (void)mb::TrMessage("Found 3 files");
            }
        });
    }
    for (int i = 0; i < 200; ++i) mb::SetUiLanguage(i % 2 ? "en" : "pt-BR");
    // Must come before the joins, since the readers loop until they see it.
    stop = true;
    for (auto& t : readers) t.join();
}

}  // namespace
