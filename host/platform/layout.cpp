/*
 * Works out where the program keeps its data and hands out the folders below that root.
 * LayoutInputFromEnvironment gathers the executable folder and environment variables, and
 * ResolveLayout turns them into a Layout without reading the environment itself, so it can be run
 * on made-up input. CurrentLayout does this once, on first use without an override, and the path
 * functions at the end read from its result. A mutex guards the override pointer and that first
 * resolution.
 */
#include "host/platform/layout.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "host/platform/paths.h"

namespace fs = std::filesystem;

namespace mb {

namespace {

std::mutex g_layout_mutex;
const Layout* g_layout_override = nullptr;

// An explicit setting wins over the default and goes through Absolute, so it may be given as a
// relative path.
fs::path Chosen(const std::string& value, const fs::path& fallback) {
    if (value.empty()) return fallback;
    return Absolute(fs::path(value));
}

bool EndsWith(const fs::path& path, const char* name) {
    return path.filename().native() == name;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The development root for an executable folder inside a build tree, or empty.
fs::path DevelopmentRoot(const fs::path& e) {
    // Matches <root>/build/stage.
    if (EndsWith(e, "stage") && EndsWith(e.parent_path(), "build"))
        return e.parent_path().parent_path();
    // Matches <root>/build/cmake/<any name>, the folder of one build configuration.
    if (!e.empty() && EndsWith(e.parent_path(), "cmake") &&
        EndsWith(e.parent_path().parent_path(), "build"))
        return e.parent_path().parent_path().parent_path();
    // Matches the same tree with a bin folder below it: for /src/build/cmake/debug/bin, p is
    // /src/build/cmake/debug and three steps up from p give /src.
    fs::path p = e.parent_path();
    if (!p.empty() && EndsWith(e, "bin") && EndsWith(p.parent_path(), "cmake") &&
        EndsWith(p.parent_path().parent_path(), "build"))
        return p.parent_path().parent_path().parent_path();
    return {};
}

}  // namespace

const char* LayoutModeName(LayoutMode mode) {
    switch (mode) {
        case LayoutMode::Development:
            return "development";
        case LayoutMode::Portable:
            return "portable";
        case LayoutMode::UserData:
            return "user data";
    }
    return "portable";
}

fs::path ExecutablePath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink adds no terminating zero, so the string is built from the returned length.
    return fs::path(std::string(buf, size_t(n)));
}

// Falls back to the working directory, and then to ".", so the result is usable even when the link
// can't be read.
fs::path ExecutableDir() {
    fs::path exe = ExecutablePath();
    if (!exe.empty()) return exe.parent_path();
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? fs::path(".") : cwd;
}

LayoutInput LayoutInputFromEnvironment() {
    LayoutInput in;
    in.executable_dir = ExecutableDir();
    in.portable_dir = Env("MIREBROOK_PORTABLE_DIR");
    in.user_dir = Env("MIREBROOK_USER_DIR");
    in.logs_dir = Env("MIREBROOK_LOGS_DIR");
    in.game_dir = Env("MIREBROOK_GAME_DIR");
    in.use_appimage = true;
    in.appimage = Env("APPIMAGE");
    in.xdg_data_home = Env("XDG_DATA_HOME");
    in.home = Env("HOME");
    // Creating files in a folder needs search permission as well as write permission, so both are
    // asked for.
    in.is_writable = [](const fs::path& dir) { return access(dir.c_str(), W_OK | X_OK) == 0; };
    return in;
}

// The root is chosen in a fixed order: the portable folder if given, a recognised build tree, the
// folder of the AppImage if it is writable, the user's data folder if it is not, and otherwise the
// executable's folder. The user, logs and prepared folders can then each be moved on their own.
Layout ResolveLayout(const LayoutInput& input) {
    Layout out;
    fs::path e = Absolute(input.executable_dir);
    fs::path dev;
    // An explicit portable folder turns off build tree detection, so it wins even when running
    // from a build.
    if (input.portable_dir.empty()) dev = DevelopmentRoot(e);
    fs::path default_logs;
    if (!dev.empty()) {
        out.mode = LayoutMode::Development;
        out.root = dev;
        default_logs = dev / "build" / "logs";
    } else {
        out.mode = LayoutMode::Portable;
        if (!input.portable_dir.empty()) {
            out.root = Absolute(fs::path(input.portable_dir));
        } else if (input.use_appimage && !input.appimage.empty()) {
            fs::path f = fs::path(input.appimage).parent_path();
            // Without an is_writable function the folder counts as writable.
            if (!input.is_writable || input.is_writable(f)) {
                out.root = Absolute(f);
            } else {
                out.mode = LayoutMode::UserData;
                fs::path base;
                // With no data home and a home of /h the root becomes
                // /h/.local/share/mirebrook-ravudiduze.
                if (!input.xdg_data_home.empty())
                    base = input.xdg_data_home;
                else
                    base = fs::path(input.home.empty() ? std::string(".") : input.home) / ".local" /
                           "share";
                out.root = Absolute(base / "mirebrook-ravudiduze");
            }
        } else {
            out.root = e;
        }
        default_logs = out.root / "logs";
    }
    out.game = out.root / "game";
    // The game folder setting moves only the prepared folder; out.game stays below the root.
    out.prepared = Chosen(input.game_dir, out.root / "game" / "prepared");
    out.user = Chosen(input.user_dir, out.root / "user");
    out.logs = Chosen(input.logs_dir, default_logs);
    // These four follow out.user, so moving the user folder moves them too.
    out.settings = out.user / "mirebrook.ini";
    out.config = out.user / "config";
    out.saves = out.user / "saves";
    out.cache = out.user / "cache";
    return out;
}

const Layout& CurrentLayout() {
    std::lock_guard<std::mutex> lock(g_layout_mutex);
    // Tested before the static below is initialised, so a process that has an override from the
    // start doesn't consult the environment. Once resolved, later changes to the environment have
    // no effect.
    if (g_layout_override) return *g_layout_override;
    static const Layout resolved = ResolveLayout(LayoutInputFromEnvironment());
    return resolved;
}

void SetLayoutForTesting(const Layout* layout) {
    std::lock_guard<std::mutex> lock(g_layout_mutex);
    g_layout_override = layout;
}

fs::path UserDataDir() {
    return CurrentLayout().user;
}
fs::path LogsDir() {
    return CurrentLayout().logs;
}
fs::path SettingsPath() {
    return CurrentLayout().settings;
}
fs::path PreparedDir() {
    return CurrentLayout().prepared;
}

// Replacing '/' and '.' keeps the result a single path component, so an id can't lead out of its
// parent folder: "../x" becomes "___x". An empty id selects the default edition.
std::string EditionFolder(const std::string& edition) {
    if (edition.empty()) return "gog-en";
    std::string out = edition;
    for (char& c : out) {
        bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!keep) c = '_';
    }
    return out;
}

fs::path InstallDirFor(const std::string& edition) {
    return CurrentLayout().prepared / EditionFolder(edition);
}
fs::path InstallDir() {
    return InstallDirFor("gog-en");
}
fs::path GameConfigDirFor(const std::string& edition) {
    return CurrentLayout().config / EditionFolder(edition);
}
fs::path SavesDirFor(const std::string& edition) {
    return CurrentLayout().saves / EditionFolder(edition);
}
fs::path SessionDirFor(const std::string& edition) {
    return CurrentLayout().cache / EditionFolder(edition);
}
fs::path StagingRoot() {
    return CurrentLayout().cache / "staging";
}

}  // namespace mb
