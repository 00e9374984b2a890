/*
 * Replaces personal data in text with fixed tokens such as <home>, <user> or <secret>, while
 * keeping enough of each path to be useful. Known folders and names come from the environment and
 * the caller; other paths, secrets and addresses are recognised by their shape. Text is handled
 * line by line, each line passing through a fixed chain of rules in which every rule reads the
 * output of the one before, so their order matters. The rules share one pattern: walk the line,
 * write a token and jump past a match, or copy one byte. Control bytes and broken UTF-8 are dealt
 * with once the lines are joined again.
 */
#include "reports/privacy_scrub.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "host/platform/paths.h"
#include "reports/address_scrub.h"
#include "reports/report_json.h"

namespace mb {
namespace {

// Account and computer names that are never replaced: hiding "user" or "game" would strike
// ordinary words all over a log. They are compared as whole names, ignoring case.
constexpr std::array<std::string_view, 14> kGenericNames = {
    "admin", "administrator", "deck",   "default", "game",  "guest",     "localhost",
    "owner", "player",        "public", "root",    "steam", "steamdeck", "user"};

// A path whose first folder is listed keeps its full text: /usr/lib/x stays, /data/games/x does
// not. Homes under /var/home and /run/media are already tokens by then, because
// RuleHomesAndNetworkPaths runs earlier.
constexpr std::array<std::string_view, 22> kPosixSystemRoots = {
    "app",  "app0", "bin",       "boot", "dev",  "etc", "lib",    "lib32", "lib64", "nix", "opt",
    "proc", "run",  "savedata0", "sbin", "snap", "sys", "system", "temp0", "tmp",   "usr", "var"};

// Matching ignores case. An entry containing a space can only match at the start of a key, because
// a key name ends at the first blank.
constexpr std::array<std::string_view, 18> kSecretWords = {
    "secret",   "password", "passwd",     "passphrase",  "pwd",         "token",
    "api_key",  "apikey",   "api-key",    "access_key",  "private_key", "session_key",
    "room_key", "cookie",   "credential", "friend_code", "friend-code", "friend code"};

constexpr std::array<std::string_view, 4> kWindowsSystemFolders = {
    "windows", "program files", "program files (x86)", "programdata"};

struct KnownFolder {
    std::string folder;
    const char* token;
};

// The name is a view into the PrivateFacts strings, so those must outlive the list. KnownFolder
// owns its text because that is trimmed first.
struct KnownName {
    std::string_view name;
    const char* token;
};

unsigned char At(std::string_view s, size_t i) {
    return static_cast<unsigned char>(s[i]);
}
bool IsSep(unsigned char c) {
    return c == '/' || c == '\\';
}
// A space is not a stop, so in C:\Users\two words\saves the whole user name is covered, not just
// its first word.
bool IsNameStop(unsigned char c) {
    return c == '"' || c == ')' || c == ',' || c == '/' || c == ':' || c == '<' || c == '>' ||
           c == '\\';
}
bool IsValueStop(unsigned char c) {
    return c == '\t' || c == ' ' || c == '"' || c == '&' || c == '\'' || c == ')' || c == ',' ||
           c == ';' || c == ']' || c == '}';
}
// Spaces, colons and commas are left out because they can be part of a path; PathEnd judges those
// by what follows them.
bool IsPathStop(unsigned char c) {
    return c == '"' || c == '<' || c == '>' || c == '|' || c == '*' || c == '?';
}
// Folds ASCII letters only. Bytes of accented UTF-8 letters compare exactly, so É and é count as
// different.
unsigned char Fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(At(a, i)) != Fold(At(b, i))) return false;
    return true;
}

// pos must not exceed the text's size, or the unsigned subtraction wraps round to a huge number.
bool StartsNoCase(std::string_view text, size_t pos, std::string_view word) {
    return text.size() - pos >= word.size() && EqualNoCase(text.substr(pos, word.size()), word);
}

// A match may start only where the byte before is not part of a word, which keeps rules from
// firing in the middle of one.
bool CanBegin(std::string_view line, size_t pos) {
    return pos == 0 || !IsWordByte(At(line, pos - 1));
}

