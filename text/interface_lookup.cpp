/*
 * Translates interface texts and game messages through tables built from embedded packs on first
 * use and cached by pack name. SetUiLanguage chooses the table that Tr, TrMessage and
 * TrFormatString read through an atomic pointer without locking, while GameMessage picks a table
 * by the language passed to it. Built tables are neither changed nor freed while the program runs,
 * even by the test reset, so returned pointers and lock-free readers stay valid.
 */
#include "text/interface_lookup.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "text/interface_text.h"

namespace mb {

namespace {

// The map's keys and values and the phrase list all point into `text`, so its rows must not be
// changed or reallocated after BuildTable has filled them.
struct Table {
    InterfaceText text;
    std::unordered_map<std::string_view, const std::string*> by_source;
    std::vector<const InterfaceRow*> phrases_by_length;
};

// Guards the cache, the retired tables, the chosen language and the build count. Readers of
// g_current do not take it.
std::mutex g_mutex;
std::map<std::string, std::unique_ptr<Table>> g_tables;
// Tables dropped from the cache by the test reset; kept so their pointers stay valid.
std::vector<std::unique_ptr<Table>> g_retired;
// Null means no translation is active, and texts are returned as they are.
std::atomic<const Table*> g_current{nullptr};
std::string g_language;
bool g_chosen = false;
int g_built = 0;

std::unique_ptr<Table> BuildTable(InterfaceText text) {
    auto table = std::make_unique<Table>();
    table->text = std::move(text);
    for (const auto& row : table->text.rows) {
        // emplace keeps the first row when a source text is repeated.
        table->by_source.emplace(std::string_view(row.source), &row.translation);
    }
    for (const auto& row : table->text.phrases) table->phrases_by_length.push_back(&row);
    // Longest first, so that "Save game" is tried before "Save". The stable sort keeps pack order
    // among phrases of equal length.
    std::stable_sort(table->phrases_by_length.begin(), table->phrases_by_length.end(),
                     [](const InterfaceRow* a, const InterfaceRow* b) {
                         return a->source.size() > b->source.size();
                     });
    return table;
}

// Caller holds g_mutex.
const Table* TableFor(const std::string& name, std::string_view header) {
    auto it = g_tables.find(name);
    if (it != g_tables.end()) return it->second.get();
    InterfaceText text;
    std::string error;
    // A failed load is not cached, so the next request for this name tries again.
    if (!LoadEmbeddedRows(name, header, text, error)) return nullptr;
    ++g_built;
    auto [pos, inserted] = g_tables.emplace(name, BuildTable(std::move(text)));
    return pos->second.get();
}

bool IsAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string InterfaceLanguageFor(std::string_view text_language) {
    return text_language == "pt-BR" ? "pt-BR" : "en";
}

void SetUiLanguage(std::string_view language) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // g_language starts empty, so g_chosen is needed to tell a first call from a repeated one.
    if (g_chosen && language == g_language) return;
    g_chosen = true;
    g_language = std::string(language);
    const Table* table = nullptr;
    // English needs no table. A language whose pack cannot be loaded also leaves null here, so its
    // texts stay in English.
    if (language != "en") table = TableFor(g_language + ".interface.txt", kInterfaceHeader);
    g_current.exchange(table, std::memory_order_acq_rel);
}

std::string UiLanguage() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_language;
}

const char* Tr(const char* text) {
    const Table* table = g_current.load(std::memory_order_acquire);
    if (!text || !table) return text;
    auto it = table->by_source.find(std::string_view(text));
    // On a miss the caller's own pointer comes back, which TrFormatString relies on; its lifetime
    // is then the caller's concern.
    return it == table->by_source.end() ? text : it->second->c_str();
}

std::string Tr(const std::string& text) {
    return Tr(text.c_str());
}

std::string TrMessage(std::string_view message) {
    const Table* table = g_current.load(std::memory_order_acquire);
    if (!table || table->phrases_by_length.empty()) return std::string(message);
    std::string out;
    size_t pos = 0;
    while (pos < message.size()) {
        const InterfaceRow* taken = nullptr;
        for (const InterfaceRow* phrase : table->phrases_by_length) {
            const std::string& src = phrase->source;
            // The length test comes first so that a phrase longer than the rest of the message is
            // skipped.
            if (message.size() - pos < src.size() || message.compare(pos, src.size(), src) != 0) {
                continue;
            }
            // A phrase that begins with a letter may not start inside a word: "on" is not replaced
            // within "Season", where a letter comes before it. Only ASCII letters count here.
            if (pos > 0 && IsAsciiLetter(static_cast<unsigned char>(src[0])) &&
                IsAsciiLetter(static_cast<unsigned char>(message[pos - 1]))) {
                continue;
            }
            taken = phrase;
            break;
        }
        if (taken) {
            out += taken->translation;
            // Scanning resumes after the matched source, so translated output is not itself
            // translated again.
            pos += taken->source.size();
        } else {
            out += message[pos++];
        }
    }
    return out;
}

std::string GameMessage(std::string_view language, std::string_view english, bool* found) {
    const Table* table;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The lock covers only finding or building the table. Reading it afterwards is sound
        // because a built table does not change and a reset retires it instead of freeing it.
        table = TableFor(std::string(language) + ".messages.txt", kMessagesHeader);
    }
    std::string result(english);
    bool hit = false;
    if (table) {
        auto it = table->by_source.find(english);
        if (it != table->by_source.end()) {
            result = *it->second;
            hit = true;
        }
    }
    // False covers both a missing table and a missing row, which lets a caller tell the English
    // fallback from a translation equal to it.
    if (found) *found = hit;
    return result;
}

const char* TrFormatString(const char* format) {
    const char* translated = Tr(format);
    // The comparison is of pointers: Tr returns the same pointer when it has no translation, so
    // the conversion lists need comparing only for a real one. A null format also leaves here.
    if (translated == format || !translated) return format;
    return FormatConversions(translated) == FormatConversions(format) ? translated : format;
}

void ResetInterfaceTablesForTesting() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Moving the owner leaves the table at its address, so strings handed out earlier and readers
    // still using it are unaffected.
    for (auto& [name, table] : g_tables) g_retired.push_back(std::move(table));
    g_tables.clear();
    g_current.store(nullptr, std::memory_order_release);
    g_language.clear();
    g_chosen = false;
    g_built = 0;
}

int InterfaceTablesBuiltForTesting() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_built;
}

}  // namespace mb
