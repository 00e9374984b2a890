/*
 * Turns the argument list into a CommandLine and a script string into timed key and mouse events,
 * then plays those events into an InputSink. ParseCommandLine looks each argument up in a table
 * that says how its value is converted and where it goes. ParseInputScript returns events in time
 * order, and InputReplay relies on that because it walks them with one forward index. Step is
 * called repeatedly with an advancing clock; key releases wait in a second list until due.
 */
#include "host/session/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

namespace mb {

// Text without digits yields 0 and anything after the digits is ignored, so "12ms" gives 12.
// Values too big for 32 bits wrap instead of saturating: "4294967297" ends as 1.
int ParseLenientInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // v is below 2^32 before this step, so v * 10 + 9 fits in 64 bits.
        v = v * 10 + static_cast<unsigned>(text[i] - '0');
        if (v > 0xFFFFFFFFull) v &= 0xFFFFFFFFull;  // keeps the low 32 bits, as an int would
    }
    const auto low = static_cast<unsigned>(v);
    return static_cast<int>(negative ? 0u - low : low);
}

double ParseLenientDouble(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    return end == start ? 0.0 : v;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine c;
    enum class Kind { Flag, Text, Int, Number };
    struct Option {
        Kind kind;
        // Points at a field of c whose type must match kind: bool, std::string, int or double. A
        // mismatched table entry would still compile and then write through the wrong type.
        void* target;
        bool* seen = nullptr;
    };
    const std::map<std::string, Option> options = {
        {"--game", {Kind::Text, &c.game, &c.has_game}},
        {"--settings", {Kind::Text, &c.settings, &c.has_settings}},
        {"--skip-launcher", {Kind::Flag, &c.skip_launcher}},
        {"--headless", {Kind::Flag, &c.headless}},
        {"--seconds", {Kind::Number, &c.seconds}},
        {"--input-script", {Kind::Text, &c.input_script}},
        {"--gdi", {Kind::Flag, &c.gdi}},
        {"--log", {Kind::Flag, &c.log}},
        {"--midi-log", {Kind::Text, &c.midi_log}},
        {"--audio-wav", {Kind::Text, &c.audio_wav}},
        {"--audio-diag", {Kind::Text, &c.audio_diag}},
        {"--frames-dir", {Kind::Text, &c.frames_dir}},
        {"--scene-dir", {Kind::Text, &c.scene_dir}},
        {"--scene-count", {Kind::Int, &c.scene_count}},
        {"--gfx-trace", {Kind::Text, &c.gfx_trace}},
        {"--gfx-memory", {Kind::Text, &c.gfx_memory}},
        {"--gfx-tick", {Kind::Int, &c.gfx_tick}},
        {"--gfx-ticks", {Kind::Int, &c.gfx_ticks}},
        {"--capture-interval-ms", {Kind::Int, &c.capture_interval_ms}},
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto it = options.find(args[i]);
        if (it == options.end()) continue;
        const Option& o = it->second;
        if (o.kind == Kind::Flag) {
            *static_cast<bool*>(o.target) = true;
            continue;
        }
        if (i + 1 >= args.size()) break;  // a value option given last is ignored
        // The next argument is taken as the value even if it looks like an option: "--game
        // --headless" sets game to "--headless" and leaves headless false.
        const std::string& value = args[++i];
        switch (o.kind) {
            case Kind::Text: *static_cast<std::string*>(o.target) = value; break;
            case Kind::Int: *static_cast<int*>(o.target) = ParseLenientInt(value); break;
            case Kind::Number: *static_cast<double*>(o.target) = ParseLenientDouble(value); break;
            case Kind::Flag: break;
        }
        if (o.seen) *o.seen = true;
    }
    c.scene_count = std::max(c.scene_count, 1);
    c.gfx_ticks = std::max(c.gfx_ticks, 1);
    c.capture_interval_ms = std::max(c.capture_interval_ms, 1);
    return c;
}

int CapturePeriodRetraces(int capture_interval_ms) {
    // The product is formed in 64 bits so that a large interval cannot overflow. The division
    // truncates: 250 ms gives 17500 / 1000 = 17, and 28 ms gives 1960 / 1000 = 1.
    const int period = static_cast<int>((static_cast<long long>(capture_interval_ms) * 70) / 1000);
    return period < 2 ? 1 : period;
}

namespace {
// Reads a decimal number from the start of s; sets ok when at least one digit was read.
int read_int(const std::string& s, std::size_t& at, bool& ok) {
    std::size_t i = at;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int v = 0;
    ok = false;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        v = v * 10 + (s[i++] - '0');
        ok = true;
    }
    // The position moves only on success; a sign without digits leaves at where it was.
    if (ok) at = i;
    return negative ? -v : v;
}
}  // namespace

std::vector<ScriptEvent> ParseInputScript(const std::string& script) {
    std::vector<ScriptEvent> events;
    std::size_t start = 0;
    while (start <= script.size()) {
        std::size_t comma = script.find(',', start);
        if (comma == std::string::npos) comma = script.size();
        const std::string piece = script.substr(start, comma - start);
        start = comma + 1;
        if (piece.empty()) continue;
        const std::size_t colon = piece.find(':');
        if (colon == std::string::npos) continue;
        ScriptEvent e;
        e.time = ParseLenientDouble(piece.substr(0, colon));
        const std::string event = piece.substr(colon + 1);
        // The prefix m cannot be mistaken for a key code, as it is no hexadecimal digit.
        // "m10/20/1" gives x 10, y 20 and buttons 1; x and y are required, while a missing third
        // number leaves buttons at 0.
        if (!event.empty() && event[0] == 'm') {
            std::size_t at = 1;
            bool ok_x, ok_y, ok_b = false;
            const int x = read_int(event, at, ok_x);
            if (!ok_x || at >= event.size() || event[at] != '/') continue;
            ++at;
            const int y = read_int(event, at, ok_y);
            if (!ok_y) continue;
            int buttons = 0;
            if (at < event.size() && event[at] == '/') {
                ++at;
                buttons = read_int(event, at, ok_b);
                if (!ok_b) buttons = 0;
            }
            e.is_mouse = true;
            e.code = x;
            e.y = y;
            e.buttons = buttons;
        } else {
            e.code = static_cast<int>(std::strtol(event.c_str(), nullptr, 16));
        }
        events.push_back(e);
    }
    // InputReplay::Step stops at the first event that is not yet due, so in an unsorted list a
    // later event would hold back earlier ones.
    std::sort(events.begin(), events.end(),
              [](const ScriptEvent& a, const ScriptEvent& b) { return a.time < b.time; });
    return events;
}

InputReplay::InputReplay(std::vector<ScriptEvent> events) : events_(std::move(events)) {}

// Delivers due events first and checks releases second, so a late step can press and release a key
// in one call: with a press scripted at 1.0, a first step at 1.2 sends both, because the release
// is due at 1.15.
void InputReplay::Step(double now, InputSink& sink) {
    while (next_ < events_.size() && events_[next_].time <= now) {
        const ScriptEvent& e = events_[next_++];
        if (e.is_mouse) {
            sink.Mouse(e.code, e.y, e.buttons);
        } else {
            sink.Key(e.code, true);
            ScriptEvent release = e;
            release.release = true;
            // Counted from the scripted time, not from now, so a late step does not postpone the
            // release.
            release.time = e.time + kScriptKeyHoldSeconds;
            releases_.push_back(release);
        }
    }
    for (auto it = releases_.begin(); it != releases_.end();) {
        if (it->time <= now) {
            sink.Key(it->code, false);
            it = releases_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace mb