bool EndsWith(const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

void AddUnique(std::vector<std::string>& list, const std::string& text) {
    if (!text.empty() && std::find(list.begin(), list.end(), text) == list.end())
        list.push_back(text);
}

std::vector<KnownFolder> KnownFolders(const PrivateFacts& facts) {
    std::vector<KnownFolder> out;
    auto add = [&](const std::vector<std::string>& list, const char* token) {
        for (std::string f : list) {
            while (!f.empty() && IsSep(At(f, f.size() - 1))) f.pop_back();
            // Without its trailing separators, "/" is empty and "C:\" is "C:"; entries this short
            // would match almost any path, so they are dropped.
            if (f.size() >= 3) out.push_back({f, token});
        }
    };
    add(facts.home_folders, "<home>");
    add(facts.install_folders, "<install>");
    // Longest first, so an install folder inside the home folder is tried before its parent. The
    // sort is stable, so a folder in both lists becomes <home>, which was added first.
    std::stable_sort(out.begin(), out.end(), [](const KnownFolder& a, const KnownFolder& b) {
        return a.folder.size() > b.folder.size();
    });
    return out;
}

std::vector<KnownName> KnownNames(const PrivateFacts& facts) {
    std::vector<KnownName> out;
    auto add = [&](const std::vector<std::string>& list, const char* token) {
        for (const auto& n : list) {
            // A one-byte name would match single letters throughout the text.
            if (n.size() < 2) continue;
            bool generic = false;
            for (auto g : kGenericNames) generic = generic || EqualNoCase(n, g);
            if (!generic) out.push_back({n, token});
        }
    };
    add(facts.user_names, "<user>");
    add(facts.computer_names, "<computer>");
    // Longest first, so that a name which contains another is replaced whole before the shorter
    // one is looked for.
    std::stable_sort(out.begin(), out.end(), [](const KnownName& a, const KnownName& b) {
        return a.name.size() > b.name.size();
    });
    return out;
}

// Where a path that begins at pos ends.
size_t PathEnd(std::string_view text, size_t pos) {
    // A lone space never ends a path, since folder names may contain spaces. Only a forbidden
    // character, or a pair such as ": " or " (" that turns out not to belong to the path, ends it;
    // otherwise it runs to the end of the line.
    for (size_t i = pos; i < text.size(); ++i) {
        unsigned char c = At(text, i);
        if (IsPathStop(c)) return i;
        bool pair =
            i + 1 < text.size() && (((c == ':' || c == ';' || c == ',') && text[i + 1] == ' ') ||
                                    (c == ' ' && text[i + 1] == '('));
        if (!pair) continue;
        // Looks ahead for the next separator to judge the pair. In "/srv/a.txt: not found" there
        // is none, so the path ends at the colon. In "/srv/games (old)/x" one follows a closing
        // bracket, so the path goes on. A separator after a blank or a drive colon starts another
        // path, as in "a.txt, C:\b", and ends this one.
        size_t j = i + 2;
        while (j < text.size() && !IsSep(At(text, j)) && !IsPathStop(At(text, j))) ++j;
        if (j >= text.size() || IsPathStop(At(text, j))) return i;
        unsigned char before = At(text, j - 1);
        if (before == ' ' || before == '\t' ||
            (j >= 2 && before == ':' && IsAsciiLetter(At(text, j - 2))))
            return i;
    }
    return text.size();
}

struct FoundValue {
    size_t start;
    char separator;
};

// The start of the value after a key name that begins or continues at pos.
std::optional<FoundValue> ValueAfterName(std::string_view text, size_t pos) {
    // Accepts plain and JSON forms. For "token": "abc" it passes the rest of the key, its closing
    // quote, the colon, the blank and the opening quote, and returns the position of the a.
    size_t i = pos;
    while (i < text.size() && (IsWordByte(At(text, i)) || text[i] == '-')) ++i;
    if (i >= text.size()) return std::nullopt;
    if (text[i] == '"' || text[i] == '\'') ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size() || (text[i] != ':' && text[i] != '=')) return std::nullopt;
    char separator = text[i++];
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) return std::nullopt;
    if (text[i] == '"' || text[i] == '\'') ++i;
    // An empty value, as in token="", gives no result: there is nothing to hide.
    if (i >= text.size() || IsValueStop(At(text, i))) return std::nullopt;
    return FoundValue{i, separator};
}

