/*
 * Checks how script edits are parsed, applied and looked up, from the text of a section to the
 * state reported for a whole installation. The first two tests work on section text and on byte
 * vectors, while the later ones write files and read them back through a SourceSet. The built-in
 * entries come from the synthetic catalogue, whose game supplies the old and new script bytes that
 * the digests are compared with. A failed application must leave an error text and no output.
 */
#include <gtest/gtest.h>

#include "install/versions/script_fixes.h"
#include "install/versions/validation.h"
#include "synthetic_catalogue.h"

namespace {

using namespace mbtest;

// As long as a SHA-256 digest in hex, so it passes a length check without belonging to any
// content.
const std::string kDigest(64, 'a');

// Everything a section needs except its edits, so that a case can vary the edits alone. Cases that
// spoil another key spell out the whole section.
std::string Section(const std::string& body) {
    return "[s]\nscript = a.s02\ngroup = G\nfrom = 3|" + kDigest + "\nto = 3|" + kDigest + "\n" +
           body;
}

TEST(ScriptFixes, ParsesOnlyValidSections) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {Section("edits = 1:ab\n"), true},
        {Section("edits = 1:ab;\n"), true},
        {Section("edits =  7:AB;2:00\n"), true},
        {Section("edits = 1:ab;;2:00\n"), false},
        {Section("edits = 1:\n"), false},
        {Section("edits = 1:abc\n"), false},
        {Section("edits = 1:zz\n"), false},
        {Section("edits = :ab\n"), false},
        {Section("edits =\n"), false},
        {"[s]\nscript = a\ngroup =\nfrom = 3|" + kDigest + "\nto = 3|" + kDigest +
             "\nedits = 1:ab\n",
         false},
        {"[s]\nscript = a\ngroup = G\nfrom = 0|" + kDigest + "\nto = 3|" + kDigest +
             "\nedits = 1:ab\n",
         false},
        {"[s]\nscript = a\ngroup = G\nfrom = 3|" + kDigest.substr(1) + "\nto = 3|" + kDigest +
             "\nedits = 1:ab\n",
         false},
    };
    // An invalid section is dropped whole and yields no entry. One trailing semicolon is accepted,
    // but an empty piece between two edits, an odd number of hex digits, a size of 0 or a digest
    // of 63 characters is not.
    for (const Case& k : cases)
        EXPECT_EQ(mb::ParseScriptFixes(k.text).size(), k.valid ? 1u : 0u) << k.text;
    // A section without the script keys gives no entry and does not disturb the valid one before
    // it. The script name comes back in capitals.
    auto fixes = mb::ParseScriptFixes(Section("edits = 1:ab\n") + "[t]\nname = release\n");
    ASSERT_EQ(fixes.size(), 1u);
    EXPECT_EQ(fixes[0].script, "A.S02");
    // The override's sections replace the built-in ones key by key.
    const mb::ScriptFix* fix = mb::FindScriptFix("compan02.s02");
    ASSERT_NE(fix, nullptr);
    EXPECT_EQ(fix->from_sha256, Digest(Game().s02_old));
}

TEST(ScriptFixes, ApplyChecksTheEditsAndBothDigests) {
    const mb::ScriptFix& fix = *mb::FindScriptFix("COMPAN24.S10");
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(mb::ApplyScriptFix(fix, Game().s10_old, out, &error)) << error;
    EXPECT_EQ(out, Game().s10_new);
    // The input is already the new script, so its digest is not the expected starting one. The
    // output still holds the previous success and has to be emptied.
    EXPECT_FALSE(mb::ApplyScriptFix(fix, Game().s10_new, out, &error));
    EXPECT_EQ(error, "COMPAN24.S10: not the release's original script");
    EXPECT_TRUE(out.empty());

    // Offset 300 is the end of the old script, and the new one ends at 305. Five bytes may
    // therefore be appended at 300, but six run past the new end and a start at 301 would leave a
    // gap. Edits must also ascend without overlap: two bytes at 20 reach 22, so a second edit at
    // 21 is refused, while one byte at 20 followed by one at 21 is accepted. A wrong byte inside
    // the bounds is caught by the final digest.
    struct Case {
        std::vector<mb::ScriptEdit> edits;
        const char* error;
    } cases[] = {
        {{{20, {0xC9, 0x13}}, {300, {0xD6, 0, 0xF4, 0xCA, 0x12}}}, nullptr},
        {{{300, {0xD6, 0, 0xF4, 0xCA, 0x12}}, {20, {0xC9, 0x13}}},
         "an edit lies outside the script"},
        {{{20, {0xC9, 0x13}}, {21, {0x13}}}, "an edit lies outside the script"},
        {{{301, {0}}}, "an edit lies outside the script"},
        {{{300, {1, 2, 3, 4, 5, 6}}}, "an edit lies outside the script"},
        {{{20, {0xC9}}, {21, {0x13}}, {300, {0xD6, 0, 0xF4, 0xCA, 0x12}}}, nullptr},
        {{{20, {0xC9, 0x14}}, {300, {0xD6, 0, 0xF4, 0xCA, 0x12}}},
         "the result is not the 1.2 script"},
    };
    for (const Case& k : cases) {
        // Copies the catalogue entry so that sizes and digests stay valid and the edits alone
        // decide the outcome.
        mb::ScriptFix f = fix;
        f.edits = k.edits;
        bool ok = mb::ApplyScriptFix(f, Game().s10_old, out, &error);
        EXPECT_EQ(ok, k.error == nullptr);
        if (k.error) {
            EXPECT_EQ(error, std::string("COMPAN24.S10: ") + k.error);
        }
    }
}

