#include "text/composed_book.h"

#include <map>

#include "text/book_encoding.h"

namespace mb {

bool ComposeBook(std::string_view book_file, std::string_view language,
                 const std::vector<BookRecord>& records, std::string& out, GameTextResult& result,
                 std::string& error) {
    result = GameTextResult{};
    std::vector<BookRecord> game;
    if (!ParseBookScript(BookCipher(book_file), game, error)) return false;

    std::map<std::string, std::vector<const BookRecord*>> index;
    for (const auto& r : records) index[r.label].push_back(&r);
    std::map<std::string, size_t> seen;

    for (auto& record : game) {
        const size_t n = seen[record.label]++;
        auto it = index.find(record.label);
        if (it == index.end() || it->second.size() < n + 1) {
            ++result.kept;
            continue;
        }
        std::vector<BookRecord> converted;
        if (!BookFromUtf8(language, {*it->second[n]}, converted, error)) return false;
        // The game's book reader takes at most 255 bytes before a line's CR; a longer line
        // would be read as two. Such a record keeps the game's own text.
        bool fits = true;
        for (const auto& text : converted[0].strings) fits = fits && BookTextFitsLines(text);
        if (!fits) {
            ++result.kept;
            continue;
        }
        record.strings = std::move(converted[0].strings);
        ++result.translated;
    }
    out = BookCipher(FormatBookScript(game));
    return true;
}

}  // namespace mb
