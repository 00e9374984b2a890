// The text packs carried inside the program, found by name ("<language>.<kind>.txt").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mb {

struct TranslationFile {
    const char* name;  // null in the terminating record
    const char* data;  // followed in storage by a NUL that size does not count
    uint64_t size;
};

// Generated at build time from the pack folder; sorted by name, ended by a null record.
extern const TranslationFile kTranslationFiles[];
extern const size_t kTranslationFilesCount;

// Copies the pack named exactly `name` into `out`; false (out untouched) when absent.
bool EmbeddedTranslation(std::string_view name, std::string& out);

// "<language>.<kind>.txt".
std::string EmbeddedName(std::string_view language, std::string_view kind);

// Replaces the table that lookups scan (a table ended by a null-name record) and returns the
// previous one; null restores the built-in table. Lets tests supply synthetic packs.
const TranslationFile* UseTranslationFiles(const TranslationFile* table);

}  // namespace mb