size_t ValueEnd(std::string_view text, size_t start) {
    size_t i = start;
    while (i < text.size() && !IsValueStop(At(text, i))) ++i;
    return i;
}

// Length of the folder's match at pos, separator runs matching runs of either kind; 0 if none.
size_t MatchFolder(std::string_view line, size_t pos, std::string_view folder) {
    // Two indexes move separately, because a run of separators may differ in length on each side.
    // The folder C:\Games matches "c:/games/x" with length 8, and also matches paths whose
    // backslashes are doubled.
    size_t li = pos, fi = 0;
    while (fi < folder.size()) {
        if (IsSep(At(folder, fi))) {
            while (fi < folder.size() && IsSep(At(folder, fi))) ++fi;
            if (li >= line.size() || !IsSep(At(line, li))) return 0;
            while (li < line.size() && IsSep(At(line, li))) ++li;
            continue;
        }
        if (li >= line.size() || Fold(At(line, li)) != Fold(At(folder, fi))) return 0;
        ++li;
        ++fi;
    }
    // The folder name must end here too: C:\Games must not match the start of C:\Games2.
    if (li < line.size() && IsWordByte(At(line, li))) return 0;
    return li - pos;
}

std::string RuleKnownFolders(std::string_view line, const std::vector<KnownFolder>& folders) {
    if (folders.empty()) return std::string(line);
    std::string out;
    for (size_t pos = 0; pos < line.size();) {
        if (CanBegin(line, pos)) {
            bool done = false;
            // The list is sorted longest first, so the first match is also the most specific one.
            for (const auto& f : folders) {
                size_t n = MatchFolder(line, pos, f.folder);
                if (n) {
                    out += f.token;
                    pos += n;
                    done = true;
                    break;
                }
            }
            if (done) continue;
        }
        out += line[pos++];
    }
    return out;
}

size_t NameEnd(std::string_view line, size_t i) {
    while (i < line.size() && !IsNameStop(At(line, i))) ++i;
    return i;
}

size_t SkipSeps(std::string_view line, size_t i) {
    while (i < line.size() && IsSep(At(line, i))) ++i;
    return i;
}

// Length of a network path at pos (the part that becomes the token), 0 when none.
size_t NetworkPath(std::string_view line, size_t pos, const std::string& out) {
    if (line.size() - pos < 2 || line[pos] != '\\' || line[pos + 1] != '\\') return 0;
    // A double backslash after a word, colon or separator lies inside another path, as in an
    // escaped C:\\dir, and doesn't start a host name.
    if (pos > 0) {
        unsigned char b = At(line, pos - 1);
        if (IsWordByte(b) || b == ':' || b == '/' || b == '\\') return 0;
    }
    // The output is checked as well: in "<home>\\saves" the double separator continues a path that
    // has already been replaced.
    if (EndsWith(out, "<home>") || EndsWith(out, "<install>")) return 0;
    size_t host = SkipSeps(line, pos);
    if (host >= line.size() || !IsWordByte(At(line, host))) return 0;
    size_t host_end = NameEnd(line, host);
    // A host without a share is replaced whole.
    if (host_end >= line.size() || !IsSep(At(line, host_end))) return host_end - pos;
    size_t share = SkipSeps(line, host_end);
    size_t share_end = NameEnd(line, share);
    size_t end = PathEnd(line, share_end);
    size_t trimmed = end;
    while (trimmed > share_end && IsSep(At(line, trimmed - 1))) --trimmed;
    // Only the last component is kept: \\host\share\dir\a.txt becomes <network-path>\a.txt. If
    // nothing follows the share, the token takes it all.
    size_t last = std::string_view::npos;
    for (size_t i = share_end; i < trimmed; ++i)
        if (IsSep(At(line, i))) last = i;
    if (last == std::string_view::npos) return trimmed - pos;
    while (last > share_end && IsSep(At(line, last - 1))) --last;
    return last - pos;
}

