// The self-update's strict JSON reader for release documents: RFC 8259, nesting limit 64,
// duplicate keys refused, well-formed UTF-8 strings, the first error as one sentence.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrv::update::json {

enum class Kind { Null, Bool, Number, String, Array, Object };

struct Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value, std::less<>>;

struct Value {
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    int64_t integer = 0;
    bool is_integer = false;
    std::string text;
    std::shared_ptr<const Array> array;
    std::shared_ptr<const Object> object;

    std::optional<int64_t> AsInt64() const;
    const Array& AsArray() const;
    const Object& AsObject() const;
    const Value* Find(std::string_view key) const;
    const Value* At(size_t index) const;
};

std::optional<Value> Parse(std::string_view text, std::string* error = nullptr);

}  // namespace qrv::update::json
