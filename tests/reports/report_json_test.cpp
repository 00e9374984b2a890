/*
 * Pins down a small strict JSON reader and the string writer that goes with it. Parse takes a
 * whole text and gives back one value or nothing, and the lookups on that value fall back to
 * defaults instead of failing. Quote accepts arbitrary bytes, and the last test feeds its output
 * back to Parse to show that the two agree.
 */
#include "reports/report_json.h"

#include <gtest/gtest.h>

namespace mb::json {
namespace {

// Finds the depth limit: a number may sit inside eight arrays but not nine, while nine nested
// arrays pass if the innermost is empty.
std::string Nested(int depth, const char* inner) {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(ReportJson, RefusesWhatIsNotOneStrictValue) {
    // Besides broken syntax, this refuses fractions, exponents, leading zeros and 19-digit
    // numbers; 18 digits pass and fit in int64_t. Strings may not hold raw control characters,
    // half of a surrogate pair, overlong UTF-8 (C0 80), encoded surrogates (ED A0 80) or code
    // points above U+10FFFF (F5).
    for (std::string text : {std::string(""),
                             std::string("   "),
                             std::string("[1,]"),
                             std::string("{\"a\":1,}"),
                             std::string("{a:1}"),
                             std::string("{\"a\" 1}"),
                             std::string("[1 2]"),
                             std::string("1.5"),
                             std::string("1e3"),
                             std::string("-"),
                             std::string("+1"),
                             std::string("01"),
                             std::string("-01"),
                             std::string("1234567890123456789"),
                             std::string("nul"),
                             std::string("tru"),
                             std::string("truex"),
                             Nested(9, "1"),
                             Nested(10, ""),
                             std::string("\"a\tb\""),
                             std::string("\"a\nb\""),
                             std::string("\"\\uDE00\""),
                             std::string("\"\\uD83D\""),
                             std::string("\"\\q\""),
                             std::string("\"\xC0\x80\""),
                             std::string("\"\xED\xA0\x80\""),
                             std::string("\"\xF5\x80\x80\x80\"")})
        EXPECT_FALSE(Parse(text)) << text;
}

TEST(ReportJson, ReadsValuesAndKeepsDuplicates) {
    for (std::string text :
         {std::string("0"), std::string("-0"), std::string("-12"),
          std::string("123456789012345678"), std::string("true  "), Nested(8, "1"), Nested(9, "")})
        EXPECT_TRUE(Parse(text)) << text;
    auto empty = Parse("  {}  ");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->kind, Value::Kind::Object);
    // All six members are kept and a lookup takes the first match, so a is 1. The first b is a
    // string, so BoolOr returns false rather than moving on to the later true. The surrogate pair
    // D83D DE00 becomes the four bytes F0 9F 98 80.
    auto v = Parse(
        "{\"a\":1,\"a\":2,\"s\":\"\\u00e9\\uD83D\\uDE00\",\"b\":\"x\",\"b\":true,\"z\":"
        "\"\\u0000\"}");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->members.size(), 6u);
    EXPECT_EQ(v->NumberOr("a"), 1);
    EXPECT_EQ(v->StringOr("s"), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_FALSE(v->BoolOr("b"));
    // Built with a length, since a literal would end at the zero byte.
    EXPECT_EQ(v->StringOr("z"), std::string(1, '\0'));
    EXPECT_EQ(Parse("-0")->number, 0);
    auto arr = Parse("[1]");
    // Lookups on an array or a number find nothing and return the default.
    EXPECT_FALSE(arr->Find("a"));
    EXPECT_EQ(arr->NumberOr("a"), 0);
    EXPECT_EQ(Parse("7")->StringOr("a"), "");
}

TEST(ReportJson, QuoteAlwaysWritesValidJson) {
    EXPECT_EQ(Quote(""), "\"\"");
    EXPECT_EQ(Quote("a\r\tb\n\"\\/\x08\x0c\x7f"),
              "\"a\\u000d\\tb\\n\\\"\\\\/\\u0008\\u000c\\u007f\"");
    // The literal is split because \xFFb would be read as one hex escape.
    EXPECT_EQ(Quote("a\xFF"
                    "b"),
              "\"a\\ufffdb\"");
    // Each byte of a cut-off sequence gets its own replacement character, so two bytes give two.
    EXPECT_EQ(Quote("\xE2\x82"), "\"\\ufffd\\ufffd\"");
    EXPECT_EQ(Quote("\xC3\xA9"), "\"\xC3\xA9\"");
    std::string all;
    // Covers all 256 byte values, including zero and bytes that are not valid UTF-8.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    auto back = Parse(Quote(all));
    ASSERT_TRUE(back);
}

}  // namespace
}  // namespace mb::json
