// The framework's settings stores and the launcher's store over mirebrook.ini.
#include "launcher/qrv/settings_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "launcher/mb/ini_settings_store.h"
#include "launcher_world.h"

namespace fs = std::filesystem;

namespace mbtest {
namespace {

// Writes small settings files, loads them into a store, changes or resets values, saves, and
// compares what is then on disk. Both file helpers use binary mode, so line endings are compared
// as they are stored, and a file that cannot be opened reads as empty text. The plain text store
// edits lines in place, while the store over the ini file splits a dotted key into section and
// name. Changes stay in memory until Save, so the tests read the file again after saving. The
// memory and callback stores show the shared accessors without a file.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    return body.str();
}

// The stream is a temporary, so it is flushed and closed when the statement ends, before a store
// opens the same file. Old contents are replaced.
void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// GoogleTest builds a new fixture for each test, so no test sees a settings file left by another.
class TextFile : public ::testing::Test {
   protected:
    void SetUp() override { path = (world.root / "settings.txt").string(); }
    // The text must be on disk before Load, because constructing the store with a path is a
    // separate step from reading it.
    qrv::TextFileSettings Loaded(const std::string& text) {
        Write(path, text);
        qrv::TextFileSettings store(path);
        store.Load();
        return store;
    }
    LauncherWorld world;
    std::string path;
};

TEST(TypedAccessors, ReadWordsExactlyAndWriteTheStoresOwnWords) {
    qrv::MemorySettings store;
    struct Case {
        const char* text;
        int expected;  // 1 true, 0 false, -1 the fallback
    } cases[] = {{"1", 1},   {"on", 1},    {"yes", 1},   {"true", 1}, {"0", 0},  {"no", 0},
                 {"off", 0}, {"false", 0}, {"TRUE", -1}, {"Yes", -1}, {"2", -1}, {" on", -1}};
    for (const Case& c : cases) {
        store.Set("k", c.text);
        // Asking with both fallbacks separates a recognised word from an unknown one: "no" gives
        // false twice, while "TRUE" or " on" gives back whichever fallback was passed.
        EXPECT_EQ(store.GetBool("k", true), c.expected == -1 ? true : c.expected == 1) << c.text;
        EXPECT_EQ(store.GetBool("k", false), c.expected == -1 ? false : c.expected == 1) << c.text;
    }
    // Four words are read as true, but this store writes "on".
    store.SetBool("k", true);
    EXPECT_EQ(store.Get("k", ""), "on");
    // Leading digits are enough for a number, so "12px" gives 12. Text without a leading number
    // gives the fallback.
    store.Set("n", "12px");
    EXPECT_EQ(store.GetInt("n", 7), 12);
    store.Set("n", "px");
    EXPECT_EQ(store.GetInt("n", 7), 7);
    store.Set("n", "-5");
    EXPECT_EQ(store.GetInt("n", 7), -5);
    EXPECT_EQ(store.GetInt("missing", 7), 7);
    // The last argument is the number of decimals, so 0.5 is stored as "0.50".
    store.SetFloat("f", 0.5f, 2);
    EXPECT_EQ(store.Get("f", ""), "0.50");
    store.SetInt("i", -7);
    EXPECT_EQ(store.Get("i", ""), "-7");
}

TEST(ParseLine, KeysValuesCommentsAndRejections) {
    struct Case {
        const char* line;
        // When set, the parser looks for a setting behind a leading # and accepts "# volume = 5".
        // When clear, the same line is rejected as a comment.
        bool commented;
        bool ok;
        const char* key;
        const char* value;
    } cases[] = {
        {"a = 1 # note", false, true, "a", "1"},
        {"  url = http://x/#frag  ", false, true, "url", "http://x/#frag"},
        {"a b = 1", false, false, "", ""},
        {"=x", false, false, "", ""},
        {"[section]", false, false, "", ""},
        {"# volume = 5", false, false, "", ""},
        {"# volume = 5", true, true, "volume", "5"},
        {"#key=value", true, true, "key", "value"},
        {"key =", false, true, "key", ""},
    };
    for (const Case& c : cases) {
        std::string key, value;
        // This is an assertion because the key and value mean nothing if the verdict is wrong.
        // After an expected rejection they are not looked at.
        ASSERT_EQ(qrv::ParseSettingLine(c.line, c.commented, key, value), c.ok) << c.line;
        if (!c.ok) continue;
        EXPECT_EQ(key, c.key) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

TEST_F(TextFile, KeepsCommentsOrderAndUnchangedLines) {
    // The input has CRLF line ends and the saved file has LF. Apart from that, lines whose value
    // did not change come back as they were, including the note behind the 1.
    auto store = Loaded("# header\r\n\r\na = 1 # note\r\n[section]\r\nb = 2\r\n");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(Read(path), "# header\n\na = 1 # note\n[section]\nb = 2\n");
    // A changed line is built anew from key and value, so its trailing note is gone. The lines
    // around it stay.
    store.Set("a", "2");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(Read(path), "# header\n\na = 2\n[section]\nb = 2\n");
}

TEST_F(TextFile, ByteOrderMarkIsSkippedAndNotWrittenBack) {
    // If the three mark bytes stayed in the text, they would become part of the first key and the
    // lookup of "x" would fail. The last hex escape ends before the x, which is no hex digit.
    auto store = Loaded("\xEF\xBB\xBFx = 1\r\n");
    EXPECT_EQ(store.Get("x", ""), "1");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(Read(path), "x = 1\n");
}

TEST_F(TextFile, LaterLineWinsAndOnlyTheFirstIsRewritten) {
    auto store = Loaded("a = 1\nother\na = 3\n");
    EXPECT_EQ(store.Get("a", ""), "3");
    store.Set("a", "4");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(Read(path), "a = 4\nother\na = 3\n");
}

TEST_F(TextFile, CommentedLineIsReenabledInPlace) {
    auto store = Loaded("# volume = 5\n# volume = 6\nz = 1\n");
    // With no active line for the key, the first commented one is put to use and takes the new
    // value. The second stays a comment, so the key does not appear twice.
    store.Set("volume", "7");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(Read(path), "volume = 7\n# volume = 6\nz = 1\n");
}

TEST_F(TextFile, ResetCommentsOutEveryActiveSettingAndASetBringsOneBack) {
    auto store = Loaded("# about\na = 1\n\n  b = 2\nplain\n");
    // Active settings turn into comments that keep their old value. The indent before b is
    // dropped, and "plain", which has no equals sign, is left alone.
    store.ResetToDefaults();
    EXPECT_EQ(store.Get("a", "fallback"), "fallback");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(Read(path), "# about\n# a = 1\n\n# b = 2\nplain\n");
    // The line that the reset commented out serves as the place for the new value, so b returns to
    // its old position instead of the end of the file.
    store.Set("b", "5");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(Read(path), "# about\n# a = 1\n\nb = 5\nplain\n");
}

TEST_F(TextFile, NewKeysGoUnderAHeadingPerSave) {
    // The file does not exist yet: Load must cope with that and Save creates it. New keys are
    // written in name order, so a comes before b although b was set first.
    qrv::TextFileSettings fresh((world.root / "new.txt").string());
    fresh.Load();
    fresh.Set("b", "2");
    fresh.Set("a", "1");
    ASSERT_TRUE(fresh.Save());
    EXPECT_EQ(Read(world.root / "new.txt"), "# Set from the launcher\na = 1\nb = 2\n");
    auto store = Loaded("x = 1\n");
    // Keys that are new at a save go to the end, under a heading with a blank line before it. The
    // second save adds another heading for z and leaves the block with y as it is.
    store.Set("y", "2");
    ASSERT_TRUE(store.Save());
    store.Set("z", "3");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(Read(path),
              "x = 1\n\n# Set from the launcher\ny = 2\n\n# Set from the launcher\nz = 3\n");
}

TEST_F(TextFile, EmptyValueReadsAsTheFallbackAndAFailedSaveLeavesTheFile) {
    auto store = Loaded("key =\n");
    EXPECT_EQ(store.Get("key", "fb"), "fb");
    // The parent folders do not exist. Save reports the failure and does not create them.
    qrv::TextFileSettings nowhere((world.root / "missing" / "dir" / "s.txt").string());
    nowhere.Load();
    nowhere.Set("a", "1");
    EXPECT_FALSE(nowhere.Save());
    EXPECT_FALSE(fs::exists(world.root / "missing"));
}

TEST(OtherStores, CallbacksAndMemory) {
    // With no callbacks set, reads give the fallback, writes and resets do nothing, and Save
    // counts as a success.
    qrv::CallbackSettings empty;
    EXPECT_EQ(empty.Get("k", "fb"), "fb");
    empty.Set("k", "v");
    empty.ResetToDefaults();
    EXPECT_TRUE(empty.Save());
    std::string got;
    qrv::CallbackSettings wired;
    wired.get_ = [](std::string_view) { return std::string(); };
    wired.set_ = [&](std::string_view k, std::string v) { got = std::string(k) + "=" + v; };
    // Save hands on the callback's own answer, so this store reports a failure.
    wired.save_ = [] { return false; };
    EXPECT_EQ(wired.Get("k", "fb"), "fb");  // an empty answer counts as no value
    // Typed setters turn the number into text first, so the callback receives "3".
    wired.SetInt("k", 3);
    EXPECT_EQ(got, "k=3");
    EXPECT_FALSE(wired.Save());
    qrv::MemorySettings memory;
    memory.Set("a", "1");
    EXPECT_TRUE(memory.Save());
    memory.ResetToDefaults();
    EXPECT_EQ(memory.Get("a", "fb"), "fb");
}

TEST(IniStoreKeys, SplitAtTheFirstDot) {
    struct Case {
        const char* key;
        const char* section;
        const char* name;
    } cases[] = {{"gameplay.compass", "gameplay", "compass"},
                 {"a.b.c", "a", "b.c"},
                 {"plain", "launcher", "plain"},
                 {"", "launcher", ""},
                 {"end.", "end", ""},
                 {".start", "", "start"}};
    for (const Case& c : cases) {
        // The outputs start with other text, so a result that SplitKey forgot to write would show
        // up.
        std::string section = "x", name = "y";
        // Without a dot the section is "launcher". A leading dot is different: it gives an empty
        // section, not the default one.
        mb::IniSettingsStore::SplitKey(c.key, section, name);
        EXPECT_EQ(section, c.section) << c.key;
        EXPECT_EQ(name, c.name) << c.key;
    }
}

TEST(IniStore, WordsCaseAndSaving) {
    LauncherWorld world;
    // An output stream does not create folders, so the folder must exist before the file is
    // written.
    fs::create_directories(world.layout.user);
    Write(world.layout.settings, "[gameplay]\ncompass = yes\nminimap =\n");
    mb::IniSettingsStore store(world.layout.settings);
    EXPECT_TRUE(store.GetBool("gameplay.compass", false));
    // Section and name are matched without regard to case.
    EXPECT_TRUE(store.GetBool("GAMEPLAY.Compass", false));
    EXPECT_EQ(store.Get("gameplay.minimap", "fb"), "fb");
    // This store writes booleans as 1 or 0 words, here "0", where the memory store uses "on".
    store.SetBool("gameplay.compass", false);
    store.SetInt("input.cursor_speed", -7);
    EXPECT_EQ(store.Get("gameplay.compass", ""), "0");
    // Nothing reaches the file before Save.
    EXPECT_NE(Read(world.layout.settings).find("compass = yes"), std::string::npos);
    ASSERT_TRUE(store.Save());
    const std::string text = Read(world.layout.settings);
    EXPECT_NE(text.find("compass = 0"), std::string::npos) << text;
    EXPECT_NE(text.find("cursor_speed = -7"), std::string::npos) << text;
}

TEST(IniStore, ResetKeepsTheGameIdentityInMemoryOnly) {
    LauncherWorld world;
    fs::create_directories(world.layout.user);
    Write(world.layout.settings, "[game]\npath = /games/mb\n[graphics]\nfilter = smooth\n");
    mb::IniSettingsStore store(world.layout.settings);
    // The game's path survives the reset, while the graphics filter falls back to the caller's
    // default. The file still holds the old filter, because nothing has been saved yet.
    store.ResetToDefaults();
    EXPECT_EQ(store.Get("game.path", ""), "/games/mb");
    EXPECT_EQ(store.Get("graphics.filter", "nearest"), "nearest");
    EXPECT_NE(Read(world.layout.settings).find("filter = smooth"), std::string::npos);
}

TEST(IniStore, AFileThatCannotBeReadIsNeverReplaced) {
    LauncherWorld world;
    // A folder stands where the settings file belongs, so it cannot be read as a file. Its child
    // folder shows afterwards that Save did not remove or replace it.
    fs::create_directories(world.layout.settings / "inside");
    mb::IniSettingsStore store(world.layout.settings);
    EXPECT_TRUE(store.unreadable());
    store.Set("game.version", "gog-en");
    EXPECT_FALSE(store.Save());
    EXPECT_TRUE(fs::is_directory(world.layout.settings / "inside"));
    // A missing file is not unreadable: the first save creates it.
    LauncherWorld other;
    mb::IniSettingsStore fresh(other.layout.settings);
    EXPECT_FALSE(fresh.unreadable());
    fresh.Set("game.version", "gog-en");
    EXPECT_TRUE(fresh.Save());
    EXPECT_TRUE(fs::is_regular_file(other.layout.settings));
}

}  // namespace
}  // namespace mbtest
