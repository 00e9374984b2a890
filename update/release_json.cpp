/*
 * Parses JSON text into a tree of Value records by recursive descent. One Parser walks the input
 * with a single position: ParseValue picks a method by the next character, and containers call it
 * again for their members. Any failure returns false up through every level, and only the first
 * message is kept. Containers are held by shared pointers to const data, so copying a Value shares
 * its children, and lookups return pointers or references into that shared data.
 */
#include "update/release_json.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qrv::update::json {
namespace {

constexpr int kMaxDepth = 64;

// A static object gives AsArray something to refer to that outlives the call; EmptyObject does the
// same for AsObject.
const Array& EmptyArray() {
    static const Array empty;
    return empty;
}

const Object& EmptyObject() {
    static const Object empty;
    return empty;
}

// Splits the code point into groups of six bits from the low end, with the rest in the lead byte.
// 0xE9 gives C3 A9, 0x20AC gives E2 82 AC. The caller has already ruled out surrogates and values
// above 0x10FFFF.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Structural check only: lead byte, the right number of continuation bytes.
bool WellFormedUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0)
            extra = 1;
        else if ((c & 0xF0) == 0xE0)
            extra = 2;
        else if (c >= 0xF0 && c <= 0xF7)
            extra = 3;
        else
            return false;
        // A sequence cut off by the end of the string is refused, as is any follower outside 0x80
        // to 0xBF. A stray continuation byte in lead position has already failed above.
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= s.size()) return false;
            unsigned char n = static_cast<unsigned char>(s[i + k]);
            if (n < 0x80 || n > 0xBF) return false;
        }
        i += extra + 1;
    }
    return true;
}

// Good for one parse: after a failure position and depth stay where they were. position never
// exceeds input.size(), which the subtractions and substr calls rely on. input is only a view, so
// the text must outlive the parse, but the resulting values own their strings.
struct Parser {
    std::string_view input;
    size_t position = 0;
    int depth = 0;
    std::string error;

    // Returns false so that callers can report and leave in one statement. The first message wins,
    // being the one closest to the cause.
    bool Fail(const char* message) {
        if (error.empty()) error = message;
        return false;
    }
    bool AtEnd() const { return position >= input.size(); }
    // Needs AtEnd() to be false, since the index is not checked here.
    char Peek() const { return input[position]; }
    void SkipWhitespace() {
        while (!AtEnd()) {
            char c = Peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++position;
        }
    }

    bool Run(Value& out) {
        SkipWhitespace();
        if (!ParseValue(out)) return false;
        SkipWhitespace();
        // Refuses trailing text, so "{} x" fails although the object itself parsed.
        if (!AtEnd()) return Fail("unexpected text after the JSON value");
        return true;
    }

    bool ParseValue(Value& out) {
        SkipWhitespace();
        if (AtEnd()) return Fail("unexpected end of JSON");
        switch (Peek()) {
            case '{':
                return ParseObject(out);
            case '[':
                return ParseArray(out);
            case '"':
                out.kind = Kind::String;
                return ParseString(out.text);
            case 't':
                out.kind = Kind::Bool;
                out.boolean = true;
                return ParseLiteral("true");
            case 'f':
                out.kind = Kind::Bool;
                out.boolean = false;
                return ParseLiteral("false");
            case 'n':
                out.kind = Kind::Null;
                return ParseLiteral("null");
            default:
                // Any other character lands here, so a stray one is reported as an invalid number,
                // as is the "]" after the comma in "[1,]".
                return ParseNumber(out);
        }
    }

    bool ParseLiteral(std::string_view word) {
        // substr stops at the end of the input, so a cut-off "tru" simply compares unequal. Extra
        // letters as in "truex" are left for the caller, which expects a separator, a closing
        // bracket or the end.
        if (input.substr(position, word.size()) != word) return Fail("invalid JSON literal");
        position += word.size();
        return true;
    }

