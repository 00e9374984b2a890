/*
 * Checks the translation packs built into the program, first as raw table rows and then through
 * the loaders that read them. The table walk tests name order, header line, encoding and line
 * endings of each row. Later tests compare the English and Portuguese interface packs with each
 * other and look up a few texts. The interface language and its tables are state shared across
 * tests, so the test that changes them resets them before and after.
 */
#include "text/embedded_packs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "text/interface_lookup.h"
#include "text/interface_text.h"
#include "text/l10n_codepage.h"
#include "text/language_choice.h"
#include "text/pack_kinds.h"

namespace {

TEST(BuiltInPacks, TableIsSortedAndWellFormed) {
    size_t count = 0;
    const char* previous = nullptr;
    // A row with a null name ends the table, and the count reached there must match the separate
    // count constant.
    for (const mb::TranslationFile* f = mb::kTranslationFiles; f->name; ++f, ++count) {
        // Strictly ascending order also rules out two rows with the same name.
        if (previous) {
            EXPECT_LT(std::strcmp(previous, f->name), 0) << f->name;
        }
        previous = f->name;
        const std::string name = f->name;
        const size_t dot = name.find('.');
        // Drops the tag, the dot and the four characters of ".txt": for "en.interface.txt", 16
        // long with its dot at 2, it takes 9 characters from 3, "interface".
        const std::string kind = name.substr(dot + 1, name.size() - dot - 5);
        ASSERT_NE(mb::PackHeader(kind), "") << name;
        const std::string_view data(f->data, f->size);
        EXPECT_EQ(data.substr(0, data.find('\n')), mb::PackHeader(kind)) << name;
        EXPECT_TRUE(mb_utf8_valid(f->data, f->size)) << name;
        EXPECT_EQ(data.back(), '\n') << name;
        EXPECT_EQ(data.find('\r'), std::string_view::npos) << name;
        // The size leaves out a closing NUL, so this read one past it is in bounds and the data
        // also works as a C string.
        EXPECT_EQ(f->data[f->size], '\0') << name;
        EXPECT_NE(mb_l10n_language(name.substr(0, dot).c_str()), nullptr) << name;
    }
    EXPECT_EQ(count, mb::kTranslationFilesCount);
    EXPECT_EQ(mb::kTranslationFiles[count].data, nullptr);
    EXPECT_EQ(mb::kTranslationFiles[count].size, 0u);
}

TEST(BuiltInPacks, LookupIsExact) {
    // A failed lookup must leave the caller's string alone, which the check after the misses
    // proves.
    std::string out = "untouched";
    EXPECT_FALSE(mb::EmbeddedTranslation("en.messages.txt", out));
    EXPECT_FALSE(mb::EmbeddedTranslation("de.interface.txt", out));
    EXPECT_FALSE(mb::EmbeddedTranslation("pt-br.interface.txt", out));
    EXPECT_FALSE(mb::EmbeddedTranslation("EN.interface.txt", out));
    EXPECT_FALSE(mb::EmbeddedTranslation("", out));
    EXPECT_EQ(out, "untouched");
    ASSERT_TRUE(mb::EmbeddedTranslation("en.interface.txt", out));
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(mb::EmbeddedName("fr", "ccfont"), "fr.ccfont.txt");
}

TEST(BuiltInPacks, InterfacePacksAgree) {
    mb::InterfaceText en, pt;
    std::string error;
    ASSERT_TRUE(mb::LoadEmbeddedInterface("en", en, error)) << error;
    ASSERT_TRUE(mb::LoadEmbeddedInterface("pt-BR", pt, error)) << error;
    for (const auto& row : en.rows) EXPECT_EQ(row.source, row.translation);
    // Every Portuguese source is an English one, in the English order, and every translated
    // format takes the same arguments as its source.
    auto check = [](const std::vector<mb::InterfaceRow>& en_list,
                    const std::vector<mb::InterfaceRow>& pt_list) {
        // This index never moves back, which is what enforces the order. With English A, B, C, a
        // Portuguese list of A, C passes, but C, A runs off the end while looking for A.
        size_t at = 0;
        for (const auto& row : pt_list) {
            while (at < en_list.size() && en_list[at].source != row.source) ++at;
            EXPECT_LT(at, en_list.size()) << row.source;
            EXPECT_EQ(mb::FormatConversions(row.translation), mb::FormatConversions(row.source))
                << row.source;
        }
    };
    check(en.rows, pt.rows);
    check(en.phrases, pt.phrases);
    EXPECT_TRUE(mb::HasEmbeddedInterface("en"));
    EXPECT_TRUE(mb::HasEmbeddedInterface("pt-BR"));
}

TEST(BuiltInPacks, PortugueseInterface) {
    mb::ResetInterfaceTablesForTesting();
    mb::SetUiLanguage(mb::InterfaceLanguageFor("pt-BR"));
    EXPECT_STREQ(mb::Tr("Play"), "Jogar");
    EXPECT_EQ(mb::TrFormat("Slot %d", 3), "Espa\xC3\xA7o 3");
    EXPECT_EQ(mb::TrMessage("Cannot read /tmp/x"), "N\xC3\xA3o foi poss\xC3\xADvel ler /tmp/x");
    // Puts the shared language back to English so that later tests do not see Portuguese.
    mb::SetUiLanguage("en");
    EXPECT_STREQ(mb::Tr("Play"), "Play");
    mb::ResetInterfaceTablesForTesting();
}

TEST(BuiltInPacks, NoGameContentIsCarried) {
    // The program carries only its own interface texts, so no language has speech-subtitle
    // text and the launcher offers the edition's language alone.
    EXPECT_EQ(mb::LanguageChoices(), std::vector<std::string>{"original"});
    // German is not among the choices, so the result is the second argument.
    EXPECT_EQ(mb::ResolveLanguage("de", "en"), "en");
}

}  // namespace
