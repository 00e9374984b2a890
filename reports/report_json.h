// The report service's JSON: a strict reader (integers only, depth 8, duplicates kept) and a
// quoting function for writing documents by concatenation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mb::json {

struct Member;

struct Value {
    enum class Kind : int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    Kind kind = Kind::Null;
    bool boolean = false;
    int64_t number = 0;
    std::string text;
    std::vector<Value> items;
    std::vector<Member> members;

    const Value* Find(std::string_view name) const;
    std::string StringOr(std::string_view name) const;
    int64_t NumberOr(std::string_view name) const;
    bool BoolOr(std::string_view name) const;
};

struct Member {
    std::string name;
    Value value;
};

std::optional<Value> Parse(std::string_view text);
std::string Quote(std::string_view text);

// Length of the well-formed UTF-8 sequence at text[at], or 0 when none begins there.
size_t Utf8SequenceLength(std::string_view text, size_t at);

}  // namespace mb::json
