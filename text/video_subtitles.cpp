/*
 * Gathers movie subtitles from two sources into one form, lists of frame-numbered cues keyed by
 * movie name. The game's own subtitle files are decoded from their byte encoding to UTF-8, while
 * video packs are line-based text that is written and parsed here and can also come from the
 * embedded translations. The table of native files links the two sides: extraction stores cues
 * under its keys, and VideoMovieName turns a movie path into the same keys for lookup. Pack text
 * escapes tabs, newlines and backslashes so that each cue stays on one line.
 */
#include "text/video_subtitles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "text/embedded_packs.h"
#include "text/group_resource.h"
#include "text/path_text.h"

namespace mb {

namespace {

struct ByteLetter {
    unsigned char byte;
    const char* letter;
};

constexpr ByteLetter kFrenchBytes[] = {
    {0x82, "\xC3\xA9"}, {0x85, "\xC3\xA0"}, {0x87, "\xC3\xA7"}, {0x88, "\xC3\xAA"},
    {0x8A, "\xC3\xA8"}, {0x8C, "\xC3\xAE"}, {0x93, "\xC3\xB4"}, {0x96, "\xC3\xBB"},
};
constexpr ByteLetter kPortugueseBytes[] = {
    {0x81, "\xC3\xA1"}, {0x82, "\xC3\xA9"}, {0x83, "\xC3\xA2"}, {0x84, "\xC3\xA3"},
    {0x85, "\xC3\x80"}, {0x87, "\xC3\xA7"}, {0x88, "\xC3\xAA"}, {0x8C, "\xC3\xAD"},
    {0x94, "\xC3\xB5"}, {0x96, "\xC3\xB3"}, {0x97, "\xC3\xBA"},
};
// Digits in a subtitle line stand for accented letters too. A digit without a row here, such as 4
// to 9 in French, makes the decoding fail.
constexpr ByteLetter kFrenchDigits[] = {
    {'0', "\xC3\xA9"},
    {'1', "\xC3\xA8"},
    {'2', "\xC3\xAA"},
    {'3', "\xC3\xA0"},
};
constexpr ByteLetter kPortugueseDigits[] = {
    {'0', "\xC3\xA1"}, {'1', "\xC3\x80"}, {'2', "\xC3\xA3"}, {'3', "\xC3\xA9"},
    {'4', "\xC3\xAA"}, {'5', "\xC3\xAD"}, {'6', "\xC3\xB3"}, {'7', "\xC3\xA7"},
};

struct NativeFile {
    const char* file;
    const char* key;
};

// Used in both directions: ExtractVideoSubtitles reads each file and stores it under its key, and
// VideoMovieName finds the key from the file name. A changed key therefore moves the stored cues
// and the lookup together.
constexpr NativeFile kNativeFiles[] = {
    {"END1H.TXT", "END1"},      {"END2H.TXT", "END2"},        {"MBINTH.TXT", "MBINTRO"},
    {"FQUEEN1.TXT", "FQUEEN1"}, {"FQUEEN3.TXT", "FQUEEN3"},   {"FQUEEN4.TXT", "FQUEEN4"},
    {"FQUEEN5.TXT", "FQUEEN5"}, {"FQUEEN6.TXT", "FQUEEN6"},   {"FQUEEN7.TXT", "FQUEEN7"},
    {"FQUEEN8.TXT", "FQUEEN8"}, {"FQUEEN11.TXT", "FQUEEN11"}, {"FQUEEN14.TXT", "FQUEEN14"},
};

// Returns null for a byte without a row, which the decoder reports as an error. The array size is
// a template parameter because the tables differ in length.
template <size_t N>
const char* Lookup(const ByteLetter (&table)[N], unsigned char byte) {
    for (const auto& e : table) {
        if (e.byte == byte) return e.letter;
    }
    return nullptr;
}

bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// The views point into the given text, which must outlive them. There is at least one line even
// for empty text, so callers may read the first one, and a closing newline yields an empty last
// line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (true) {
        const size_t eol = text.find('\n', pos);
        lines.push_back(eol == std::string_view::npos ? text.substr(pos)
                                                      : text.substr(pos, eol - pos));
        if (eol == std::string_view::npos) break;
        pos = eol + 1;
    }
    return lines;
}

}  // namespace

// Has to name the same languages as the check in DecodeNativeSubtitles, or extraction would skip a
// language that can be decoded or fail on one that cannot.
bool HasVideoEncoding(std::string_view language) {
    return language == "fr" || language == "pt-BR";
}

