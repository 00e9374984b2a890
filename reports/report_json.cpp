/*
 * Reads and writes the small part of JSON that the reports need: whole numbers only, limited
 * nesting and strict UTF-8. Parse runs a single forward pass in which ParseValue looks at the next
 * character and hands over to the method for that kind; these share the position pos_, and one
 * failure ends the whole parse without a partial result. Quote is the opposite direction and
 * repairs bad bytes instead of refusing them, so its output can be parsed again. The lookups on
 * Value never fail but answer with an empty value.
 */
#include "reports/report_json.h"

namespace mb::json {
namespace {

// The root has depth 0, so nine arrays inside one another still parse and a tenth is refused. This
// bounds the recursion, and with it the stack, for hostile or broken input.
constexpr int kMaxDepth = 8;
// Eighteen nines still fit into int64_t, whereas some numbers of nineteen digits do not, so the
// digit count alone rules out overflow.
constexpr int kMaxDigits = 18;

// Each branch puts the high bits into the lead byte and six bits into each following byte. For
// 0x20AC the bytes are E2 82 AC. The caller must not pass surrogates, which would come out as
// invalid UTF-8.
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

class Parser {
   public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<Value> Run() {
        Value v;
        if (!ParseValue(v, 0)) return std::nullopt;
        SkipWhitespace();
        // Anything but whitespace after the root value makes the text invalid, so two documents in
        // a row are refused.
        if (pos_ != text_.size()) return std::nullopt;
        return v;
    }

   private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    void SkipWhitespace() {
        while (!AtEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                            text_[pos_] == '\r'))
            ++pos_;
    }

    // Expects a fresh Value, since the branches fill in only the fields of their own kind and
    // strings are appended. Whatever matches no other kind goes to ParseNumber, which refuses it
    // when no digit is found.
    bool ParseValue(Value& out, int depth) {
        if (depth > kMaxDepth) return false;
        SkipWhitespace();
        if (AtEnd()) return false;
        char c = text_[pos_];
        if (c == '"') {
            out.kind = Value::Kind::String;
            return ParseString(out.text);
        }
        if (c == '[') return ParseArray(out, depth);
        if (c == '{') return ParseObject(out, depth);
        size_t left = text_.size() - pos_;
        if (left >= 4) {
            // The character after the word is not checked here: in "truex" the x is refused by the
            // caller, which expects a comma, a closing bracket or the end.
            if (text_.substr(pos_, 4) == "true") {
                out.kind = Value::Kind::Bool;
                out.boolean = true;
                pos_ += 4;
                return true;
            }
            if (left >= 5 && text_.substr(pos_, 5) == "false") {
                out.kind = Value::Kind::Bool;
                pos_ += 5;
                return true;
            }
            if (text_.substr(pos_, 4) == "null") {
                out.kind = Value::Kind::Null;
                pos_ += 4;
                return true;
            }
        }
        return ParseNumber(out);
    }

    bool ParseArray(Value& out, int depth) {
        out.kind = Value::Kind::Array;
        ++pos_;
        SkipWhitespace();
        // The empty array is handled before the loop because the loop demands a value. That is
        // also why the trailing comma in "[1,]" fails.
        if (!AtEnd() && text_[pos_] == ']') {
            ++pos_;
            return true;
        }
        while (true) {
            Value item;
            if (!ParseValue(item, depth + 1)) return false;
            out.items.push_back(std::move(item));
            SkipWhitespace();
            if (AtEnd()) return false;
            char c = text_[pos_++];
            if (c == ']') return true;
            if (c != ',') return false;
        }
    }

    bool ParseObject(Value& out, int depth) {
        out.kind = Value::Kind::Object;
        ++pos_;
        SkipWhitespace();
        if (!AtEnd() && text_[pos_] == '}') {
            ++pos_;
            return true;
        }
        while (true) {
            SkipWhitespace();
            // A name is required after each comma, so a trailing comma before the brace is
            // refused.
            if (AtEnd() || text_[pos_] != '"') return false;
            Member m;
            if (!ParseString(m.name)) return false;
            SkipWhitespace();
            if (AtEnd() || text_[pos_] != ':') return false;
            ++pos_;
            if (!ParseValue(m.value, depth + 1)) return false;
            // Repeated names are all kept in their order; Find later returns the first, so
            // {"a":1,"a":2} reads as 1.
            out.members.push_back(std::move(m));
            SkipWhitespace();
            if (AtEnd()) return false;
            char c = text_[pos_++];
            if (c == '}') return true;
            if (c != ',') return false;
        }
    }

