/*
 * Composes a VOICES file whose texts may come from a pack while the audio stays as ranges of the
 * source. ComposeVoices reads the bytes before the data area, lays the entries out by old offset
 * and asks ChooseText which text to use. Since a text can change length, it recomputes entry
 * offsets and audio positions as it goes. The new offsets go into the index before the pieces are
 * added, because the index is moved into the result first.
 */
#include "text/composed_voices.h"

#include <algorithm>
#include <fstream>

#include "text/byte_order.h"
#include "text/l10n_codepage.h"
#include "text/path_text.h"

namespace mb {

namespace {

// The entry's text in the game's code page: the pack's pages when every one converts.
enum class TextChoice { kOwn, kTranslated, kLacking };

// Sets text and pages only when the whole entry converts, so the caller fills in the entry's own
// values beforehand. One failing page rejects the entry, which avoids a mix of old and new pages.
TextChoice ChooseText(const VoicesEntry& entry, const TextPack& pack, std::string& text,
                      uint32_t& pages) {
    auto it = pack.entries.find(entry.id);
    // An absent entry, one without pages or one with too many simply keeps its own text; kLacking
    // is kept for pages that cannot be converted.
    if (it == pack.entries.end() || it->second.empty() || it->second.size() > kVoicesMaxPages) {
        return TextChoice::kOwn;
    }
    std::string converted;
    for (const std::string& page : it->second) {
        std::string buffer(page.size() + 1, '\0');
        const std::string utf8(page.c_str());
        if (utf8.size() != page.size()) return TextChoice::kLacking;  // a NUL inside a page
        const size_t n =
            mb_l10n_from_utf8(pack.language.c_str(), utf8.c_str(), buffer.data(), buffer.size());
        if (n == static_cast<size_t>(-1)) return TextChoice::kLacking;
        converted.append(buffer.data(), n);
        // A NUL closes each page: "AB" and "C" become 5 bytes with a page count of 2.
        converted += '\0';
    }
    text = std::move(converted);
    pages = static_cast<uint32_t>(it->second.size());
    return TextChoice::kTranslated;
}

}  // namespace

bool ComposeVoices(const std::filesystem::path& path, const VoicesFile& voices,
                   const TextPack& pack, ComposedFile& composed, VoicesTextResult& result,
                   std::string& error) {
    composed = ComposedFile{};
    composed.source = path;
    result = VoicesTextResult{};

    // The offset table is rewritten in place; a description whose index region cannot hold
    // it (never one that ReadVoices made) is refused rather than written past.
    if (uint64_t{voices.data_start} < uint64_t{kVoicesOffsetTable} + 4 * voices.entries.size()) {
        error = "the VOICES index is not one entry per offset";
        return false;
    }
    std::string index(voices.data_start, '\0');
    {
        std::ifstream in(path, std::ios::binary);
        if (!in || !in.read(index.data(), static_cast<std::streamsize>(index.size()))) {
            error = "cannot read " + text_paths::Utf8(path);
            return false;
        }
    }

    // Pointers are sorted instead of the entries, because an entry's place in voices.entries is
    // needed later to find its slot in the offset table.
    std::vector<const VoicesEntry*> by_offset;
    by_offset.reserve(voices.entries.size());
    for (const auto& e : voices.entries) by_offset.push_back(&e);
    std::sort(by_offset.begin(), by_offset.end(),
              [](const VoicesEntry* a, const VoicesEntry* b) { return a->offset < b->offset; });

    struct Placed {
        std::string head_and_text;
        uint64_t audio_from = 0;
        uint64_t audio_to = 0;
    };
    std::vector<Placed> placed;
    placed.reserve(by_offset.size());
    std::vector<std::pair<const VoicesEntry*, uint32_t>> new_offsets;
    new_offsets.reserve(by_offset.size());

    uint64_t built = 0;  // bytes of the data area so far, 64-bit so no sum can wrap
    for (const VoicesEntry* e : by_offset) {
        std::string text = e->text;
        uint32_t pages = e->pages;
        const TextChoice choice = ChooseText(*e, pack, text, pages);
        if (choice == TextChoice::kTranslated) {
            ++result.translated;
        } else {
            ++result.kept;
            if (choice == TextChoice::kLacking) result.lacking.push_back(e->id);
        }

        const uint64_t new_offset = uint64_t{voices.data_start} + built;
        // Offsets are stored in 32 bits. The 24 bytes are the 16 copied header bytes plus the text
        // length and the page count.
        if (new_offset + 24 + text.size() >= (uint64_t{1} << 32)) {
            error = "the VOICES file would exceed 4 GiB";
            return false;
        }
        // The audio follows the text, so its position shifts with the text. An entry at 1000 with
        // 50 text bytes has its audio at 1074; moved to 1010 with 70 bytes, the audio starts at
        // 1104, and a stored position of 1080 becomes 1110.
        const uint64_t old_audio = uint64_t{e->offset} + 24 + e->text.size();
        const uint64_t new_audio = new_offset + 24 + text.size();
        const uint32_t stored_position = le::U32(e->header.data());
        const uint32_t stored_length = le::U32(e->header.data() + 4);
        const uint64_t audio_end =
            std::min<uint64_t>(uint64_t{stored_position} + stored_length, voices.file_size);
        // The audio may reach beyond the entry's own end, so the copy runs to the later of the
        // two, with the stored end limited to the file's size.
        const uint64_t audio_to = std::max<uint64_t>(e->end, audio_end);

        Placed p;
        p.head_and_text.assign(reinterpret_cast<const char*>(e->header.data()), 16);
        // A position before the entry's own audio start is copied unchanged.
        if (stored_position >= old_audio) {
            le::Put32(p.head_and_text.data(),
                      static_cast<uint32_t>(stored_position - old_audio + new_audio));
        }
        le::Append32(p.head_and_text, static_cast<uint32_t>(text.size()));
        le::Append32(p.head_and_text, pages);
        p.head_and_text += text;
        p.audio_from = old_audio;
        // Keeps the range from ending before it starts, which would make the unsigned length below
        // wrap.
        p.audio_to = std::max(audio_to, old_audio);
        built += p.head_and_text.size() + (p.audio_to - p.audio_from);
        new_offsets.emplace_back(e, static_cast<uint32_t>(new_offset));
        placed.push_back(std::move(p));
    }

    for (const auto& [entry, offset] : new_offsets) {
        // The pointer difference gives the entry's original index, since new_offsets is in offset
        // order. Index 3 is written 12 bytes into the table.
        const size_t i = static_cast<size_t>(entry - voices.entries.data());
        le::Put32(index.data() + kVoicesOffsetTable + 4 * i, offset);
    }
    // The index must come first: it is data_start bytes long, and the new offsets count from
    // there.
    composed.AddBytes(std::move(index));
    for (auto& p : placed) {
        composed.AddBytes(std::move(p.head_and_text));
        // The pieces follow the order in which built was summed, so each entry lands at the offset
        // stored for it.
        composed.AddRange(p.audio_from, p.audio_to - p.audio_from);
    }
    return true;
}

}  // namespace mb
