/*
 * Turns a chosen session log, a description and a set of facts into one report of fixed, ordered
 * fields. The log end and description pass through the privacy filter before they are stored, and
 * the crash text does too. The preview and the JSON body are both produced from the finished
 * package, so the user sees the same field values that are sent. The field table sets the order
 * for building, preview and request alike. The UTF-8 helpers keep length cuts from splitting a
 * character.
 */
#include "reports/incident_package.h"

#include <system_error>

#include "reports/report_json.h"
#include "text/interface_lookup.h"

namespace mb {
namespace fs = std::filesystem;

// The order is a contract with the values array in BuildIncidentPackage, which is matched by
// index. A new row needs a new kIncidentFieldCount and a pointer at the same position there. Keys
// and labels are views of string literals, so packages can hold them without owning them.
const std::array<FieldName, kIncidentFieldCount> kFieldNames = {{
    {"description", "Description"},
    {"project", "Project"},
    {"launcher_version", "Port version"},
    {"build", "Build"},
    {"game_build", "Game build"},
    {"game_version", "Game version"},
    {"game_edition", "Game edition"},
    {"original_language", "Original language"},
    {"text_language", "Text language"},
    {"voice_language", "Voice language"},
    {"exe_sha256", "MB.EXE SHA-256"},
    {"operating_system", "Operating system"},
    {"cpu", "CPU"},
    {"gpu", "GPU"},
    {"gpu_driver", "Graphics driver"},
    {"ram", "RAM"},
    {"resolution", "Display resolution"},
    {"dpi", "Display scale"},
    {"renderer", "Renderer"},
    {"render_resolution", "Render resolution"},
    {"filter", "Filter"},
    {"audio", "Audio"},
    {"gameplay", "Gameplay"},
    {"cheats", "Cheats"},
    {"navigation", "Navigation"},
    {"video_subtitles", "Video subtitles"},
    {"skip_dialogue", "Skip dialogue"},
    {"controller", "Controller"},
    {"session", "Session"},
    {"crash", "Crash information"},
    {"log_file", "Selected log"},
    {"log_clipped", "Log shortened to its end"},
    {"log_text", "Log after privacy filtering"},
}};

namespace {

// At most 262144 bytes are read from the end of the log, and of the filtered result at most 65536
// are sent. The larger window leaves room to find the audio line and a crash heading further back.
constexpr uint64_t kLogWindow = 262144;
constexpr size_t kLogTailBytes = 65536;
constexpr uint64_t kCrashTextBytes = 12000;
constexpr size_t kCrashCharacters = 6000;
constexpr std::string_view kAudioMarker = "config: music_vol=";
constexpr std::string_view kCrashHeading = "CRASH REPORT";

// Bytes 0x80 to 0xBF never start a UTF-8 character, so skipping them finds character boundaries.
bool IsContinuation(unsigned char c) {
    return c >= 0x80 && c <= 0xBF;
}

std::string TrimmedDescription(std::string_view text) {
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && white(text.front())) text.remove_prefix(1);
    while (!text.empty() && white(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::string FirstCharacters(std::string_view text, size_t count) {
    return std::string(text.substr(0, BytesOfCharacters(text, count)));
}

bool OnlyBlank(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') return false;
    return true;
}

// Prefers the session's own crash text file next to the log and falls back to the log when that
// gives nothing. The fallback starts up to 200 bytes before the first heading in the window: a
// heading at 1500 starts the text at 1300, one at 150 starts it at 0. Filtering precedes the cut
// to 6000 characters, so the limit applies to the text as sent.
std::string CrashText(const GameLog& log, const std::string& session, const PrivateFacts& facts) {
    std::string text =
        ReadPart(log.path.parent_path() / (session + ".crash.txt"), 0, kCrashTextBytes);
    if (text.empty()) {
        std::error_code ec;
        uint64_t size = fs::file_size(log.path, ec);
        if (ec) return {};
        std::string tail =
            ReadPart(log.path, size >= kLogWindow ? size - kLogWindow : 0, kLogWindow);
        if (tail.size() < kCrashHeading.size()) return {};
        size_t at = tail.find(kCrashHeading);
        if (at == std::string::npos) return {};
        text = tail.substr(at >= 200 ? at - 200 : 0);
    }
    if (text.empty()) return {};
    return FirstCharacters(ScrubText(text, facts), kCrashCharacters);
}

}  // namespace

const std::string& IncidentPackage::Value(std::string_view key) const {
    // Being static, it lets an unknown key return a reference that stays valid.
    static const std::string kEmpty;
    for (const auto& f : fields)
        if (f.key == key) return f.value;
    return kEmpty;
}

// Counts code points and not bytes: the two bytes C3 A9 count as one character.
size_t CountCharacters(std::string_view text) {
    size_t n = 0;
    for (char c : text) n += !IsContinuation(static_cast<unsigned char>(c));
    return n;
}

// Returns the byte offset where character number count begins, or the full size when the text is
// shorter. For the bytes 61 C3 A9 62 and a count of 2, the result is 3, so the two-byte character
// stays whole.
size_t BytesOfCharacters(std::string_view text, size_t count) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsContinuation(static_cast<unsigned char>(text[i]))) continue;
        if (seen == count) return i;
        ++seen;
    }
    return text.size();
}

