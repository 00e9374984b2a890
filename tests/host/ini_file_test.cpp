/*
 * Checks how settings are parsed, read back and saved. Load and LoadText fill sections of keys in
 * entries, the typed getters return a fallback when a value is missing or unusable, and Save
 * writes everything out sorted. Saving goes through a neighbouring file with ".tmp" added, which
 * is then renamed over the target, so the failure tests block each of those steps with real
 * folders and devices.
 */
#include "host/platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/temp_dir.h"

namespace fs = std::filesystem;
using mbtest::ReadFile;
using mbtest::TempDir;
using mbtest::WriteFile;

TEST(IniFile, NamesAreCaseInsensitiveAndTheLastValueWins) {
    mb::IniFile ini;
    EXPECT_TRUE(ini.LoadText("[Display]\nMode=Windowed\r\nMODE = borderless\n"));
    EXPECT_EQ(ini.Get("DISPLAY", "mode", "x"), "borderless");
    // Both spellings of the key end up in one entry under its lower-case name.
    ASSERT_EQ(ini.entries.size(), 1u);
    EXPECT_EQ(ini.entries["display"].size(), 1u);
}

TEST(IniFile, ParsesCommentsHeadersAndOddLines) {
    mb::IniFile ini;
    // A semicolon starts a comment only at the beginning of a line, so it stays in the value of
    // "k". "[b" has neither a closing bracket nor an equals sign and is skipped, while "[b = x"
    // counts as a key. "[  ]" leads back to the unnamed section.
    ini.LoadText(
        "top = 1\n"
        "; comment = no\n"
        "  # also = no\n"
        "[a]\n"
        "k = v ; kept\n"
        "[b\n"
        "[b = x\n"
        " = nokey\n"
        "novalue\n"
        "[  ]\n"
        "back = unnamed\n"
        "[ Sec Two ]\n"
        "x=\n");
    EXPECT_EQ(ini.Get("", "top", ""), "1");
    EXPECT_EQ(ini.Get("", "back", ""), "unnamed");
    EXPECT_FALSE(ini.Has("", "; comment"));
    EXPECT_EQ(ini.Get("a", "k", ""), "v ; kept");
    EXPECT_EQ(ini.Get("a", "[b", ""), "x");
    EXPECT_TRUE(ini.Has("sec two", "x"));
    // An empty value exists for Has, but Get treats it as missing.
    EXPECT_EQ(ini.Get("sec two", "x", "fallback"), "fallback");
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"a", "sec two"}));
    // A byte-order mark is not recognised: it stays part of the first key.
    ini.LoadText("\xEF\xBB\xBFkey = 1\n");
    EXPECT_FALSE(ini.Has("", "key"));
    EXPECT_TRUE(ini.Has("", "\xEF\xBB\xBFkey"));
}

TEST(IniFile, TypedReads) {
    mb::IniFile ini;
    ini.LoadText(
        "[n]\na=12abc\nb=2147483648\nc=\nd=+7\ne=-2147483648\nf=0x10\n"
        "[b]\nyes=YES\noff=Off\ntwo=2\nword=enabled\n");
    // The whole value must be a number that fits an int: trailing letters, hexadecimal and
    // 2147483648, one above the maximum, all give the fallback.
    EXPECT_EQ(ini.GetInt("n", "a", 5), 5);
    EXPECT_EQ(ini.GetInt("n", "b", 5), 5);
    EXPECT_EQ(ini.GetInt("n", "c", 5), 5);
    EXPECT_EQ(ini.GetInt("n", "d", 5), 7);
    // Written as a subtraction because 2147483648 does not fit an int.
    EXPECT_EQ(ini.GetInt("n", "e", 5), -2147483647 - 1);
    EXPECT_EQ(ini.GetInt("n", "f", 5), 5);
    EXPECT_EQ(ini.GetInt("n", "missing", 5), 5);
    EXPECT_TRUE(ini.GetBool("b", "yes", false));
    EXPECT_FALSE(ini.GetBool("b", "off", true));
    // "2" and "enabled" give back the fallbacks passed here.
    EXPECT_TRUE(ini.GetBool("b", "two", true));
    EXPECT_FALSE(ini.GetBool("b", "word", false));
    ini.SetInt("N", "Neg", -3);
    ini.SetBool("B", "On", true);
    EXPECT_EQ(ini.Get("n", "neg", ""), "-3");
    EXPECT_EQ(ini.Get("b", "on", ""), "1");
}