TEST(ScriptFixes, GroupMembers) {
    TempDir dir;
    // Every call rewrites G and opens a new set, so no earlier lookup can answer for the new
    // bytes. The set is gone when the lambda returns, and the returned file has to work without
    // it.
    auto group = [&](const std::vector<uint8_t>& bytes) {
        WriteFile(dir / "G", bytes);
        mb::SourceSet set(mb::InstallRoots(dir.path(), {}));
        return set.Find("G");
    };
    std::vector<uint8_t> out;
    std::string error;
    std::vector<uint8_t> g =
        BuildGroup({{"ONE", Bytes("111")}, {"Two", Bytes("22")}, {"ONE", Bytes("3")}});
    ASSERT_TRUE(mb::ReadGroupMember(group(g), "one", out, &error));
    EXPECT_EQ(out, Bytes("3"));  // the later entry wins; the last member runs to the end
    ASSERT_TRUE(mb::ReadGroupMember(group(g), "TWO", out, &error));
    EXPECT_EQ(out, Bytes("22"));
    EXPECT_FALSE(mb::ReadGroupMember(group(g), "three", out, &error));
    EXPECT_EQ(error, "three is not in its group");
    std::vector<uint8_t> thirteen = BuildGroup({{"ABCDEFGHIJKLM", Bytes("x")}});
    EXPECT_TRUE(mb::ReadGroupMember(group(thirteen), "abcdefghijklm", out, &error));
    // A directory is a 16-bit count followed by 22 bytes per entry. All 4097 entries are present
    // here, so the refusal comes from the count and not from missing bytes.
    std::vector<uint8_t> big(2 + 22 * 4097, 0);
    Put16(big, 0, 4097);
    EXPECT_FALSE(mb::ReadGroupMember(group(big), "x", out, &error));
    EXPECT_EQ(error, "the group of x has no directory");
    // One byte is too short even for the count, which gives a different error from a bad
    // directory.
    EXPECT_FALSE(mb::ReadGroupMember(group({1}), "x", out, &error));
    EXPECT_EQ(error, "cannot read the group of x");
}

TEST(ScriptFixes, WhereTheOneTwoCopiesComeFrom) {
    const SyntheticGame& g = Game();
    const mb::GameVersion& retail = *mb::FindVersion("t-retail");
    // Builds one installation per combination and returns the states in catalogue order,
    // COMPAN02.S02 before COMPAN24.S10.
    auto states = [&](bool store, bool own_patch, bool loaded_patch, bool bad_own) {
        TempDir dir, patch;
        WriteTree(dir.path(), g.Install(store));
        if (own_patch) WriteTree(dir / "PATCH", g.Patch());
        if (bad_own) WriteFile(dir / "PATCH/COMPAN02.S02", Pattern(200, 3));
        WriteTree(patch.path(), g.Patch());
        mb::InstallRoots roots = mb::RootsOf(dir.path());
        if (loaded_patch) roots.patch = patch.path();
        mb::SourceSet set(roots);
        std::vector<mb::ScriptState> out;
        for (const auto& c : mb::CheckScriptFixes(retail, set)) out.push_back(c.state);
        return out;
    };
    using S = mb::ScriptState;
    EXPECT_EQ(states(true, false, false, false), (std::vector<S>{S::InRelease, S::InRelease}));
    EXPECT_EQ(states(false, true, false, false), (std::vector<S>{S::InPatch, S::InPatch}));
    // The loaded patch holds finished copies too, yet the state is MadeFromRelease; InPatch is
    // reported for the installation's own PATCH folder.
    EXPECT_EQ(states(false, false, true, false),
              (std::vector<S>{S::MadeFromRelease, S::MadeFromRelease}));
    // The wrong file in PATCH is judged before the good copy in the group, and it affects its own
    // script alone.
    EXPECT_EQ(states(true, false, false, true), (std::vector<S>{S::UnknownRevision, S::InRelease}));
    EXPECT_STREQ(mb::ScriptStateName(S::MadeFromRelease), "made from the release's own script");
    // A value outside the enumeration gives an empty name, not a null pointer.
    EXPECT_STREQ(mb::ScriptStateName(static_cast<S>(9)), "");
}

}  // namespace