std::string RuleHomesAndNetworkPaths(std::string_view line) {
    // The two longer prefixes are needed in their own right: in /var/home/x, the /home/ part
    // follows a word byte and would not be tried.
    static constexpr std::string_view kPrefixes[] = {"/var/home/", "/run/media/", "/home/",
                                                     "/Users/", "/media/"};
    std::string out;
    for (size_t pos = 0; pos < line.size();) {
        unsigned char c = At(line, pos);
        // A Windows user folder: X:\Users\name
        if (IsAsciiLetter(c) && CanBegin(line, pos) && line.size() - pos >= 4 &&
            line[pos + 1] == ':' && IsSep(At(line, pos + 2))) {
            size_t i = SkipSeps(line, pos + 2);
            // The separator after the five letters is required, so C:\Users2\x is not taken for a
            // user folder. Only the part up to the end of the name is replaced:
            // C:\Users\name\saves becomes <home>\saves.
            if (StartsNoCase(line, i, "users") && i + 5 < line.size() && IsSep(At(line, i + 5))) {
                size_t name_end = NameEnd(line, SkipSeps(line, i + 5));
                out += "<home>";
                pos = name_end;
                continue;
            }
        }
        // A dot before the slash marks a relative path such as ./home/x, which is left alone.
        if (c == '/' && (pos == 0 || (!IsWordByte(At(line, pos - 1)) && line[pos - 1] != '.'))) {
            bool done = false;
            for (auto prefix : kPrefixes) {
                // Something must follow the prefix; a bare "/home/" at the end of the line names
                // nobody.
                if (line.substr(pos, prefix.size()) == prefix &&
                    line.size() > pos + prefix.size()) {
                    out += "<home>";
                    pos = NameEnd(line, pos + prefix.size());
                    done = true;
                    break;
                }
            }
            if (done) continue;
        }
        if (size_t n = NetworkPath(line, pos, out)) {
            out += "<network-path>";
            pos += n;
            continue;
        }
        out += line[pos++];
    }
    return out;
}

void WriteFolder(std::string& out, std::string_view line, size_t path_start, size_t path_end) {
    size_t trimmed = path_end;
    while (trimmed > path_start && IsSep(At(line, trimmed - 1))) --trimmed;
    size_t last = std::string_view::npos;
    for (size_t i = path_start; i < trimmed; ++i)
        if (IsSep(At(line, i))) last = i;
    out += "<folder>";
    if (last != std::string_view::npos) {
        out.append(line.substr(last, trimmed - last));
    } else {
        // With a single component there is no separator inside the range, so the one just before
        // it is taken from the line: D:\run.exe also becomes <folder>\run.exe.
        if (path_start > 0) out += line[path_start - 1];
        out.append(line.substr(path_start, trimmed - path_start));
    }
}

std::string RuleAbsoluteFolders(std::string_view line) {
    std::string out;
    for (size_t pos = 0; pos < line.size();) {
        unsigned char c = At(line, pos);
        if (IsAsciiLetter(c) && CanBegin(line, pos) && line.size() - pos >= 3 &&
            line[pos + 1] == ':' && IsSep(At(line, pos + 2))) {
            size_t start = SkipSeps(line, pos + 2);
            size_t end = PathEnd(line, start);
            size_t first_end = start;
            while (first_end < end && !IsSep(At(line, first_end))) ++first_end;
            bool system = false;
            for (auto f : kWindowsSystemFolders)
                system = system || EqualNoCase(line.substr(start, first_end - start), f);
            // System paths are copied up to their end in one go, so that no later part of them is
            // examined as a path of its own.
            if (system) {
                out.append(line.substr(pos, end - pos));
            } else {
                WriteFolder(out, line, start, end);
            }
            pos = std::max(end, pos + 1);
            continue;
        }
        if (c == '/' && pos + 1 < line.size() && IsWordByte(At(line, pos + 1))) {
            unsigned char b = pos == 0 ? ' ' : At(line, pos - 1);
            // A slash counts as a root only after one of these. That leaves "and/or", web
            // addresses and the rest of a path after a token such as <home> untouched.
            if (pos == 0 || b == '\t' || b == ' ' || b == '"' || b == '\'' || b == '(' ||
                b == '=') {
                size_t first_end = NameEnd(line, pos + 1);
                // A second separator is required, so a single word such as /help stays as it is.
                if (first_end < line.size() && IsSep(At(line, first_end))) {
                    bool system = false;
                    for (auto r : kPosixSystemRoots)
                        system =
                            system || EqualNoCase(line.substr(pos + 1, first_end - pos - 1), r);
                    if (!system) {
                        size_t end = PathEnd(line, pos + 1);
                        WriteFolder(out, line, pos + 1, end);
                        pos = end;
                        continue;
                    }
                }
            }
        }
        out += line[pos++];
    }
    return out;
}