TEST(IniFile, SavesSortedWithTheHeaderLine) {
    TempDir t;
    mb::IniFile ini;
    ini.Set("display", "mode", "windowed");
    EXPECT_TRUE(ini.Save(t / "one.ini"));
    EXPECT_EQ(ReadFile(t / "one.ini"),
              "; Mirebrook Ravudiduze settings\n\n[display]\nmode = windowed\n");

    mb::IniFile more;
    more.Set("zeta", "b", "2");
    more.Set("Zeta", "A", "1");
    more.Set("", "top", "t");
    // Outer spaces are written as they are but trimmed on loading, so this value does not survive
    // the round trip unchanged.
    more.Set("alpha", "k", "  spaced  ");
    more.Set("empty", "gone", "x");
    // Removing the last key keeps the section, and its bare header is saved. Loading does not
    // recreate it, which is why only two sections come back.
    more.Remove("empty", "gone");
    // Save creates the missing folders on the way.
    ASSERT_TRUE(more.Save(t / "sub/dir/more.ini"));
    EXPECT_EQ(
        ReadFile(t / "sub/dir/more.ini"),
        "; Mirebrook Ravudiduze settings\ntop = t\n\n[alpha]\nk =   spaced  \n\n[empty]\n\n[zeta]\n"
        "a = 1\nb = 2\n");
    EXPECT_FALSE(fs::exists(t / "sub/dir/more.ini.tmp"));
    mb::IniFile back;
    EXPECT_TRUE(back.Load(t / "sub/dir/more.ini"));
    EXPECT_EQ(back.Get("alpha", "k", ""), "spaced");
    EXPECT_EQ(back.Sections(), (std::vector<std::string>{"alpha", "zeta"}));
}

TEST(IniFile, LoadReportsAMissingFileAndKeepsTheContents) {
    TempDir t;
    mb::IniFile ini;
    ini.Set("a", "b", "c");
    std::string error;
    EXPECT_FALSE(ini.Load(t / "missing.ini", &error));
    EXPECT_EQ(error, "cannot open " + (t / "missing.ini").string());
    // A failed load leaves the earlier contents alone.
    EXPECT_EQ(ini.Get("a", "b", ""), "c");
    // A folder in place of the file reads as empty contents, never as a crash.
    fs::create_directories(t / "dir.ini");
    mb::IniFile dir;
    dir.Load(t / "dir.ini");
    EXPECT_TRUE(dir.entries.empty());
    // Binary junk parses into whatever lines it holds.
    WriteFile(t / "junk.ini", std::string("\0\x01[x]\n\xff=\xfe\n", 12));
    mb::IniFile junk;
    EXPECT_TRUE(junk.Load(t / "junk.ini"));
}

TEST(IniFile, AFailedSaveKeepsTheOldFile) {
    TempDir t;
    fs::path p = t / "settings.ini";
    WriteFile(p, "[old]\nkey = 1\n");
    mb::IniFile ini;
    ini.Set("new", "key", "2");

    // The temporary file cannot be created: a folder stands in its place.
    fs::create_directories(t / "settings.ini.tmp");
    std::string error;
    EXPECT_FALSE(ini.Save(p, &error));
    EXPECT_EQ(error, "cannot write " + (t / "settings.ini.tmp").string());
    // The temporary file comes first, so failing to create it leaves the target untouched.
    EXPECT_EQ(ReadFile(p), "[old]\nkey = 1\n");
    fs::remove(t / "settings.ini.tmp");

    // The rename cannot replace the target (a non-empty folder): the old content is never
    // removed to make room, and the temporary file is cleaned up.
    fs::path blocked = t / "blocked.ini";
    WriteFile(blocked / "keep", "precious");
    EXPECT_FALSE(ini.Save(blocked, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(blocked / "keep"), "precious");
    EXPECT_FALSE(fs::exists(t / "blocked.ini.tmp"));
}

TEST(IniFile, ASaveThatCannotWriteCleansUp) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    TempDir t;
    fs::path p = t / "full.ini";
    WriteFile(p, "old");
    // /dev/full can be opened but refuses every write for lack of space. With the link in place of
    // the temporary file, Save gets past opening it and fails while writing.
    fs::create_symlink("/dev/full", t / "full.ini.tmp");
    mb::IniFile ini;
    ini.Set("a", "b", "c");
    std::string error;
    EXPECT_FALSE(ini.Save(p, &error));
    EXPECT_EQ(error, "failed while writing " + (t / "full.ini.tmp").string());
    EXPECT_EQ(ReadFile(p), "old");
    // symlink_status looks at the link itself; a plain exists would follow it to the device and
    // still find something after the link was removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(t / "full.ini.tmp")));
}
