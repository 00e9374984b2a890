/*
 * Finds packs by scanning a table of records for an exact name. The table can be swapped
 * atomically, and a null pointer stands for the built-in one, so both the lookup and the swap turn
 * null into kTranslationFiles.
 */
#include "text/embedded_packs.h"

#include <atomic>

namespace mb {

namespace {
std::atomic<const TranslationFile*> g_table{nullptr};

const TranslationFile* ActiveTable() {
    const TranslationFile* t = g_table.load(std::memory_order_acquire);
    return t ? t : kTranslationFiles;
}
}  // namespace

bool EmbeddedTranslation(std::string_view name, std::string& out) {
    if (name.empty()) return false;
    for (const TranslationFile* f = ActiveTable(); f->name; ++f) {
        if (name == f->name) {
            // The stored size sets the length, so a NUL inside the data does not cut the pack
            // short.
            out.assign(f->data, static_cast<size_t>(f->size));
            return true;
        }
    }
    return false;
}

std::string EmbeddedName(std::string_view language, std::string_view kind) {
    std::string name(language);
    name += '.';
    name += kind;
    name += ".txt";
    return name;
}

const TranslationFile* UseTranslationFiles(const TranslationFile* table) {
    // The release half pairs with the acquire load in ActiveTable: a thread that sees the new
    // pointer also sees the records written before the swap.
    const TranslationFile* previous = g_table.exchange(table, std::memory_order_acq_rel);
    return previous ? previous : kTranslationFiles;
}

}  // namespace mb
