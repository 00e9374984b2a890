// The framework's layer over the file system and the desktop: file helpers on UTF-8 paths,
// the translation hook, the native file and folder choosers and the desktop opener.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qrv {

struct FileFilter {
    std::string name;
    std::string patterns;  // glob patterns separated by ";" or spaces
};

std::FILE* OpenFile(const std::string& path, const char* mode);
int64_t FileSize(const std::string& path);
bool RemoveFile(const std::string& path);
bool MoveFileOver(const std::string& from, const std::string& to);
std::string AbsolutePath(const std::string& path);

using Translator = const char* (*)(const char*);
void SetTranslator(Translator translator);
const char* Translate(const char* text);
inline const char* Translate(const std::string& text) {
    return Translate(text.c_str());
}

// Single-quotes a text for a POSIX shell command line.
std::string ShellQuote(const std::string& text);
// Runs a chooser command and returns the first line of its output; `ran` tells whether the
// program answered (chosen or cancelled).
std::string RunDialog(const std::string& command, bool& ran);

std::string BrowseForFile(const std::string& title, const std::vector<FileFilter>& filters);
std::string BrowseForFolder(const std::string& title);

// The opener is only ever given a web address (http or https) or a local folder.
bool IsOpenableUrl(const std::string& url);
std::string OpenInFileManagerCommand(const std::string& path);
std::string OpenUrlCommand(const std::string& url);  // empty when the URL is refused
void OpenInFileManager(const std::string& path);
void OpenUrl(const std::string& url);

bool ShiftHeld();

}  // namespace qrv
