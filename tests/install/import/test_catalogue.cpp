/*
 * Checks how catalogue text becomes a list of releases and how a release is then found by id or by
 * its executable. A global object in the test binary writes the synthetic catalogue and names it
 * in an environment variable before the tests start, so the shared list holds the built-in
 * releases followed by the synthetic ones. That list is read once per process, so these tests must
 * not change the override; the one that does runs in a child process. The parser itself is tested
 * on a text of its own.
 */
#include <gtest/gtest.h>

#include "install/versions/catalogue.h"
#include "synthetic_catalogue.h"

namespace {

using namespace mbtest;

// Pins the built-in data as well as the order: a release added to the built-in text must be added
// here too.
TEST(Catalogue, BuiltInReleasesComeFirstInIdOrderThenTheOverride) {
    const auto& list = mb::KnownVersions();
    std::vector<std::string> ids;
    for (const auto& v : list) ids.push_back(v.id);
    std::vector<std::string> expected = {"gog-de",    "gog-en",       "gog-fr",   "gog-ptbr",
                                         "repack-ru", "retail-en",    "t-retail", "t-russian",
                                         "t-store",   "t-unsupported"};
    EXPECT_EQ(ids, expected);

    const mb::GameVersion* retail = mb::FindVersion("retail-en");
    ASSERT_NE(retail, nullptr);
    EXPECT_EQ(mb::VersionLabel(*retail), "Retail CD-ROM English v1.05");
    EXPECT_EQ(retail->run_as, "PATCH/MB_V12.EXE");
    ASSERT_EQ(retail->executables.size(), 2u);
    EXPECT_EQ(retail->executables[1].path, "PATCH/MB_V12.EXE");
    EXPECT_EQ(retail->key_files.size(), 7u);
    EXPECT_EQ(retail->required.size(), 13u);
    // The retail CD becomes the same program as the English store release once patched, so the two
    // digests must be equal.
    EXPECT_EQ(retail->code_sha256, mb::FindVersion("gog-en")->exe_sha256);
    EXPECT_FALSE(mb::FindVersion("gog-de")->captions);
    EXPECT_EQ(mb::FindVersion("gog-en")->run_as, "MB.EXE");
    EXPECT_EQ(mb::FindVersion("gog-en")->prepared_version, "1.2");
    // The Russian repack is a variant with a marker that carries a digest.
    const mb::GameVersion* ru = mb::FindVersion("repack-ru");
    ASSERT_NE(ru, nullptr);
    EXPECT_EQ(ru->variant_of, "retail-en");
    EXPECT_EQ(ru->variant_marker.size, 173966);
    // The voice file is compared by size only, except in the Russian variant.
    EXPECT_TRUE(retail->key_files[3].sha256.empty());
    EXPECT_FALSE(ru->key_files[3].sha256.empty());
    // Lookup is by exact case. Ids are lower-cased while parsing, so a caller has to pass the
    // lower-case form.
    EXPECT_EQ(mb::FindVersion("RETAIL-EN"), nullptr);
    EXPECT_EQ(mb::FindVersion("t-unsupported")->supported, false);
}

// Packs one malformed or unusual value into nearly every key, to show that a bad piece is dropped
// or replaced by a default while the rest of the entry survives.
TEST(Catalogue, ParsesKeysListsAndEntries) {
    std::string text =
        "top = 1\n"
        "[NoName]\nsource = x\n"
        "[Plain]\nname = Plain\n"
        "[full]\nname = Full\nsource = Src\nversion = 2\nsupported = YES\ncaptions = Off\n"
        "exe = GAME.EXE\nexe_size = 12abc\nexe_sha256 = ABCDEF\n"
        "also_exe = A.EXE|10;B.EXE|11|FF;;C.EXE|x|aa\n"
        "key_files = K1|5|;K2|0|DD;K3| 7 |ee;bad;K4|-3|0a\n"
        "required = A||B| C\n"
        "script_fixes = S1|S2\n"
        "[weird]\nname = W\nsupported = maybe\nexe_size = 99999999999999999999999\n"
        "[var1]\nname = V1\nvariant_of = full\n"
        "[var2]\nname = V2\nvariant_of = full\nvariant_marker = M|3\n"
        "[var3]\nname = V3\nvariant_of = full\nvariant_marker = M|3|AB\n";
    std::vector<mb::GameVersion> list = mb::ParseVersions(text);
    std::vector<std::string> ids;
    for (const auto& v : list) ids.push_back(v.id);
    // NoName is dropped for its missing name, var1 for its missing marker and var2 for a marker
    // without a digest. The others come out sorted by id, not in the order of the text.
    EXPECT_EQ(ids, (std::vector<std::string>{"full", "plain", "var3", "weird"}));

    const mb::GameVersion& full = list[0];
    // Without an edition key the source is used, and without prepared_version the version is used.
    EXPECT_EQ(full.edition, "Src");
    EXPECT_EQ(full.prepared_version, "2");
    EXPECT_TRUE(full.supported);
    EXPECT_FALSE(full.captions);
    // Reading stops at the first character that is not a digit, so 12abc gives 12.
    EXPECT_EQ(full.exe_size, 12);
    EXPECT_EQ(full.exe_sha256, "abcdef");
    EXPECT_EQ(full.code_sha256, "abcdef");
    EXPECT_EQ(full.run_as, "GAME.EXE");
    ASSERT_EQ(full.executables.size(), 2u);  // own entry, then B.EXE (A has no digest, C no size)
    EXPECT_EQ(full.executables[1].path, "B.EXE");
    EXPECT_EQ(full.executables[1].sha256, "ff");
    // K1 to K4 are kept, even with an empty digest or a negative size; the piece without any
    // separator is dropped.
    ASSERT_EQ(full.key_files.size(), 4u);
    EXPECT_EQ(full.key_files[0].path, "K1");
    EXPECT_TRUE(full.key_files[0].sha256.empty());
    EXPECT_EQ(full.key_files[2].sha256, "ee");  // blanks stay in the pieces
    EXPECT_EQ(full.key_files[3].size, -3);
    // The empty piece between the two bars disappears, but the blank before C stays.
    EXPECT_EQ(full.required, (std::vector<std::string>{"A", "B", " C"}));
    EXPECT_EQ(full.script_fixes, (std::vector<std::string>{"S1", "S2"}));

    const mb::GameVersion& plain = list[1];
    ASSERT_EQ(plain.executables.size(), 1u);
    // With no exe key the path falls back to MB.EXE and the size to 0.
    EXPECT_EQ(plain.executables[0].path, "MB.EXE");
    EXPECT_EQ(plain.executables[0].size, 0);
    EXPECT_EQ(mb::VersionLabel(plain), "Plain");
    EXPECT_EQ(list[2].variant_marker.sha256, "ab");
    // A word that is neither yes nor no leaves the default, which is supported.
    EXPECT_TRUE(list[3].supported);
    EXPECT_EQ(list[3].exe_size, 0);  // out of range: no size, the list is still built
}

TEST(Catalogue, CatalogTextHoldsTheOverrideAfterTheBuiltInText) {
    const std::string& text = mb::CatalogText();
    EXPECT_EQ(text.compare(0, std::strlen(mb::kGameVersionsIni), mb::kGameVersionsIni), 0);
    // One newline joins the two texts, so a section header in the override starts on its own line.
    EXPECT_EQ(text.substr(std::strlen(mb::kGameVersionsIni)), "\n" + Game().Catalogue());
}

TEST(Catalogue, IdentifiesTheFirstNonVariantReleaseThatListsTheExecutable) {
    TempDir dir;
    WriteFile(dir / "a.exe", Game().exe12);
    WriteFile(dir / "b.exe", Game().exe105);
    std::string digest, error;
    // t-store has this file as its main executable and t-retail only as also_exe. t-retail still
    // wins because it comes first in the list.
    const mb::GameVersion* v = mb::IdentifyExecutable(dir / "a.exe", &digest, &error);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->id, "t-retail");  // never t-russian, which lists the same file
    EXPECT_EQ(digest, Digest(Game().exe12));
    // Both output pointers may be null when the caller wants only the release.
    v = mb::IdentifyExecutable(dir / "b.exe", nullptr, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->id, "t-retail");
}

// The release list and the catalogue text come from one reading of the override file: a file
// changed after the first use changes neither. Runs in a fresh process of its own.
TEST(CatalogueDeathTest, OverrideIsReadOnceForListAndText) {
    // The threadsafe style starts the test binary again for the child, so the catalogue has not
    // been read there yet and the new override takes effect.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    fs::path file = dir / "versions.ini";
    EXPECT_EXIT(
        {
            WriteText(file, "[x-one]\nname = One\n");
            setenv("MIREBROOK_VERSIONS_FILE", file.c_str(), 1);
            bool listed = mb::FindVersion("x-one") != nullptr;
            WriteText(file, "[x-two]\nname = Two\n");
            const std::string& text = mb::CatalogText();
            bool same =
                text.find("x-one") != std::string::npos && text.find("x-two") == std::string::npos;
            std::exit(listed && same && !mb::FindVersion("x-two") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
