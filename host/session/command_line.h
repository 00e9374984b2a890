// The program's command line: options for diagnosis and unattended (headless) runs, and the
// headless input script.
#pragma once
#include <string>
#include <vector>

namespace mb {

struct CommandLine {
    std::string game;  // --game: the game folder (also skips the launcher)
    bool has_game = false;
    std::string settings;  // --settings
    bool has_settings = false;
    bool skip_launcher = false;
    bool headless = false;
    double seconds = 0;
    std::string input_script;
    bool gdi = false;
    bool log = false;
    std::string midi_log;
    std::string audio_wav;
    std::string audio_diag;
    std::string frames_dir;
    std::string scene_dir;
    int scene_count = 6;
    std::string gfx_trace;
    std::string gfx_memory;
    int gfx_tick = 0;
    int gfx_ticks = 30;
    int capture_interval_ms = 250;
};

// Reads the arguments after the program name. Nothing is ever reported: a malformed value
// becomes 0 (then the option's lower bound), a value option given last is ignored, unknown
// arguments are skipped, a later occurrence replaces an earlier one.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Lenient numbers as the options read them: leading blanks, an optional sign, leading digits.
int ParseLenientInt(const std::string& text);
double ParseLenientDouble(const std::string& text);

// Frame-capture period of a headless run in emulated retraces (70 per second), at least 1.
int CapturePeriodRetraces(int capture_interval_ms);

struct ScriptEvent {
    double time = 0;
    bool is_mouse = false;
    int code = 0;  // key: set-1 scancode; mouse: x
    int y = 0;
    int buttons = 0;
    bool release = false;
};

// "time:event" pieces separated by commas; an event is a hexadecimal key code or
// "m<x>/<y>/<buttons>". Unreadable pieces are skipped; the result is sorted by time.
std::vector<ScriptEvent> ParseInputScript(const std::string& script);

// Where the replay posts its input.
struct InputSink {
    virtual ~InputSink() = default;
    virtual void Key(int code, bool pressed) = 0;
    virtual void Mouse(int x, int y, int buttons) = 0;
};

// Replays a script: each step delivers every scripted event that is due and the release of each
// key press 0.15 s after its scripted time.
class InputReplay {
public:
    explicit InputReplay(std::vector<ScriptEvent> events);
    void Step(double now, InputSink& sink);
    bool Finished() const { return next_ >= events_.size() && releases_.empty(); }

private:
    std::vector<ScriptEvent> events_;
    std::size_t next_ = 0;
    std::vector<ScriptEvent> releases_;
};

constexpr double kScriptKeyHoldSeconds = 0.15;

}  // namespace mb
