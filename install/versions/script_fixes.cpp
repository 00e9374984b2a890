/*
 * Obtains verified 1.2 scripts by looking in the release, in the patch, or by editing the
 * release's own copy. The catalogue text is parsed once into a table of fixes, each with sizes and
 * digests for the input and the result. CheckScriptFixes looks up each script a version names,
 * extracts the release's copy with ReadGroupMember and, where needed, has ApplyScriptFix build the
 * new one. Digests decide every acceptance, so an edit list alone is never enough.
 */
#include "install/versions/script_fixes.h"

#include <cerrno>
#include <cstdlib>

#include "host/platform/ini_file.h"
#include "install/media/path_rules.h"
#include "install/versions/sha256.h"

namespace mb {

namespace {

// Reads "size|digest", with a decimal size above zero and a digest of 64 characters, the length of
// SHA-256 in hex. The digest is lowered because it is later compared as text with computed ones.
bool ParseSized(const std::string& text, int64_t& size, std::string& digest) {
    size_t bar = text.find('|');
    if (text.empty() || bar == std::string::npos) return false;
    std::string number = text.substr(0, bar);
    const char* begin = number.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    long long value = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE) return false;
    size = value;
    digest = media::AsciiLower(text.substr(bar + 1));
    return size > 0 && digest.size() == 64;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads "offset:hex" with a decimal offset. "16:0aFF" gives offset 16 and the bytes 10 and 255; an
// odd number of digits or a non-hex character fails the item.
bool ParseEdit(const std::string& item, ScriptEdit& edit) {
    size_t colon = item.find(':');
    if (item.empty() || colon == std::string::npos) return false;
    std::string number = item.substr(0, colon);
    const char* begin = number.c_str();
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(begin, &end, 10);
    if (end == begin || errno == ERANGE) return false;
    edit.offset = static_cast<uint32_t>(value);
    std::string hex = item.substr(colon + 1);
    if (hex.empty() || hex.size() % 2) return false;
    edit.bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        edit.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

// Splits on ';' and fails as a whole on the first bad item. A trailing ';' is accepted, because
// `start` then equals the length and the loop ends; an empty item between two separators is not.
bool ParseEdits(const std::string& value, std::vector<ScriptEdit>& edits) {
    if (value.empty()) return false;
    size_t start = 0;
    while (start < value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        ScriptEdit edit;
        if (!ParseEdit(value.substr(start, end - start), edit)) return false;
        edits.push_back(std::move(edit));
        start = end + 1;
    }
    return !edits.empty();
}

std::string Digest(const std::vector<uint8_t>& bytes) {
    return Sha256Hex(bytes.data(), bytes.size());
}

}  // namespace

const char* ScriptStateName(ScriptState state) {
    switch (state) {
        case ScriptState::InRelease:
            return "in the release";
        case ScriptState::InPatch:
            return "official patch file";
        case ScriptState::MadeFromRelease:
            return "made from the release's own script";
        case ScriptState::UnknownRevision:
            return "unknown revision";
    }
    return "";
}

// An incomplete or malformed section is skipped without a report, so one bad entry does not cost
// the others. A script whose section was skipped later shows up as having no fix.
std::vector<ScriptFix> ParseScriptFixes(const std::string& text) {
    IniFile ini;
    ini.LoadText(text);
    std::vector<ScriptFix> out;
    for (const std::string& section : ini.Sections()) {
        if (!ini.Has(section, "script")) continue;
        ScriptFix fix;
        fix.script = media::AsciiUpper(ini.Get(section, "script"));
        fix.group = ini.Get(section, "group");
        if (fix.script.empty() || fix.group.empty()) continue;
        if (!ParseSized(ini.Get(section, "from"), fix.from_size, fix.from_sha256) ||
            !ParseSized(ini.Get(section, "to"), fix.to_size, fix.to_sha256))
            continue;
        if (!ParseEdits(ini.Get(section, "edits"), fix.edits)) continue;
        out.push_back(std::move(fix));
    }
    return out;
}

// The static table is built on first use and never changed, so pointers returned by FindScriptFix
// stay valid while the program runs.
const std::vector<ScriptFix>& KnownScriptFixes() {
    static const std::vector<ScriptFix> table = ParseScriptFixes(CatalogText());
    return table;
}

const ScriptFix* FindScriptFix(const std::string& name) {
    std::string upper = media::AsciiUpper(name);
    for (const ScriptFix& fix : KnownScriptFixes())
        if (fix.script == upper) return &fix;
    return nullptr;
}

// `data` and `out` must be different vectors, since `out` is cleared before `data` is read. On
// failure `out` is left empty.
bool ApplyScriptFix(const ScriptFix& fix, const std::vector<uint8_t>& data,
                    std::vector<uint8_t>& out, std::string* error) {
    out.clear();
    auto fail = [&](const char* why) {
        if (error) *error = fix.script + ": " + why;
        out.clear();
        return false;
    };
    // The offsets make sense only for this exact input, so its size and digest are checked before
    // any edit.
    if (static_cast<int64_t>(data.size()) != fix.from_size || Digest(data) != fix.from_sha256)
        return fail("not the release's original script");
    std::vector<uint8_t> buffer = data;
    // Edits must ascend without overlapping. After 4 bytes at offset 10 the next edit may start at
    // 14 but not at 13.
    uint64_t previous_end = 0;
    for (const ScriptEdit& edit : fix.edits) {
        uint64_t end = uint64_t(edit.offset) + edit.bytes.size();
        // An offset equal to the buffer's size appends; a larger one would leave a gap and is
        // refused. Capping `end` at to_size bounds the growth before any resize.
        if (edit.offset < previous_end || edit.offset > buffer.size() ||
            end > static_cast<uint64_t>(fix.to_size))
            return fail("an edit lies outside the script");
        // With 100 bytes in the buffer, 5 bytes at offset 98 end at 103, so the buffer grows by 3
        // before the copy.
        if (end > buffer.size()) buffer.resize(end);
        std::copy(edit.bytes.begin(), edit.bytes.end(), buffer.begin() + edit.offset);
        previous_end = end;
    }
    if (static_cast<int64_t>(buffer.size()) != fix.to_size || Digest(buffer) != fix.to_sha256)
        return fail("the result is not the 1.2 script");
    out = std::move(buffer);
    return true;
}

// Extracts one member of a group file: a 2-byte little-endian count, then 22-byte directory
// entries with the name at byte 0 and a 4-byte offset at byte 14. No length is read from the
// entry, so it is derived from the other offsets. `out` is empty on failure.
bool ReadGroupMember(const SourceFile& group, const std::string& name, std::vector<uint8_t>& out,
                     std::string* error) {
    out.clear();
    std::vector<uint8_t> head;
    if (!group.found || !group.Read(0, 2, head)) {
        if (error) *error = "cannot read the group of " + name;
        return false;
    }
    uint32_t count = head[0] | (uint32_t(head[1]) << 8);
    std::vector<uint8_t> directory;
    uint64_t directory_size = 2 + 22ull * count;
    // Three entries need 2 + 66 = 68 bytes. The limit of 4096 entries keeps the directory read to
    // about 90 KB whatever the count field says.
    if (count == 0 || count > 4096 || static_cast<uint64_t>(group.size) < directory_size ||
        !group.Read(2, directory_size - 2, directory)) {
        if (error) *error = "the group of " + name + " has no directory";
        return false;
    }
    std::string upper = media::AsciiUpper(name);
    uint64_t file_size = static_cast<uint64_t>(group.size);
    bool matched = false;
    uint64_t start = 0;
    std::vector<uint64_t> offsets(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = &directory[22ull * i];
        // The name ends at the first zero byte or after 13 bytes, so an unterminated name does not
        // run on into the offset.
        size_t length = 0;
        while (length < 13 && e[length] != 0) ++length;
        std::string entry_name(reinterpret_cast<const char*>(e), length);
        offsets[i] =
            e[14] | (uint64_t(e[15]) << 8) | (uint64_t(e[16]) << 16) | (uint64_t(e[17]) << 24);
        if (media::AsciiUpper(entry_name) == upper) {
            matched = true;
            // If a name is listed twice, the last entry wins.
            start = offsets[i];
        }
    }
    if (!matched || start >= file_size) {
        if (error) *error = name + " is not in its group";
        return false;
    }
    // The member runs to the nearest larger offset, or to the end of the file. Offsets need not
    // ascend: with 500, 200 and 900, a member at 200 ends at 500.
    uint64_t end = file_size;
    for (uint64_t o : offsets)
        if (o > start && o < end) end = o;
    if (!group.Read(start, end - start, out)) {
        if (error) *error = "cannot read " + name;
        out.clear();
        return false;
    }
    return true;
}

// Returns one check per name in version.script_fixes, in that order. A script that cannot be
// obtained keeps the default UnknownRevision state and carries a message, and the loop goes on to
// the next name.
std::vector<ScriptCheck> CheckScriptFixes(const GameVersion& version, SourceSet& sources) {
    std::vector<ScriptCheck> checks;
    for (const std::string& name : version.script_fixes) {
        ScriptCheck check;
        check.fix = FindScriptFix(name);
        if (!check.fix) {
            check.message = name + " has no script fix in the catalog";
            checks.push_back(std::move(check));
            continue;
        }
        const ScriptFix& fix = *check.fix;
        std::string patch_name = "PATCH/" + fix.script;
        SourceFile patch = sources.Find(patch_name);
        // The size comparison comes first, so only a file of the right length is hashed.
        bool good =
            patch.found && patch.size == fix.to_size && sources.Hash(patch_name) == fix.to_sha256;
        bool own = patch.found && patch.plain();
        // A plain patch file with the wrong contents settles this script as a failure, even if the
        // release's copy could have served. A wrong one that is not plain is disregarded.
        if (own && !good) {
            check.message = "PATCH\\" + fix.script + " is not the official 1.2 script";
            checks.push_back(std::move(check));
            continue;
        }
        std::vector<uint8_t> member;
        std::string read_error;
        if (!ReadGroupMember(sources.Find(fix.group), fix.script, member, &read_error)) {
            // A verified patch copy is enough even when the group cannot be read.
            if (good) {
                check.state = ScriptState::InPatch;
                check.file = patch;
            } else {
                check.message = read_error;
            }
            checks.push_back(std::move(check));
            continue;
        }
        std::vector<uint8_t> made;
        if (static_cast<int64_t>(member.size()) == fix.to_size && Digest(member) == fix.to_sha256) {
            // `file` stays unset here, since the release already holds the right script.
            check.state = ScriptState::InRelease;
        } else if (good && own) {
            check.state = ScriptState::InPatch;
            check.file = patch;
        } else if (ApplyScriptFix(fix, member, made)) {
            check.state = ScriptState::MadeFromRelease;
            // The size is taken before `made` is moved away. The digest can be copied from the fix
            // because ApplyScriptFix has just verified the result against it.
            check.file.size = static_cast<int64_t>(made.size());
            check.file.data = std::make_shared<const std::vector<uint8_t>>(std::move(made));
            check.file.sha256 = fix.to_sha256;
            check.file.found = true;
        } else if (good) {
            // A verified patch copy that is not plain is the last resort, used only when the
            // release's script could not be edited.
            check.state = ScriptState::InPatch;
            check.file = patch;
        } else {
            check.message = fix.script + " in " + fix.group +
                            " is a revision this program does not know (SHA-256 " + Digest(member) +
                            ")";
        }
        checks.push_back(std::move(check));
    }
    return checks;
}

}  // namespace mb