    // Called with position on the opening bracket, which it consumes. The depth limit bounds the
    // recursion and thus the stack: 64 nested containers pass and the 65th fails. Each successful
    // close lowers depth again, so siblings do not add up.
    bool Enter() {
        if (depth >= kMaxDepth) return Fail("JSON nesting is too deep");
        ++depth;
        ++position;
        return true;
    }

    bool ParseObject(Value& out) {
        if (!Enter()) return false;
        // Filled through this non-const pointer and attached to out only at the closing brace,
        // after which it is reachable only as const.
        auto members = std::make_shared<Object>();
        out.kind = Kind::Object;
        SkipWhitespace();
        if (!AtEnd() && Peek() == '}') {
            ++position;
            --depth;
            out.object = members;
            return true;
        }
        while (true) {
            SkipWhitespace();
            std::string key;
            // After a comma the loop comes back here and needs another key, so a trailing comma as
            // in {"a":1,} is an error.
            if (!ParseString(key)) return false;
            SkipWhitespace();
            if (AtEnd() || Peek() != ':') return Fail("expected ':' after a JSON object key");
            ++position;
            Value member;
            if (!ParseValue(member)) return false;
            if (!members->emplace(std::move(key), std::move(member)).second)
                return Fail("duplicate JSON object key");
            SkipWhitespace();
            if (!AtEnd() && Peek() == '}') {
                ++position;
                --depth;
                out.object = members;
                return true;
            }
            if (AtEnd() || Peek() != ',') return Fail("expected ',' or '}' in a JSON object");
            ++position;
        }
    }

    // Follows the same pattern as ParseObject: an empty array is handled before the loop, because
    // inside it a value is required each time round.
    bool ParseArray(Value& out) {
        if (!Enter()) return false;
        auto items = std::make_shared<Array>();
        out.kind = Kind::Array;
        SkipWhitespace();
        if (!AtEnd() && Peek() == ']') {
            ++position;
            --depth;
            out.array = items;
            return true;
        }
        while (true) {
            Value item;
            if (!ParseValue(item)) return false;
            items->push_back(std::move(item));
            SkipWhitespace();
            if (!AtEnd() && Peek() == ']') {
                ++position;
                --depth;
                out.array = items;
                return true;
            }
            if (AtEnd() || Peek() != ',') return Fail("expected ',' or ']' in a JSON array");
            ++position;
        }
    }

    // Reads exactly four digits and moves position only on success. For 00e9 value runs through 0,
    // 0, 14 and 14 * 16 + 9 = 233.
    bool ParseHex4(uint32_t& value) {
        if (input.size() - position < 4) return Fail("unfinished unicode escape in a JSON string");
        value = 0;
        for (int i = 0; i < 4; ++i) {
            char c = input[position + i];
            uint32_t d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return Fail("invalid unicode escape in a JSON string");
            value = value * 16 + d;
        }
        position += 4;
        return true;
    }