// A line such as [120] starts a cue at frame 120, and the quoted lines after it become its text.
// Letters from the tables are lower case for the most part, so the decoder tracks sentence starts
// to capitalise them. On failure the cues read so far stay in the list.
bool DecodeNativeSubtitles(std::string_view language, std::string_view bytes, VideoCueList& cues,
                           std::string& error) {
    const bool french = language == "fr";
    if (!french && language != "pt-BR") {
        return Fail(error, "no subtitle encoding for " + std::string(language));
    }
    cues.clear();
    // The first 0x03 byte ends the subtitles; whatever comes after it is not looked at.
    const size_t stop = bytes.find('\x03');
    if (stop != std::string_view::npos) bytes = bytes.substr(0, stop);

    // Lives outside the loop because a sentence may run over several lines: only a new cue or a
    // finished sentence asks for a capital again.
    bool capitalise = true;
    bool sentence_end = false;
    for (std::string_view line : SplitLines(bytes)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
        if (line.empty()) continue;
        if (line[0] == '[') {
            // A copy, because strtoul needs a NUL-terminated text and a view has no terminator.
            const std::string rest(line.substr(1));
            char* end = nullptr;
            const unsigned long value = std::strtoul(rest.c_str(), &end, 10);
            // At least one digit and the closing bracket right after it are needed; text behind
            // the bracket is ignored.
            if (end == rest.c_str() || *end != ']') {
                return Fail(error, "bad subtitle marker: " + std::string(line));
            }
            cues.push_back({static_cast<uint32_t>(value), {}});
            capitalise = true;
            continue;
        }
        // Text needs a cue to belong to, so a quoted line before the first marker is refused.
        if (line[0] != '"' || cues.empty()) {
            return Fail(error, "unexpected subtitle line: " + std::string(line));
        }
        std::string_view body = line.substr(1);
        if (!body.empty() && body.back() == '"') body.remove_suffix(1);
        // Kept for the error message, which then shows the line with its prefix.
        const std::string_view unquoted = body;
        // An underscore at the start is dropped together with the byte after it; neither reaches
        // the subtitle.
        if (body.size() >= 2 && body[0] == '_') body.remove_prefix(2);
        std::string piece;
        sentence_end = false;
        for (const char ch : body) {
            // Plain char may be signed, and bytes from 0x80 up would then compare as negative.
            const auto c = static_cast<unsigned char>(ch);
            if (c >= 0x80 || (c >= '0' && c <= '9')) {
                const char* letter = nullptr;
                if (c >= 0x80) {
                    letter = french ? Lookup(kFrenchBytes, c) : Lookup(kPortugueseBytes, c);
                } else {
                    letter = french ? Lookup(kFrenchDigits, c) : Lookup(kPortugueseDigits, c);
                }
                if (!letter) {
                    char hex[3];
                    std::snprintf(hex, sizeof hex, "%02X", c);
                    return Fail(error, std::string("unknown subtitle byte 0x") + hex + " in \"" +
                                           std::string(unquoted) + "\"");
                }
                std::string l = letter;
                // Two-byte UTF-8 letters starting with 0xC3 have their capitals 0x20 lower in the
                // second byte: C3 A9 becomes C3 89. B7 is the division sign and BF has its capital
                // elsewhere, so both are left alone. Letters that are capitals already lie below
                // A0 and stay as they are.
                if (capitalise && l.size() == 2 && static_cast<unsigned char>(l[0]) == 0xC3) {
                    const auto second = static_cast<unsigned char>(l[1]);
                    if (second >= 0xA0 && second <= 0xBE && second != 0xB7) {
                        l[1] = static_cast<char>(second - 0x20);
                    }
                }
                piece += l;
                capitalise = false;
                sentence_end = false;
            } else if (c < 0x20) {
                return Fail(error, "control byte in a subtitle line");
            } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
                piece += ch;
                capitalise = false;
                sentence_end = false;
            } else if (c == ' ') {
                piece += ch;
                // A stop counts as a sentence end only once a space follows. In "a.b" the b clears
                // the flag, so no capital is asked for.
                if (sentence_end) capitalise = true;
                sentence_end = false;
            } else if (c == '.' || c == '!' || c == '?') {
                piece += ch;
                sentence_end = true;
            } else {
                // Other signs change neither flag, so a closing bracket between the full stop and
                // the space does not hide the sentence end.
                piece += ch;
            }
        }
        // The line break takes the place of the space after a closing full stop.
        if (sentence_end) capitalise = true;
        // Further lines of a cue are joined with a newline. An empty line adds nothing, so a cue
        // with only empty quotes keeps an empty text, which clears the screen text.
        if (!piece.empty()) {
            std::string& text = cues.back().text;
            if (!text.empty()) text += '\n';
            text += piece;
        }
    }
    if (cues.empty()) return Fail(error, "a subtitle file without cues");
    return true;
}

bool ExtractVideoSubtitles(const std::filesystem::path& game_folder, std::string_view language,
                           VideoCueMap& map, std::string& error) {
    map.clear();
    // A language without native subtitles is no error: the map is just empty.
    if (!HasVideoEncoding(language)) return true;
    const auto group = text_paths::ResolveNoCase(game_folder, "DATA/GROUP24");
    for (const auto& native : kNativeFiles) {
        std::string bytes;
        if (!ReadGroupResource(group, native.file, bytes, nullptr, error)) return false;
        VideoCueList cues;
        // Collected apart from the caller's error so that the file name can be put in front.
        std::string message;
        if (!DecodeNativeSubtitles(language, bytes, cues, message)) {
            return Fail(error, std::string(native.file) + ": " + message);
        }
        map[native.key] = std::move(cues);
    }
    return true;
}