// Keeps the end of the text without a broken first character or a partial first line. With "one",
// "two" and "three" on separate lines, 13 bytes in all, and a max of 8, the cut leaves "wo" and
// "three", and "three" is returned. If no newline is followed by more text, the cut line is kept,
// so one very long line still yields something.
std::string LastBytes(std::string_view text, size_t max) {
    if (text.size() <= max) return std::string(text);
    if (max == 0) return {};
    size_t start = text.size() - max;
    while (start < text.size() && IsContinuation(static_cast<unsigned char>(text[start]))) ++start;
    if (start == text.size()) return {};
    std::string_view rest = text.substr(start);
    size_t nl = rest.find('\n');
    if (nl != std::string_view::npos && nl + 1 < rest.size())
        return std::string(rest.substr(nl + 1));
    return std::string(rest);
}

// Returns 1 for a description under ten characters after trimming, 2 when only the log is lacking
// and 0 when the draft can go. The short description wins when both apply.
int CheckDraft(std::string_view description, bool has_log) {
    std::string trimmed = TrimmedDescription(description);
    if (CountCharacters(trimmed) < kMinDescriptionCharacters) return 1;
    return has_log ? 0 : 2;
}

const char* PreviewButtonText(bool open) {
    return open ? "Close preview" : "Open preview";
}

bool PortugueseUi() {
    return UiLanguage() == "pt-BR";
}

// Returns nothing when the log is missing, empty, unreadable or blank after filtering, or when no
// description is left. The ten-character minimum is not tested here; that is the job of
// CheckDraft.
std::optional<IncidentPackage> BuildIncidentPackage(std::string_view description,
                                                    const GameLog& log, const ReportFacts& facts,
                                                    const PrivateFacts& private_facts,
                                                    bool attach_dump) {
    std::error_code ec;
    uint64_t size = fs::file_size(log.path, ec);
    if (ec || size == 0) return std::nullopt;
    std::string text = ReadPart(log.path, size >= kLogWindow ? size - kLogWindow : 0, kLogWindow);
    if (text.empty()) return std::nullopt;
    // Reading from the middle usually lands inside a line. A log of 300000 bytes is read from
    // offset 37856, and the piece up to the first newline is dropped before filtering.
    if (size > kLogWindow) {
        size_t nl = text.find('\n');
        if (nl != std::string::npos) text.erase(0, nl + 1);
    }
    std::string filtered = ScrubText(text, private_facts);
    std::string tail = LastBytes(filtered, kLogTailBytes);
    if (tail.empty() || OnlyBlank(tail)) return std::nullopt;
    // Either cut counts: the window on the file or the tail limit on the filtered text.
    bool clipped = size > kLogWindow || tail.size() < filtered.size();
    std::string desc = FirstCharacters(ScrubText(TrimmedDescription(description), private_facts),
                                       kDescriptionCharacters);
    if (desc.empty()) return std::nullopt;

    std::string audio = facts.audio;
    // Searches the whole filtered window from the back, so the latest audio line is used even if
    // it lies before the tail that is sent.
    size_t marker = filtered.rfind(kAudioMarker);
    if (marker != std::string::npos) {
        size_t end = filtered.find('\n', marker);
        audio += "; " + filtered.substr(
                            marker, end == std::string::npos ? std::string::npos : end - marker);
    }
    // Drops the last four characters, as for a name ending in ".log"; CrashText builds its file
    // name from the result.
    std::string session = log.name.size() >= 4 ? log.name.substr(0, log.name.size() - 4) : log.name;
    std::string crash =
        (log.dump || log.has_crash_text) ? CrashText(log, session, private_facts) : std::string();

    // One pointer for each table row, in table order. The nullptr stands at index 31, log_clipped,
    // and is replaced by "yes" or "no" in the loop below. The pointers refer to locals and
    // arguments, and the loop copies the strings into the package.
    const std::string* values[] = {&desc,
                                   &facts.project,
                                   &facts.launcher_version,
                                   &facts.build,
                                   &facts.game_build,
                                   &facts.game_version,
                                   &facts.game_edition,
                                   &facts.original_language,
                                   &facts.text_language,
                                   &facts.voice_language,
                                   &facts.exe_sha256,
                                   &facts.operating_system,
                                   &facts.cpu,
                                   &facts.gpu,
                                   &facts.gpu_driver,
                                   &facts.ram,
                                   &facts.resolution,
                                   &facts.dpi,
                                   &facts.renderer,
                                   &facts.render_resolution,
                                   &facts.filter,
                                   &audio,
                                   &facts.gameplay,
                                   &facts.cheats,
                                   &facts.navigation,
                                   &facts.video_subtitles,
                                   &facts.skip_dialogue,
                                   &facts.controller,
                                   &session,
                                   &crash,
                                   &log.name,
                                   nullptr,
                                   &tail};
    IncidentPackage package;
    const std::string clipped_text = clipped ? "yes" : "no";
    for (size_t i = 0; i < kIncidentFieldCount; ++i)
        package.fields.push_back(
            {kFieldNames[i].key, kFieldNames[i].label, values[i] ? *values[i] : clipped_text});
    // The dump goes in only if it was asked for, exists and passes CheckCrashDump with 0.
    // attach_dump records the wish itself, so it can be true while dump is empty.
    if (attach_dump && log.dump && CheckCrashDump(log, log.dump->path) == 0) {
        std::error_code sec;
        package.dump =
            CrashDump{log.dump->path, log.dump->name, fs::file_size(log.dump->path, sec)};
    }
    package.attach_dump = attach_dump;
    return package;
}