    bool ParseUnicodeEscape(std::string& out) {
        uint32_t cp;
        if (!ParseHex4(cp)) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (input.size() - position < 2 || input[position] != '\\' ||
                input[position + 1] != 'u')
                return Fail("unpaired high surrogate in a JSON string");
            position += 2;
            uint32_t low;
            if (!ParseHex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("invalid low surrogate in a JSON string");
            // Each surrogate carries ten bits. D83D DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 =
            // 0x1F600, and the largest pair gives 0x10FFFF.
            cp = 0x10000 + ((cp - 0xD800) * 0x400) + (low - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return Fail("unpaired low surrogate in a JSON string");
        }
        AppendUtf8(out, cp);
        return true;
    }

    // Used for both keys and string values, with position on the opening quote. Plain bytes are
    // copied as they come and escapes are decoded; out may hold partial text after a failure.
    bool ParseString(std::string& out) {
        if (AtEnd() || Peek() != '"') return Fail("expected a JSON string");
        ++position;
        out.clear();
        while (true) {
            if (AtEnd()) return Fail("unfinished JSON string");
            // Unsigned, so that UTF-8 bytes from 0x80 up are not mistaken for control characters
            // in the test below.
            unsigned char c = static_cast<unsigned char>(input[position++]);
            if (c == '"') break;
            if (c < 0x20) return Fail("control character in a JSON string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (AtEnd()) return Fail("unfinished escape in a JSON string");
            char e = input[position++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    if (!ParseUnicodeEscape(out)) return false;
                    break;
                default:
                    return Fail("invalid escape in a JSON string");
            }
        }
        // Checked once over the finished string, because raw bytes are copied one at a time and a
        // multi-byte character is complete only then.
        if (!WellFormedUtf8(out)) return Fail("invalid UTF-8 in a JSON string");
        return true;
    }

    bool Digit() const { return !AtEnd() && Peek() >= '0' && Peek() <= '9'; }

    // Walks the JSON grammar first and converts afterwards, so forms the C functions would accept,
    // such as "inf", hex or a leading "+", never reach them.
    bool ParseNumber(Value& out) {
        size_t start = position;
        if (!AtEnd() && Peek() == '-') ++position;
        if (!Digit()) return Fail("invalid JSON number");
        // A leading zero stands alone: "01" reads as 0 and the left-over "1" makes the caller
        // fail.
        if (Peek() == '0') {
            ++position;
        } else {
            while (Digit()) ++position;
        }
        bool integral = true;
        if (!AtEnd() && Peek() == '.') {
            integral = false;
            ++position;
            if (!Digit()) return Fail("invalid JSON number");
            while (Digit()) ++position;
        }
        if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
            integral = false;
            ++position;
            if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++position;
            if (!Digit()) return Fail("invalid JSON number");
            while (Digit()) ++position;
        }
        // A copy, because strtoll and strtod need a terminated string and input is a view into
        // longer text.
        std::string text(input.substr(start, position - start));
        out.kind = Kind::Number;
        if (integral) {
            // strtoll reports overflow through errno but never resets it, so an older value would
            // look like a failure.
            errno = 0;
            char* end = nullptr;
            long long v = std::strtoll(text.c_str(), &end, 10);
            // An integer too large for 64 bits, such as 9223372036854775808, is still a valid
            // number; it just has no integer form and is_integer stays false.
            if (errno == 0 && end && *end == '\0') {
                out.integer = v;
                out.is_integer = true;
            }
        }
        // Overflow gives an infinity: refused. A value too small for a double reads as 0.
        double d = std::strtod(text.c_str(), nullptr);
        if (!std::isfinite(d)) return Fail("invalid JSON number");
        out.number = d;
        return true;
    }
};

}  // namespace

// Answers only for numbers written without fraction or exponent: 5 gives 5, while 5.0 gives
// nothing although number is the same.
std::optional<int64_t> Value::AsInt64() const {
    if (kind == Kind::Number && is_integer) return integer;
    return std::nullopt;
}

// The pointer is tested besides the kind, as a Value set up by hand can have the kind without a
// container. A wrong kind reads as empty, so callers can loop without checking.
const Array& Value::AsArray() const {
    return kind == Kind::Array && array ? *array : EmptyArray();
}

const Object& Value::AsObject() const {
    return kind == Kind::Object && object ? *object : EmptyObject();
}

// Returns nullptr for a missing key, but a Value of kind Null for a member that is null. The
// pointer stays valid while some Value still holds this object. The map's std::less<> lets it
// search by string_view without building a string.
const Value* Value::Find(std::string_view key) const {
    if (kind != Kind::Object || !object) return nullptr;
    auto it = object->find(key);
    return it == object->end() ? nullptr : &it->second;
}

const Value* Value::At(size_t index) const {
    if (kind != Kind::Array || !array || index >= array->size()) return nullptr;
    return &(*array)[index];
}

std::optional<Value> Parse(std::string_view text, std::string* error) {
    Parser parser;
    parser.input = text;
    Value value;
    if (!parser.Run(value)) {
        // error is written only on failure and is otherwise left as it was, so a caller that tests
        // it for text has to pass it in empty.
        if (error) *error = parser.error;
        return std::nullopt;
    }
    return value;
}

}  // namespace qrv::update::json
