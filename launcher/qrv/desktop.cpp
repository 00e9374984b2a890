/*
 * Works on files through std::filesystem and C stdio, and reaches the desktop by building shell
 * command lines for zenity, kdialog and xdg-open. Titles, filters, paths and URLs pass through
 * ShellQuote before they join a command. The choosers run in RunDialog and wait for the user,
 * while the opener commands end in "&" and go through RunInBackground. The translator pointer is
 * the one piece of state kept between calls; until it is set, texts come back untranslated.
 */
#include "launcher/qrv/desktop.h"

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace qrv {

namespace {

Translator g_translator = nullptr;

fs::path U8(const std::string& text) {
    return fs::path(text);
}

// std::system waits for its shell, so the call returns quickly only because the command itself
// ends in "&". An empty command, which OpenUrlCommand gives for a refused URL, starts nothing.
void RunInBackground(const std::string& command) {
    if (command.empty()) return;
    const int status = std::system(command.c_str());
    (void)status;  // the opener reports nothing; failures stay in the background shell
}

}  // namespace

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

// Gives -1 for a missing path, a directory or a failed query, so 0 means a real empty file. The
// error_code overloads keep file system errors from throwing.
int64_t FileSize(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(U8(path), ec)) return -1;
    const auto size = fs::file_size(U8(path), ec);
    if (ec) return -1;
    return static_cast<int64_t>(size);
}

// A file that did not exist counts as false too, since fs::remove then returns false without
// setting an error.
bool RemoveFile(const std::string& path) {
    std::error_code ec;
    return fs::remove(U8(path), ec) && !ec;
}

// POSIX rename replaces an existing destination in one step, but both paths must lie on the same
// file system. On failure errno is left for the caller, and Publish reads it.
bool MoveFileOver(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Normalises by text alone, without resolving symbolic links: with /home/u as current folder,
// "a/../b" gives "/home/u/b". If the current folder cannot be read, the input comes back
// unchanged.
std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(U8(path), ec);
    if (ec) return path;
    std::string text = absolute.lexically_normal().generic_string();
    // A path that ended in a separator, "." or ".." keeps its trailing "/".
    const std::string in = path;
    const bool trailing = !in.empty() && (in.back() == '/' || in.back() == '\\' ||
                                          (in.size() >= 1 && in.ends_with("/.")) || in == "." ||
                                          in.ends_with("/..") || in == "..");
    if (trailing && !text.ends_with("/")) text += "/";
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

void SetTranslator(Translator translator) {
    g_translator = translator;
}

const char* Translate(const char* text) {
    if (!text || !g_translator) return text;
    return g_translator(text);
}

// Nothing is special to the shell inside single quotes except the quote itself, so each one closes
// the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += "'";
    return out;
}

std::string RunDialog(const std::string& command, bool& ran) {
    ran = false;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    char buffer[4096] = {};
    const bool got = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
    const int status = pclose(pipe);
    std::string line = got ? buffer : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // These are raw wait statuses: 256 is exit code 1, which the choosers give on cancel. A
    // missing program makes the shell exit with 127, status 32512, so ran stays false and the
    // caller can try the next chooser.
    ran = status == 0 || status == 256;
    return status == 0 && got ? line : std::string();
}

std::string BrowseForFile(const std::string& title, const std::vector<FileFilter>& filters) {
    std::string zenity = "zenity --file-selection --title=" + ShellQuote(title);
    std::string combined;
    // A filter named Images with "*.png;*.jpg" reaches zenity as "Images | *.png *.jpg", while
    // combined gathers the patterns of all filters for kdialog's single filter.
    for (const FileFilter& filter : filters) {
        std::string p = filter.patterns;
        std::replace(p.begin(), p.end(), ';', ' ');
        zenity += " --file-filter=" + ShellQuote(filter.name + " | " + p);
        if (!combined.empty()) combined += " ";
        combined += p;
    }
    zenity += " --file-filter=" + ShellQuote(std::string(Translate("All files")) + " | *");
    zenity += " 2>/dev/null";
    bool ran = false;
    std::string chosen = RunDialog(zenity, ran);
    // A cancelled zenity also ends here, with an empty result, so the user is not shown a second
    // dialog.
    if (ran) return chosen;
    const std::string kdialog = "kdialog --title " + ShellQuote(title) + " --getopenfilename . " +
                                ShellQuote(combined.empty() ? "*" : combined) + " 2>/dev/null";
    return RunDialog(kdialog, ran);
}

std::string BrowseForFolder(const std::string& title) {
    bool ran = false;
    std::string chosen = RunDialog(
        "zenity --file-selection --directory --title=" + ShellQuote(title) + " 2>/dev/null", ran);
    if (ran) return chosen;
    return RunDialog(
        "kdialog --title " + ShellQuote(title) + " --getexistingdirectory . 2>/dev/null", ran);
}

bool IsOpenableUrl(const std::string& url) {
    std::string lower;
    for (char c : url.substr(0, 8)) lower += static_cast<char>(std::tolower(uint8_t(c)));
    const bool scheme = lower.starts_with("https://") || lower.starts_with("http://");
    if (!scheme) return false;
    // Control characters never reach the opener's command line.
    return std::none_of(url.begin(), url.end(), [](char c) { return uint8_t(c) < 0x20; });
}

std::string OpenInFileManagerCommand(const std::string& path) {
    std::error_code ec;
    std::string target = path;
    if (fs::is_regular_file(U8(path), ec)) target = U8(path).parent_path().string();
    // A relative name that begins with "-" could be read as an option of the opener.
    if (target.starts_with("-")) target = "./" + target;
    return "xdg-open " + ShellQuote(target) + " >/dev/null 2>&1 &";
}

std::string OpenUrlCommand(const std::string& url) {
    if (!IsOpenableUrl(url)) return {};
    return "xdg-open " + ShellQuote(url) + " >/dev/null 2>&1 &";
}

void OpenInFileManager(const std::string& path) {
    RunInBackground(OpenInFileManagerCommand(path));
}

void OpenUrl(const std::string& url) {
    RunInBackground(OpenUrlCommand(url));
}

bool ShiftHeld() {
    return false;
}

}  // namespace qrv
