/*
 * Checks how version texts are parsed, printed and ranked. ParseVersion either yields nothing or a
 * value whose ToString gives the normalized text, so most parsing cases are round trips through
 * both. The ranking tests use a local helper that parses two texts and passes them to
 * SemanticVersion::Compare, whose answer must be exactly -1, 0 or 1.
 */
#include "update/semantic_version.h"

#include <gtest/gtest.h>

namespace qrv::update {
namespace {

TEST(SemanticVersion, AcceptsTrimmedTextAndOneLeadingV) {
    for (const char* text : {" 1.2.3\r\n", " v1.2.3\r\n", " V1.2.3\r\n", "1.2.3"}) {
        auto v = ParseVersion(text);
        ASSERT_TRUE(v) << text;
        EXPECT_EQ(v->ToString(), "1.2.3") << text;
    }
}

TEST(SemanticVersion, RefusesMalformedTexts) {
    // Surrounding spaces, CR and LF are trimmed, but a vertical tab is not. The last text is 2^64,
    // one more than an unsigned 64-bit number holds; one less is accepted in the next test.
    for (const char* text : {"v",
                             "vv1.2.3",
                             "v 1.2.3",
                             "1.2",
                             "1.2.3.4",
                             "1..3",
                             "1.2.",
                             "01.2.3",
                             "1.02.3",
                             "-1.2.3",
                             "1.2 .3",
                             "",
                             "1.2.3-01",
                             "1.2.3-",
                             "1.2.3+",
                             "1.2.3-rc..1",
                             "1.2.3-rc.",
                             "1.2.3+a+b",
                             "1.2.3-r\xc3\xa9",
                             "\v1.2.3",
                             "18446744073709551616.0.0"})
        EXPECT_FALSE(ParseVersion(text)) << text;
}

TEST(SemanticVersion, KeepsPreReleaseAndBuild) {
    // A leading zero is allowed in "0a", which is not purely numeric, and in build parts such as
    // "001", though "1.2.3-01" is refused.
    for (const char* text : {"0.0.0", "18446744073709551615.0.0", "1.2.3-0", "1.2.3-0a",
                             "1.2.3-x-y.7", "1.2.3+001.sha-5"}) {
        auto v = ParseVersion(text);
        ASSERT_TRUE(v) << text;
        EXPECT_EQ(v->ToString(), text);
    }
    auto a = ParseVersion("1.2.3+build-7");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->pre_release.empty());
    EXPECT_EQ(a->build, "build-7");
    auto b = ParseVersion("1.2.3-rc.1+build-7");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->pre_release, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(b->build, "build-7");
    auto c = ParseVersion("1.2.3-rc.1+b");
    EXPECT_EQ(c->CoreString(), "1.2.3");
    EXPECT_EQ(c->ToString(), "1.2.3-rc.1+b");
}

// Both results are dereferenced without a check, so pass only texts that parse.
int Compare(const char* a, const char* b) {
    return SemanticVersion::Compare(*ParseVersion(a), *ParseVersion(b));
}

TEST(SemanticVersion, RanksByPrecedence) {
    const char* order[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                           "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                           "1.1.0",       "2.0.0"};
    // Each of the 11 versions meets all 11, itself included, so both directions and equality are
    // covered.
    for (size_t i = 0; i < std::size(order); ++i)
        for (size_t j = 0; j < std::size(order); ++j)
            EXPECT_EQ(Compare(order[i], order[j]), i < j ? -1 : (i > j ? 1 : 0))
                << order[i] << " vs " << order[j];
}

TEST(SemanticVersion, LongNumericIdentifiersCompareWithoutOverflow) {
    // Both numbers exceed 64 bits. Compared as plain text, "9..." would rank above "1...", yet the
    // 20-digit number must rank below the 21-digit one.
    EXPECT_EQ(Compare("1.0.0-99999999999999999999", "1.0.0-100000000000000000000"), -1);
    EXPECT_EQ(Compare("1.0.0-100000000000000000000", "1.0.0-99999999999999999999"), 1);
    EXPECT_EQ(Compare("1.0.0+a", "1.0.0"), 0);
    EXPECT_EQ(Compare("1.0.0-RC", "1.0.0-rc"), -1);
    EXPECT_EQ(Compare("1.0.0-1", "1.0.0-a"), -1);
}

}  // namespace
}  // namespace qrv::update