std::string RuleSecrets(std::string_view line) {
    std::string out;
    for (size_t pos = 0; pos < line.size();) {
        if (!CanBegin(line, pos)) {
            out += line[pos++];
            continue;
        }
        // The rest of the line goes, as this value can consist of a scheme and a credential with a
        // space between: "Authorization: Basic abc" becomes "Authorization: <secret>".
        if (StartsNoCase(line, pos, "authorization")) {
            if (auto v = ValueAfterName(line, pos)) {
                out.append(line.substr(pos, v->start - pos));
                out += "<secret>";
                return out;
            }
        }
        if (StartsNoCase(line, pos, "bearer ")) {
            // 7 is the length of "bearer " with its space. The word itself is copied as written
            // and only the value is replaced.
            size_t end = ValueEnd(line, pos + 7);
            out.append(line.substr(pos, 7));
            out += "<secret>";
            pos = end;
            continue;
        }
        if (line.substr(pos, 3) == "eyJ") {
            size_t end = pos;
            int dots = 0;
            while (end < line.size() &&
                   (IsWordByte(At(line, end)) || line[end] == '-' || line[end] == '.'))
                dots += line[end++] == '.';
            // The form of a JSON Web Token, whose parts are joined by dots. Fewer than 24
            // characters or two dots is not enough to tell it from an ordinary word.
            if (end - pos >= 24 && dots >= 2) {
                out += "<secret>";
                pos = end;
                continue;
            }
        }
        // A key word at the start of the key, or (so that DB_PASSWORD, client_secret,
        // access_token and GITHUB_TOKEN are caught too) anywhere inside the key name.
        std::string_view word;
        size_t key_from = pos;
        for (auto w : kSecretWords)
            if (StartsNoCase(line, pos, w)) {
                word = w;
                // The search for the value goes on from behind the word, so a blank inside "friend
                // code" doesn't stop it, and the rest of a key such as token_id is still skipped.
                key_from = pos + w.size();
                break;
            }
        if (word.empty()) {
            size_t key_end = pos;
            while (key_end < line.size() && (IsWordByte(At(line, key_end)) || line[key_end] == '-'))
                ++key_end;
            // The word must lie wholly within the key. key_from stays at pos here, as
            // ValueAfterName skips the entire key by itself.
            for (size_t at = pos + 1; at < key_end && word.empty(); ++at)
                for (auto w : kSecretWords)
                    if (w.find(' ') == std::string_view::npos && at + w.size() <= key_end &&
                        StartsNoCase(line, at, w)) {
                        word = w;
                        break;
                    }
        }
        if (!word.empty()) {
            if (auto v = ValueAfterName(line, key_from)) {
                out.append(line.substr(pos, v->start - pos));
                out += "<secret>";
                // A cookie header carries several name=value pairs: all of them are hidden.
                bool quoted = line[v->start - 1] == '"' || line[v->start - 1] == '\'';
                // With an equals sign or a quoted value, hiding stops at the value's end:
                // "cookie=abc; next=1" becomes "cookie=<secret>; next=1".
                if (word == "cookie" && v->separator == ':' && !quoted) return out;
                pos = ValueEnd(line, v->start);
                continue;
            }
        }
        out += line[pos++];
    }
    return out;
}