std::string FormatVideoPack(const VideoCueMap& map) {
    std::string out = kVideoHeader;
    out += '\n';
    for (const auto& [key, cues] : map) {
        out += '[';
        out += key;
        out += "]\n";
        for (const auto& cue : cues) {
            out += std::to_string(cue.frame);
            out += '\t';
            for (char c : cue.text) {
                if (c == '\t') {
                    out += "\\t";
                } else if (c == '\n') {
                    out += "\\n";
                } else if (c == '\\') {
                    out += "\\\\";
                } else {
                    out += c;
                }
            }
            out += '\n';
        }
    }
    return out;
}

bool ParseVideoPack(std::string_view text, VideoCueMap& map, std::string& error) {
    map.clear();
    if (text.empty()) return Fail(error, "an empty video subtitle pack");
    std::vector<std::string_view> lines = SplitLines(text);
    for (auto& line : lines) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    if (lines[0] != kVideoHeader) return Fail(error, "not a video subtitle pack");
    VideoCueList* section = nullptr;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty()) continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // A section named twice continues its first list. The pointer stays valid while more
            // sections are added, since std::map does not move its elements.
            section = &map[std::string(line.substr(1, line.size() - 2))];
            continue;
        }
        const size_t tab = line.find('\t');
        // Without a tab, or with one in the first place, the number is empty and end stays null;
        // the tab tests below come before the read of *end and stop it then.
        const std::string number(line.substr(0, tab == std::string_view::npos ? 0 : tab));
        char* end = nullptr;
        const unsigned long value = number.empty() ? 0 : std::strtoul(number.c_str(), &end, 10);
        if (!section || tab == std::string_view::npos || tab == 0 || end == number.c_str() ||
            *end != '\0') {
            return Fail(error, "bad video subtitle line: " + std::string(line));
        }
        VideoCue cue{static_cast<uint32_t>(value), {}};
        const std::string_view rest = line.substr(tab + 1);
        for (size_t k = 0; k < rest.size(); ++k) {
            if (rest[k] != '\\') {
                cue.text += rest[k];
                continue;
            }
            // Only n, t and a backslash may follow a backslash, matching what FormatVideoPack
            // writes.
            if (k + 1 >= rest.size()) return Fail(error, "bad escape in a subtitle line");
            const char e = rest[++k];
            if (e == 'n') {
                cue.text += '\n';
            } else if (e == 't') {
                cue.text += '\t';
            } else if (e == '\\') {
                cue.text += '\\';
            } else {
                return Fail(error, "bad escape in a subtitle line");
            }
        }
        // VideoCueAt stops at the first later cue, so the frames must not go down. Equal frames
        // are accepted, and the later cue then wins.
        if (!section->empty() && cue.frame < section->back().frame) {
            return Fail(error, "video subtitle frames out of order: " + std::string(line));
        }
        section->push_back(std::move(cue));
    }
    return true;
}

bool HasEmbeddedVideo(std::string_view language) {
    std::string pack;
    return EmbeddedTranslation(EmbeddedName(language, "video"), pack);
}

// Without an embedded pack the map is left untouched; otherwise ParseVideoPack clears it first.
bool LoadEmbeddedVideo(std::string_view language, VideoCueMap& map, std::string& error) {
    std::string pack;
    if (!EmbeddedTranslation(EmbeddedName(language, "video"), pack)) {
        return Fail(error, "no embedded video subtitles for " + std::string(language));
    }
    return ParseVideoPack(pack, map, error);
}

// Drops folder and extension, upper-cases ASCII letters and removes a quality-like ending so that
// variants share one key: "x/end1h.dat" matches END1H.TXT and gives END1, while "x/end1l.dat" has
// no row and reaches END1 by losing its L.
std::string VideoMovieName(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = file.rfind('.');
    if (dot != std::string_view::npos) file = file.substr(0, dot);
    std::string stem(file);
    for (char& c : stem) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    for (const auto& native : kNativeFiles) {
        if (stem + ".TXT" == native.file) return native.key;
    }
    if (stem == "MBINTL" || stem == "MBINTH" || stem == "MBINTROL" || stem == "MBINTROH") {
        return "MBINTRO";
    }
    // The L or H goes only after a digit, so a name that merely ends in one of these letters stays
    // whole.
    if (stem.size() >= 2 && (stem.back() == 'L' || stem.back() == 'H') &&
        stem[stem.size() - 2] >= '0' && stem[stem.size() - 2] <= '9') {
        stem.pop_back();
    }
    return stem;
}

std::string VideoAudioVariant(std::string_view voice_language) {
    if (voice_language == "Russian") return "ru";
    if (voice_language == "German") return "de";
    // Given to FindVideoCues as the variant, the empty text leads straight to the plain key.
    return {};
}

}  // namespace mb
