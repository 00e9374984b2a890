/*
 * Pins the JSON reader's error messages, its nesting limit and the values it returns. Malformed
 * texts are paired with the exact sentence expected, then documents at the limit and one mixed
 * document are read successfully. Callers see these sentences, so changing the wording or the
 * order of checks breaks the tables.
 */
#include "update/release_json.h"

#include <gtest/gtest.h>

namespace qrv::update::json {
namespace {

// If the text parses after all, the check fails and the returned message is empty, so the caller's
// comparison fails as well.
std::string ErrorOf(std::string_view text) {
    std::string error;
    EXPECT_FALSE(Parse(text, &error)) << text;
    return error;
}

// Builds depth containers around a 1: Nested(2, '{', '}') gives {"k":{"k":1}}.
std::string Nested(int depth, char open, char close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open == '{' ? "{\"k\":" : std::string(1, open);
    s += "1";
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

TEST(ReleaseJson, ReportsTheFirstErrorAsOneSentence) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "unexpected end of JSON"},
        {" \t\r\n", "unexpected end of JSON"},
        {"[", "unexpected end of JSON"},
        {"\xEF\xBB\xBF{}", "invalid JSON number"},
        {"1 2", "unexpected text after the JSON value"},
        {"01", "unexpected text after the JSON value"},
        {"truex", "unexpected text after the JSON value"},
        {"{", "expected a JSON string"},
        {"{\"a\":1,}", "expected a JSON string"},
        {"[1", "expected ',' or ']' in a JSON array"},
        {"[truex]", "expected ',' or ']' in a JSON array"},
        {"[1,]", "invalid JSON number"},
        {"{\"a\":1", "expected ',' or '}' in a JSON object"},
        {"{\"a\"", "expected ':' after a JSON object key"},
        {"{\"a\":1,\"a\":2}", "duplicate JSON object key"},
        {"{\"a\":1,\"\\u0061\":2}", "duplicate JSON object key"},
        {Nested(65, '[', ']'), "JSON nesting is too deep"},
        {Nested(65, '{', '}'), "JSON nesting is too deep"},
        {"\"abc", "unfinished JSON string"},
        {"\"a\tb\"", "control character in a JSON string"},
        {"\"a\nb\"", "control character in a JSON string"},
        {"\"\\", "unfinished escape in a JSON string"},
        {"\"\\x\"", "invalid escape in a JSON string"},
        {"\"\xE9\"", "invalid UTF-8 in a JSON string"},
        {"\"\\u12zz\"", "invalid unicode escape in a JSON string"},
        {"\"\\u12\"", "unfinished unicode escape in a JSON string"},
        {"\"\\uD83Dabc\"", "unpaired high surrogate in a JSON string"},
        {"\"\\uD83D\\u0041\"", "invalid low surrogate in a JSON string"},
        {"\"\\uDE00\"", "unpaired low surrogate in a JSON string"},
        {"tru", "invalid JSON literal"},
        {"nul", "invalid JSON literal"},
        {"True", "invalid JSON number"},
        {"NULL", "invalid JSON number"},
        {"+1", "invalid JSON number"},
        {"-", "invalid JSON number"},
        {".5", "invalid JSON number"},
        {"1.", "invalid JSON number"},
        {"1e", "invalid JSON number"},
        {"1e400", "invalid JSON number"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
}

TEST(ReleaseJson, AcceptsDepthLimitAndMixedNesting) {
    EXPECT_TRUE(Parse(Nested(64, '[', ']')));
    EXPECT_TRUE(Parse(Nested(64, '{', '}')));
    std::string mixed;
    // Each round opens an array and an object, so 32 rounds make 64 levels. Both kinds share one
    // count, and the extra array below makes 65.
    for (int i = 0; i < 32; ++i) mixed += "[{\"k\":";
    mixed += "0";
    for (int i = 0; i < 32; ++i) mixed += "}]";
    EXPECT_TRUE(Parse(mixed));
    std::string error;
    EXPECT_FALSE(Parse("[" + mixed + "]", &error));
    EXPECT_EQ(error, "JSON nesting is too deep");
}

TEST(ReleaseJson, ReadsNumbersStringsAndContainers) {
    auto v = Parse(
        " {\"b\":[-0, 9223372036854775807, 9223372036854775808, 1.0, 1e2],"
        " \"a\":\"\\u00e9\\uD83D\\uDE00\\u0000\xC3\xA9\", \"c\":true, \"d\":null} ");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->AsObject().size(), 4u);
    EXPECT_EQ(v->AsObject().begin()->first, "a");  // members are kept in key order
    const Value* b = v->Find("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->At(0)->AsInt64(), 0);
    EXPECT_EQ(b->At(1)->AsInt64(), INT64_MAX);
    // One more than the largest 64-bit integer is still a number, but it has no integer value
    // instead of a wrapped one.
    EXPECT_FALSE(b->At(2)->AsInt64());
    EXPECT_EQ(b->At(2)->kind, Kind::Number);
    // 1.0 is whole, yet its fraction keeps it from counting as an integer.
    EXPECT_FALSE(b->At(3)->AsInt64());
    EXPECT_DOUBLE_EQ(b->At(4)->number, 100.0);
    // An index past the end, here 5 in a list of five, gives null.
    EXPECT_FALSE(b->At(5));
    // The length is given because the text holds a zero byte: 2 bytes for the escaped letter, 4
    // for the surrogate pair, 1 for the zero and 2 for the raw letter make 9.
    EXPECT_EQ(v->Find("a")->text, std::string("\xC3\xA9\xF0\x9F\x98\x80\0\xC3\xA9", 9));
    EXPECT_TRUE(v->Find("c")->boolean);
    EXPECT_EQ(v->Find("d")->kind, Kind::Null);
    // Asking a string for a member or for elements yields nothing instead of failing, so lookups
    // can be chained without checking the kind first.
    EXPECT_FALSE(v->Find("a")->Find("x"));
    EXPECT_TRUE(v->Find("a")->AsArray().empty());
}

TEST(ReleaseJson, ErrorLeftAloneOnSuccess) {
    std::string error = "kept";
    EXPECT_TRUE(Parse("[]", &error));
    // Success does not clear the message, so callers must go by the result and not by an empty
    // error.
    EXPECT_EQ(error, "kept");
}

}  // namespace
}  // namespace qrv::update::json