// Yields all the table's fields in table order, whatever the order of the input. Unknown keys are
// ignored, and for a repeated key the first value wins.
IncidentPackage PackageOfValues(const std::vector<std::pair<std::string, std::string>>& values) {
    IncidentPackage package;
    for (const auto& name : kFieldNames) {
        std::string value;
        for (const auto& [k, v] : values)
            if (k == name.key) {
                value = v;
                break;
            }
        package.fields.push_back({name.key, name.label, std::move(value)});
    }
    return package;
}

std::string IncidentPreviewText(const IncidentPackage& package) {
    std::string out;
    for (const auto& f : package.fields) {
        std::string label = Tr(std::string(f.label));
        bool block = f.key == "description" || f.key == "crash" || f.key == "log_text";
        bool always = f.key == "description" || f.key == "log_text";
        // Empty facts are left out, but the description and log headings stay even without text.
        if (f.value.empty() && !always) continue;
        if (!block) {
            out += label + ": " + f.value + "\n";
            continue;
        }
        // Blocks are set off by blank lines. The log text adds none after itself, because it is
        // the last field and the dump line brings its own.
        if (!out.empty()) out += '\n';
        out += label + ":\n" + f.value + "\n";
        if (f.key != "log_text") out += '\n';
    }
    if (package.dump) {
        out += "\n" + Tr(std::string("Crash report")) + ": " + package.dump->name + " (" +
               LogSizeText(package.dump->bytes) + ", " +
               Tr(std::string("sent as a file, not shown here")) + ")\n";
    }
    return out;
}

// Unlike the preview, this writes empty fields too. The dump keys appear only with a dump, and
// client_id only when it is not empty. Every value is a string except dump_bytes, which is a
// number.
std::string IncidentRequestJson(const IncidentPackage& package, std::string_view client_id) {
    std::string out = "{";
    bool first = true;
    for (const auto& f : package.fields) {
        if (!first) out += ',';
        first = false;
        out += json::Quote(f.key) + ":" + json::Quote(f.value);
    }
    if (package.dump) {
        out += "," + json::Quote("dump_file") + ":" + json::Quote(package.dump->name);
        out += "," + json::Quote("dump_bytes") + ":" + std::to_string(package.dump->bytes);
    }
    if (!client_id.empty()) out += "," + json::Quote("client_id") + ":" + json::Quote(client_id);
    out += "}";
    return out;
}

// Puts the four bytes D, I, 1, 1 before the data, so 100 bytes give a frame of 104. With length 0
// the pointer is not read and the prefix stands alone.
std::string BuildDumpFrame(const uint8_t* bytes, size_t length) {
    std::string out = "DI\x01\x01";
    if (length) out.append(reinterpret_cast<const char*>(bytes), length);
    return out;
}

}  // namespace mb
