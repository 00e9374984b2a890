// The 1.2 copies of the two companion scripts: the catalogue's fix sections, the byte edits
// that make a 1.2 copy from a release's own copy, group-member reading, and the check that
// decides where each release gets its 1.2 copies from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "install/versions/catalogue.h"
#include "install/versions/source_set.h"

namespace mb {

struct ScriptEdit {
    uint32_t offset = 0;
    std::vector<uint8_t> bytes;
};

struct ScriptFix {
    std::string script;  // upper case
    std::string group;   // game-relative path of the group that lists the script
    int64_t from_size = 0;
    std::string from_sha256;
    int64_t to_size = 0;
    std::string to_sha256;
    std::vector<ScriptEdit> edits;
};

enum class ScriptState : int32_t {
    InRelease = 0,
    InPatch = 1,
    MadeFromRelease = 2,
    UnknownRevision = 3
};

const char* ScriptStateName(ScriptState state);

struct ScriptCheck {
    const ScriptFix* fix = nullptr;
    ScriptState state = ScriptState::UnknownRevision;
    SourceFile file;
    std::string message;
};

std::vector<ScriptFix> ParseScriptFixes(const std::string& text);
// Built once from CatalogText().
const std::vector<ScriptFix>& KnownScriptFixes();
const ScriptFix* FindScriptFix(const std::string& name);

bool ApplyScriptFix(const ScriptFix& fix, const std::vector<uint8_t>& data,
                    std::vector<uint8_t>& out, std::string* error = nullptr);
bool ReadGroupMember(const SourceFile& group, const std::string& name, std::vector<uint8_t>& out,
                     std::string* error = nullptr);
std::vector<ScriptCheck> CheckScriptFixes(const GameVersion& version, SourceSet& sources);

}  // namespace mb