    bool ParseHex4(uint32_t& v) {
        // pos_ is never beyond the end here, so the subtraction cannot wrap around.
        if (text_.size() - pos_ < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text_[pos_ + i];
            uint32_t d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            v = v * 16 + d;
        }
        // The position moves only after four good digits; "00e9" gives 0xE9.
        pos_ += 4;
        return true;
    }

    // Starts on the opening quote and ends just behind the closing one, appending the decoded text
    // to out. On failure out may hold part of the string, which is harmless because the whole
    // parse is given up.
    bool ParseString(std::string& out) {
        ++pos_;
        while (true) {
            if (AtEnd()) return false;
            unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            // Raw control characters, line breaks included, have to be written as escapes inside a
            // string.
            if (c < 0x20) return false;
            if (c == '\\') {
                if (++pos_ >= text_.size()) return false;
                char e = text_[pos_++];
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
                    case 'u': {
                        uint32_t cp;
                        if (!ParseHex4(cp)) return false;
                        if (cp >= 0xD800 && cp <= 0xDBFF) {
                            uint32_t low;
                            if (text_.size() - pos_ < 2 || text_[pos_] != '\\' ||
                                text_[pos_ + 1] != 'u')
                                return false;
                            pos_ += 2;
                            if (!ParseHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                            cp = 0x10000 + (cp - 0xD800) * 1024 + (low - 0xDC00);
                        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                            return false;
                        }
                        AppendUtf8(out, cp);
                        break;
                    }
                    default:
                        return false;
                }
                continue;
            }
            if (c < 0x80) {
                out += static_cast<char>(c);
                ++pos_;
                continue;
            }
            // Bytes from 0x80 up are copied only as complete, valid sequences, so parsed text is
            // always valid UTF-8.
            size_t n = Utf8SequenceLength(text_, pos_);
            if (n == 0) return false;
            out.append(text_.substr(pos_, n));
            pos_ += n;
        }
    }

    bool ParseNumber(Value& out) {
        bool negative = false;
        if (!AtEnd() && text_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        size_t start = pos_;
        while (!AtEnd() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        size_t digits = pos_ - start;
        if (digits == 0 || digits > kMaxDigits) return false;
        // Leading zeros are refused: "0" and "-0" both give 0, but "007" fails.
        if (text_[start] == '0' && digits > 1) return false;
        // Fractions and exponents are turned down rather than cut off, so 1.5 is an error and not
        // 1.
        if (!AtEnd() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E'))
            return false;
        int64_t v = 0;
        for (size_t i = start; i < pos_; ++i) v = v * 10 + (text_[i] - '0');
        out.kind = Value::Kind::Number;
        out.number = negative ? -v : v;
        return true;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

// Returns the length of the multi-byte sequence that starts at the given index, or 0 if it is
// broken. The index has to lie inside the text. A plain ASCII byte also gives 0, so callers deal
// with those first.
size_t Utf8SequenceLength(std::string_view text, size_t at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    size_t extra;
    // Only the second byte has a narrower range for some leads. It shuts out overlong forms after
    // E0 and F0, surrogates after ED and values above 0x10FFFF after F4.
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        extra = 1;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is broken: lead E2 needs two more bytes, and with
    // two bytes left in total the test 2 <= 2 refuses it.
    if (text.size() - at <= extra) return 0;
    for (size_t k = 1; k <= extra; ++k) {
        unsigned char c = byte(at + k);
        unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
        if (c < min || c > max) return 0;
    }
    return extra + 1;
}

std::optional<Value> Parse(std::string_view text) {
    return Parser(text).Run();
}

std::string Quote(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            size_t n = Utf8SequenceLength(text, i);
            if (n == 0) {
                // One bad byte becomes one replacement character and the scan resumes at the very
                // next byte, so valid text after it is kept.
                out += "\\ufffd";
                ++i;
                continue;
            }
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        ++i;
    }
    out += '"';
    return out;
}

// Returns null for a missing name and also for a value that is no object, which lets the three
// lookups below run on any kind. The pointer is good as long as this Value is unchanged.
const Value* Value::Find(std::string_view name) const {
    if (kind != Kind::Object) return nullptr;
    for (const auto& m : members)
        if (m.name == name) return &m.value;
    return nullptr;
}

std::string Value::StringOr(std::string_view name) const {
    const Value* v = Find(name);
    return v && v->kind == Kind::String ? v->text : std::string();
}

// A missing member, a member of another kind and a stored 0 all read as 0; use Find where the
// difference matters, as Load does for "message_unseen".
int64_t Value::NumberOr(std::string_view name) const {
    const Value* v = Find(name);
    return v && v->kind == Kind::Number ? v->number : 0;
}

bool Value::BoolOr(std::string_view name) const {
    const Value* v = Find(name);
    return v && v->kind == Kind::Bool && v->boolean;
}

}  // namespace mb::json