std::string RuleKnownNames(std::string line, const std::vector<KnownName>& names) {
    // One full pass per name, each reading the previous pass's result. The view refers to line, so
    // line is overwritten only after the scan is finished.
    for (const auto& n : names) {
        std::string out;
        std::string_view view(line);
        for (size_t pos = 0; pos < view.size();) {
            size_t end = pos + n.name.size();
            if (end <= view.size() && CanBegin(view, pos) &&
                EqualNoCase(view.substr(pos, n.name.size()), n.name) &&
                (end == view.size() || !IsWordByte(At(view, end)))) {
                // Protects the tokens: on a computer called "home", the text <home> must not turn
                // into <<computer>>.
                bool enclosed =
                    pos > 0 && view[pos - 1] == '<' && end < view.size() && view[end] == '>';
                if (!enclosed) {
                    out += n.token;
                    pos = end;
                    continue;
                }
            }
            out += view[pos++];
        }
        line = std::move(out);
    }
    return line;
}

// Known folders come first, while their text is still intact, and names come last, because
// replacing a user name inside a path would keep the folder rules from recognising it. Homes go
// before other absolute paths so that they keep their own token and the folders below it.
std::string ScrubLine(std::string_view line, const std::vector<KnownFolder>& folders,
                      const std::vector<KnownName>& names) {
    std::string s = RuleKnownFolders(line, folders);
    s = RuleHomesAndNetworkPaths(s);
    s = RuleAbsoluteFolders(s);
    s = RuleSecrets(s);
    s = ScrubEmails(s);
    s = ScrubIpAddresses(s);
    return RuleKnownNames(std::move(s), names);
}

// Keeps tabs, newlines, printable ASCII and valid UTF-8. Other ASCII control bytes vanish, while
// each byte that starts no valid sequence becomes one question mark, and reading resumes at the
// next byte.
std::string CleanBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = At(text, i);
        if (c == '\t' || c == '\n' || (c >= 0x20 && c <= 0x7E)) {
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x80) {
            ++i;
        } else if (size_t n = json::Utf8SequenceLength(text, i)) {
            // Drops the control characters U+0080 to U+009F, which are valid UTF-8: C2 85 is
            // removed, C2 A0 is kept.
            if (!(c == 0xC2 && At(text, i + 1) <= 0x9F)) out.append(text.substr(i, n));
            i += n;
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

}  // namespace

PrivateFacts GatherPrivateFacts(const std::vector<std::filesystem::path>& folders) {
    PrivateFacts facts;
    // Both variables often hold the same name; AddUnique stores it once and ignores empty values,
    // and an unset variable is skipped.
    for (const char* var : {"USER", "LOGNAME"})
        if (const char* v = std::getenv(var)) AddUnique(facts.user_names, v);
    if (const char* home = std::getenv("HOME")) AddUnique(facts.home_folders, home);
    // The buffer is zeroed and its last byte is never offered to gethostname, so the name is
    // terminated even if it was cut short.
    char host[256] = {};
    if (::gethostname(host, 255) == 0) AddUnique(facts.computer_names, std::string(host));
    for (const auto& f : folders) AddUnique(facts.install_folders, PathToUtf8(f));
    return facts;
}

// Splits at newlines because some rules discard the rest of what they are given; on the whole
// text, one authorization header would swallow all that follows. The line count is preserved,
// including a final newline.
std::string ScrubText(std::string_view text, const PrivateFacts& facts) {
    auto folders = KnownFolders(facts);
    auto names = KnownNames(facts);
    std::string joined;
    joined.reserve(text.size());
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        std::string_view line =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // Windows line ends become plain newlines, and the carriage return can't be taken for part
        // of a name or value at the line's end.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        joined += ScrubLine(line, folders, names);
        if (nl == std::string_view::npos) break;
        joined += '\n';
        start = nl + 1;
    }
    return CleanBytes(joined);
}

}  // namespace mb
