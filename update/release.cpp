/*
 * Turns the JSON text of a release into a Release record and reads SHA-256 digests from two text
 * forms. Parsing goes through json::Parse, then the top-level fields, then the assets in their
 * order, and the first asset that breaks a rule discards the whole result. Field helpers report a
 * wrong kind through the shared error string, which must therefore be empty when parsing starts.
 */
#include "update/release.h"

#include "update/digest.h"
#include "update/release_json.h"

namespace qrv::update {
namespace {

using json::Kind;
using json::Value;

// Only a required field writes an error, with separate texts for a missing member and one of the
// wrong kind. An optional field of the wrong kind reads as absent.
std::optional<std::string> StringField(const Value& object, const char* key, bool required,
                                       std::string* error) {
    const Value* member = object.Find(key);
    if (member && member->kind == Kind::String) return member->text;
    if (!required || !error) return std::nullopt;
    *error = member ? std::string("The release response has an invalid ") + key + "."
                    : std::string("The release response is missing ") + key + ".";
    return std::nullopt;
}

// A missing flag is false without an error, while a present one of another kind, null included,
// sets error. The return value is false in both cases, so callers look at error to tell them
// apart.
bool BoolField(const Value& object, const char* key, std::string* error) {
    const Value* member = object.Find(key);
    if (!member) return false;
    if (member->kind == Kind::Bool) return member->boolean;
    if (error) *error = std::string("The release response has an invalid ") + key + ".";
    return false;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Works as a failure flag because the helpers above write to error only when something is wrong;
// text left over from an earlier call would count as a failure.
bool Failed(const std::string* error) {
    return error && !error->empty();
}

}  // namespace

std::optional<Release> ParseRelease(std::string_view text, std::string* error) {
    auto root = json::Parse(text, error);
    if (!root || root->kind != Kind::Object) {
        // Keeps the parser's own message, and fills in a text only when the JSON was valid but its
        // root was not an object.
        if (error && error->empty()) *error = "The release response is not a JSON object.";
        return std::nullopt;
    }
    Release release;
    auto tag = StringField(*root, "tag_name", true, error);
    if (!tag) return std::nullopt;
    release.tag_name = *tag;
    auto version = ParseVersion(*tag);
    if (!version) {
        if (error) *error = "The release tag is not a semantic version: " + *tag + ".";
        return std::nullopt;
    }
    release.version = *version;
    release.draft = BoolField(*root, "draft", error);
    release.prerelease = BoolField(*root, "prerelease", error);
    if (Failed(error)) return std::nullopt;
    release.html_url = StringField(*root, "html_url", false, error).value_or("");
    if (Failed(error)) return std::nullopt;

    const Value* assets = root->Find("assets");
    // A release without an assets member is valid and has an empty list; a member of another kind,
    // such as null, is an error.
    if (!assets) return release;
    if (assets->kind != Kind::Array) {
        if (error) *error = "The release response has an invalid assets list.";
        return std::nullopt;
    }
    for (const Value& element : assets->AsArray()) {
        if (element.kind != Kind::Object) {
            if (error) *error = "The release response has an invalid asset.";
            return std::nullopt;
        }
        ReleaseAsset asset;
        auto name = StringField(element, "name", true, error);
        auto url = StringField(element, "browser_download_url", true, error);
        auto digest = StringField(element, "digest", false, error);
        if (!name || !url || Failed(error)) return std::nullopt;
        const Value* size = element.Find("size");
        if (!size || size->kind != Kind::Number) {
            if (error) *error = "The release response has an asset without a size.";
            return std::nullopt;
        }
        // AsInt64 gives nothing for a fraction, an exponent form such as 1e3, or a value beyond 64
        // bits, so these are refused just like a negative size.
        auto bytes = size->AsInt64();
        if (!bytes || *bytes < 0) {
            if (error) *error = "The release response has an asset with an invalid size.";
            return std::nullopt;
        }
        asset.name = *name;
        asset.browser_download_url = *url;
        asset.digest = digest.value_or("");
        asset.size = *bytes;
        release.assets.push_back(std::move(asset));
    }
    return release;
}

// The version is tested besides the two flags, so a tag with a pre-release part is refused even if
// the release is not flagged as one.
bool IsInstallableRelease(const Release& release) {
    return !release.draft && !release.prerelease && release.version.pre_release.empty();
}

// The name must match exactly, including case. With duplicate names the first asset wins, and the
// caller gets a copy that does not depend on release.
std::optional<ReleaseAsset> FindAsset(const Release& release, std::string_view name) {
    for (const auto& asset : release.assets)
        if (asset.name == name) return asset;
    return std::nullopt;
}

// Parsed afresh on each call; an asset published without a digest has an empty string here and
// gives no value.
std::optional<std::string> ReleaseAsset::sha256() const {
    return ParseSha256Digest(digest);
}

std::optional<std::string> ParseSha256Digest(std::string_view text) {
    text = Trim(text);
    // 71 is the seven characters of "sha256:" plus 64 hex digits. Checking the length first keeps
    // both substr calls below in range.
    if (text.size() != 71) return std::nullopt;
    std::string prefix(text.substr(0, 7));
    for (char& c : prefix)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (prefix != "sha256:") return std::nullopt;
    std::string_view digits = text.substr(7);
    if (!IsValidSha256(digits)) return std::nullopt;
    return NormalizeSha256(digits);
}

// Takes the first word only, so a line with the digest followed by a file name works as well as a
// bare digest. Without any whitespace end is npos and the whole text is the word.
std::optional<std::string> ParseSha256File(std::string_view text) {
    text = Trim(text);
    size_t end = text.find_first_of(" \t\n\r");
    std::string_view token = text.substr(0, end);
    if (!IsValidSha256(token)) return std::nullopt;
    return NormalizeSha256(token);
}

}  // namespace qrv::update
