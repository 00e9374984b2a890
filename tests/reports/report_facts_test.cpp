/*
 * Checks the facts a problem report lists about the program, computer, settings and installed
 * game. Most tests parse a small settings document and pass it with a fixed computer summary to
 * GatherReportFacts, then compare exact texts. Others hand CurrentReportFacts a ready-made install
 * verdict. The folder tests run the gathering on a synthetic game in a child process, which
 * returns the facts through a pipe. Fields ties these together: it lets tests look facts up by
 * key, compare whole records and carry them between processes.
 */
#include "reports/report_facts.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

#include "host/platform/settings.h"
#include "launcher/mb/settings_pages.h"
#include "tests/install/game_fixture.h"
#include "tests/text/text_packs.h"
#include "text/embedded_packs.h"

namespace mb {
namespace {

namespace fs = std::filesystem;

// Each fact under its report key, in the record's order.
std::vector<std::pair<const char*, std::string*>> Fields(ReportFacts& f) {
    // The pointers lead into f, so they are good only while f lives. A fact missing here would
    // escape both the comparison of whole records and the transfer from the child process.
    return {{"project", &f.project},
            {"launcher_version", &f.launcher_version},
            {"build", &f.build},
            {"game_build", &f.game_build},
            {"game_version", &f.game_version},
            {"game_edition", &f.game_edition},
            {"original_language", &f.original_language},
            {"text_language", &f.text_language},
            {"voice_language", &f.voice_language},
            {"exe_sha256", &f.exe_sha256},
            {"operating_system", &f.operating_system},
            {"cpu", &f.cpu},
            {"gpu", &f.gpu},
            {"gpu_driver", &f.gpu_driver},
            {"ram", &f.ram},
            {"resolution", &f.resolution},
            {"dpi", &f.dpi},
            {"renderer", &f.renderer},
            {"render_resolution", &f.render_resolution},
            {"filter", &f.filter},
            {"audio", &f.audio},
            {"gameplay", &f.gameplay},
            {"cheats", &f.cheats},
            {"navigation", &f.navigation},
            {"video_subtitles", &f.video_subtitles},
            {"skip_dialogue", &f.skip_dialogue},
            {"controller", &f.controller}};
}

// An unknown key fails the test instead of passing as an empty fact, which is a valid value for
// some keys.
std::string Value(ReportFacts& f, const std::string& key) {
    for (const auto& [name, value] : Fields(f))
        if (key == name) return *value;
    ADD_FAILURE() << "no fact " << key;
    return {};
}

// The program's text packs replaced by the given ones while the object lives.
class ScopedPacks {
   public:
    // The table points into the strings held by packs_, so the packs are moved into the member
    // first and the pointers taken from there, not from the parameter.
    explicit ScopedPacks(std::map<std::string, std::string> packs) : packs_(std::move(packs)) {
        for (const auto& [name, data] : packs_)
            table_.push_back({name.c_str(), data.c_str(), data.size()});
        // Only a pointer is handed over, without a count, so a row of nulls marks the end. With no
        // packs this row is the whole table.
        table_.push_back({nullptr, nullptr, 0});
        previous_ = UseTranslationFiles(table_.data());
    }
    // Puts back the table that was active before. Nested objects therefore have to end in reverse
    // order, which local variables do by themselves.
    ~ScopedPacks() { UseTranslationFiles(previous_); }
    // A copy would restore the previous table a second time, and its own table would point into
    // the strings of the object it was copied from.
    ScopedPacks(const ScopedPacks&) = delete;
    ScopedPacks& operator=(const ScopedPacks&) = delete;

   private:
    std::map<std::string, std::string> packs_;
    std::vector<TranslationFile> table_;
    const TranslationFile* previous_ = nullptr;
};

IniFile Document(const std::string& text) {
    IniFile file;
    // A document that does not parse would leave defaults behind and could look like a passing
    // test, so it is reported here.
    EXPECT_TRUE(file.LoadText(text));
    return file;
}

// Every text different, so that a fact taken from the wrong one shows.
SystemSummary Summary() {
    SystemSummary s;
    s.cpu = "Test CPU 8 cores";
    s.ram = "16 GB";
    s.gpu = "Test GPU 3000";
    s.gpu_driver = "testdriver 1.2.3";
    s.resolution = "1920 x 1080";
    s.dpi = "125%";
    return s;
}

// The empty folder path stands for no installed game, so these facts depend on the settings, the
// summary and the controllers alone.
ReportFacts FromDocument(const std::string& text, std::vector<std::string> controllers = {}) {
    return GatherReportFacts(Document(text), {}, Summary(), controllers);
}

// Text and voice languages differ so that a mix-up shows. The name, edition and hash can likewise
// be told apart from each other.
games::InstallCheck ReadyRelease() {
    games::InstallCheck c;
    c.ok = true;
    c.version_id = "gog-de";
    c.name = "Mirebrook GOG German v1.2";
    c.edition = "GOG";
    c.original_version = "1.2";
    c.prepared_version = "1.2";
    c.text_language = "German";
    c.voice_language = "English";
    c.exe_sha256 = std::string(64, 'a');
    return c;
}

// The full text of the fact with its switches off, including their order. Tests for a single
// switch derive their expected text from it, so a new switch has to be added here as well.
const char* const kAllOffGameplay =
    "Frame rate in title: Off; Render resolution in title: Off; Frame counter: Off; "
    "Show Enemy Health: Off";
const char* const kAllOffNavigation =
    "Compass: Off; Minimap: Off; Reveal Full Map: Off; Waypoints: Off; Waypoint Route: Off; "
    "Objective Text: Off";

TEST(ReportFacts, ProgramAndComputer) {
    ReportFacts f = FromDocument("");
    EXPECT_EQ(f.project, "Mirebrook Ravudiduze");
    EXPECT_EQ(f.launcher_version, "0.1.0");
    // The day takes two places, with a blank before a single digit, as __DATE__ writes it; hence
    // the blank in the first set of characters.
    EXPECT_TRUE(std::regex_match(
        f.build, std::regex("built [A-Z][a-z]{2} [ 123][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << f.build;
    EXPECT_EQ(f.audio,
              "The game's own CONFIG volumes; music FluidSynth (GeneralUser GS); speech "
              "SDL3_mixer; output SDL3");
    // The value depends on the machine running the test, so it is compared with its source and
    // only required not to be empty.
    EXPECT_EQ(f.operating_system, OperatingSystemText());
    EXPECT_FALSE(f.operating_system.empty());
    const SystemSummary s = Summary();
    EXPECT_EQ(f.cpu, s.cpu);
    EXPECT_EQ(f.ram, s.ram);
    EXPECT_EQ(f.gpu, s.gpu);
    EXPECT_EQ(f.gpu_driver, s.gpu_driver);
    EXPECT_EQ(f.resolution, s.resolution);
    EXPECT_EQ(f.dpi, s.dpi);
}

TEST(ReportFacts, EmptyDocumentGivesEveryDefault) {
    // Video subtitles and the controller are on by default, the other switches off. A missing key
    // must give the default and not simply Off.
    ReportFacts f = FromDocument("");
    EXPECT_EQ(f.gameplay, kAllOffGameplay);
    EXPECT_EQ(f.navigation, kAllOffNavigation);
    EXPECT_EQ(f.cheats, "None");
    EXPECT_EQ(f.video_subtitles, "On");
    EXPECT_EQ(f.skip_dialogue, "Off");
    EXPECT_EQ(f.controller, "Controller: On; connected: None connected");
    EXPECT_EQ(f.renderer, "Original");
    EXPECT_EQ(f.render_resolution, "800 x 600");
    EXPECT_EQ(f.filter, "Nearest Neighbor");
    // Keys present but empty read as missing.
    ReportFacts empty = FromDocument(
        "[graphics]\nfilter =\nrenderer =\nrender_resolution =\n[gameplay]\nvideo_subtitles =\n"
        "damage_multiplier =\n[input]\ncontroller =\n");
    // An empty value must not reach the report as it stands, or the multiplier would show as
    // "Damage Multiplier x" and the filter as a blank.
    EXPECT_EQ(empty.filter, "Nearest Neighbor");
    EXPECT_EQ(empty.renderer, "Original");
    EXPECT_EQ(empty.render_resolution, "800 x 600");
    EXPECT_EQ(empty.video_subtitles, "On");
    EXPECT_EQ(empty.cheats, "None");
    EXPECT_EQ(empty.controller, "Controller: On; connected: None connected");
}

// Each switch turned away from its default on its own: exactly its fact changes, to the text
// given, and every other fact stays as with the empty document.
TEST(ReportFacts, EachSwitchLandsInItsOwnFact) {
    // The section, key and value form the document; fact names the one record entry that may
    // change, and text is what it must become.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        const char* fact;
        std::string text;
    };
    const std::string g = kAllOffGameplay, n = kAllOffNavigation;
    // Turns one switch on in an all-off text. For Compass the match is at 0, the label has 7
    // characters and ": " has 2, so the three characters of Off at 9 are replaced. The label has
    // to occur in the text exactly as written.
    auto on = [](std::string text, const std::string& label) {
        const size_t at = text.find(label + ": Off");
        text.replace(at + label.size() + 2, 3, "On");
        return text;
    };
    const Case cases[] = {
        {"gameplay", "fps_in_title", "1", "gameplay", on(g, "Frame rate in title")},
        {"gameplay", "resolution_in_title", "1", "gameplay", on(g, "Render resolution in title")},
        {"gameplay", "frame_counter", "1", "gameplay", on(g, "Frame counter")},
        {"gameplay", "show_enemy_health", "1", "gameplay", on(g, "Show Enemy Health")},
        {"gameplay", "compass", "1", "navigation", on(n, "Compass")},
        {"gameplay", "minimap", "1", "navigation", on(n, "Minimap")},
        {"gameplay", "reveal_map", "1", "navigation", on(n, "Reveal Full Map")},
        {"gameplay", "waypoints", "1", "navigation", on(n, "Waypoints")},
        {"gameplay", "waypoint_route", "1", "navigation", on(n, "Waypoint Route")},
        {"gameplay", "objective_text", "1", "navigation", on(n, "Objective Text")},
        {"gameplay", "video_subtitles", "0", "video_subtitles", "Off"},
        {"gameplay", "skip_dialogue", "1", "skip_dialogue", "On"},
        {"input", "controller", "0", "controller", "Controller: Off; connected: None connected"},
        {"gameplay", "infinite_health", "1", "cheats", "Infinite Health"},
        {"gameplay", "unlock_all_doors", "1", "cheats", "Unlock All Doors"},
        {"gameplay", "unarmed_damage", "1", "cheats", "Unarmed Damage"},
        {"gameplay", "no_clip", "1", "cheats", "No Clip"},
        {"graphics", "renderer", "enhanced", "renderer", "Enhanced"},
        {"graphics", "render_resolution", "1920x1080", "render_resolution",
         "1920 x 1080 (4:3 picture)"},
        {"graphics", "filter", "bilinear", "filter", "Bilinear"},
    };
    // What the other facts are compared with. It is not const because Fields hands out pointers
    // that can be written through.
    ReportFacts base = FromDocument("");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "." + c.key);
        ReportFacts f =
            FromDocument("[" + std::string(c.section) + "]\n" + c.key + " = " + c.value + "\n");
        EXPECT_EQ(Value(f, c.fact), c.text);
        // Goes through the whole record, so a switch that also leaks into another fact fails here
        // with that fact's name.
        for (const auto& [name, value] : Fields(f)) {
            if (std::string(name) == c.fact) continue;
            EXPECT_EQ(*value, Value(base, name)) << name;
        }
    }
}

// The words a switch is read from: the launcher store's words; anything else keeps the
// default, so a default-on and a default-off switch show both sides.
TEST(ReportFacts, SwitchWords) {
    // Letter case counts: ON and Off are not known words, so each leaves subtitles On and skipping
    // Off. A known word gives both columns the same value.
    struct Case {
        const char* value;
        const char* subtitles;  // default on
        const char* skip;       // default off
    } cases[] = {
        {"1", "On", "On"},        {"on", "On", "On"},      {"yes", "On", "On"},
        {"true", "On", "On"},     {"0", "Off", "Off"},     {"off", "Off", "Off"},
        {"no", "Off", "Off"},     {"false", "Off", "Off"}, {"2", "On", "Off"},
        {"enabled", "On", "Off"}, {"ON", "On", "Off"},     {"Off", "On", "Off"},
    };
    for (const Case& c : cases) {
        // Both switches get the same word in one document, so a difference between them can only
        // come from their defaults.
        ReportFacts f = FromDocument(std::string("[gameplay]\nvideo_subtitles = ") + c.value +
                                     "\nskip_dialogue = " + c.value + "\n");
        EXPECT_EQ(f.video_subtitles, c.subtitles) << c.value;
        EXPECT_EQ(f.skip_dialogue, c.skip) << c.value;
    }
}

// The list has a fixed order with the multiplier last, whatever order the settings have: the
// second row stores no_clip first, yet Infinite Health leads. None appears only when nothing is
// left to list.
TEST(ReportFacts, CheatList) {
    struct Case {
        const char* settings;
        const char* cheats;
    } cases[] = {
        {"infinite_health = 1\nno_clip = 1\ndamage_multiplier = 10\n",
         "Infinite Health, No Clip, Damage Multiplier 10x"},
        {"no_clip = 1\nunarmed_damage = 1\nunlock_all_doors = 1\ninfinite_health = 1\n"
         "damage_multiplier = 2\n",
         "Infinite Health, Unlock All Doors, Unarmed Damage, No Clip, Damage Multiplier 2x"},
        {"damage_multiplier = 100\n", "Damage Multiplier 100x"},
        {"damage_multiplier = 1\n", "None"},
        {"infinite_health = 1\ndamage_multiplier = 1\n", "Infinite Health"},
        // Only the exact text 1 is left out; any other text is reported as stored.
        {"damage_multiplier = 01\n", "Damage Multiplier 01x"},
        {"damage_multiplier = 1.0\n", "Damage Multiplier 1.0x"},
        {"damage_multiplier = 3\n", "Damage Multiplier 3x"},
        {"damage_multiplier = lots\n", "Damage Multiplier lotsx"},
        {"infinite_health = 0\nno_clip = off\n", "None"},
    };
    // Only the cheats fact is compared; the settings text is printed on failure to identify the
    // row.
    for (const Case& c : cases)
        EXPECT_EQ(FromDocument(std::string("[gameplay]\n") + c.settings).cheats, c.cheats)
            << c.settings;
}

TEST(ReportFacts, ChoiceLabels) {
    // Every offered word gives its own row's label.
    auto check_table = [](const char* key, const auto& table) {
        // Walks the launcher's own table, so a choice added there is tested without a change here.
        for (const mb_choice_t& row : table) {
            // The document ends without a line break, so this also relies on the last line being
            // read when it is not terminated.
            ReportFacts f = FromDocument(std::string("[graphics]\n") + key + " = " + row.value);
            EXPECT_EQ(Value(f, key), row.label) << row.value;
        }
    };
    check_table("renderer", mb_renderers);
    check_table("render_resolution", mb_render_resolutions);
    check_table("filter", mb_filters);
    // Unknown words, other letter cases and other spellings fall back to the default's row.
    struct Case {
        const char* key;
        const char* value;
        const char* label;
    } cases[] = {
        {"filter", "catmull", "Nearest Neighbor"},
        {"filter", "Bilinear", "Nearest Neighbor"},
        {"filter", "sharp ", "Sharp"},
        {"renderer", "vulkan", "Original"},
        {"renderer", "ENHANCED", "Original"},
        {"render_resolution", "800X600", "800 x 600"},
        {"render_resolution", "1024 x 768", "800 x 600"},
    };
    // The row with a blank after sharp is the exception among these: the blank is trimmed when the
    // document is read, so the word is recognised and gives its own label.
    for (const Case& c : cases) {
        ReportFacts f = FromDocument(std::string("[graphics]\n") + c.key + " = " + c.value);
        EXPECT_EQ(Value(f, c.key), c.label) << c.key << " = " << c.value;
    }
}

TEST(ReportFacts, Controllers) {
    // A controller without a name is listed as plain Controller, so the number of connected
    // devices can still be seen.
    EXPECT_EQ(FromDocument("", {"Xbox Controller", ""}).controller,
              "Controller: On; connected: Xbox Controller, Controller");
    // Connected devices are listed even when the switch is off, since the two are separate facts.
    EXPECT_EQ(FromDocument("[input]\ncontroller = 0\n", {"Pad"}).controller,
              "Controller: Off; connected: Pad");
    // No controller: the end is what the controller list says for none.
    const std::string none = FromDocument("").controller;
    // Compares only the ending, so the wording for an empty list may change in ControllersText
    // without breaking this check.
    const std::string tail = ControllersText({});
    ASSERT_GE(none.size(), tail.size());
    EXPECT_EQ(none.substr(none.size() - tail.size()), tail);
}

TEST(ReportFacts, ReleaseFactsOnlyWhenReady) {
    qrv::MemorySettings settings;
    const games::InstallCheck ready = ReadyRelease();
    // The third argument is the edition's language, used for the text language because the
    // settings are empty.
    ReportFacts f = CurrentReportFacts(settings, ready, "de", Summary(), {});
    EXPECT_EQ(f.game_build, "Mirebrook GOG German v1.2");
    EXPECT_EQ(f.game_version, "1.2");
    EXPECT_EQ(f.game_edition, "GOG");
    // This is the release's own text language in the words of the verdict, while text_language
    // below is the language in use under its own label; hence German here and Deutsch there.
    EXPECT_EQ(f.original_language, "German");
    EXPECT_EQ(f.voice_language, "English");
    EXPECT_EQ(f.exe_sha256, std::string(64, 'a'));
    EXPECT_EQ(f.text_language, "Deutsch");

    // The same verdict without its ok flag (an identified release that cannot be played):
    // nothing of it is reported.
    games::InstallCheck refused = ready;
    // The other fields stay filled, so a gatherer that looks at them instead of the flag would
    // still report the release.
    refused.ok = false;
    refused.message = "the installed version does not match its manifest";
    for (const games::InstallCheck& c : {refused, games::InstallCheck{}}) {
        ReportFacts n = CurrentReportFacts(settings, c, "de", Summary(), {});
        EXPECT_EQ(n.game_build, "Not installed");
        EXPECT_EQ(n.game_version, "");
        EXPECT_EQ(n.game_edition, "");
        EXPECT_EQ(n.original_language, "");
        EXPECT_EQ(n.voice_language, "");
        EXPECT_EQ(n.exe_sha256, "");
        // The language in use does not depend on a playable game, so it is reported even here.
        EXPECT_EQ(n.text_language, "Deutsch");
    }
}

// The text language: the setting when the program carries that language's text, else the
// edition's language; always its label, also with no game.
TEST(ReportFacts, TextLanguage) {
    ScopedPacks packs(mbtest::SpeechPacks());  // text for en, de, fr and pt-BR
    // Setting is the stored language and may be empty, edition is the language of the game, and
    // label is the expected text for the two together.
    struct Case {
        const char* setting;
        const char* edition;
        const char* label;
    } cases[] = {
        {"", "fr",
         "Fran\xC3\xA7"
         "ais"},
        {"", "en", "English"},
        {"de", "en", "Deutsch"},
        {"pt-BR", "fr", "Portugu\xC3\xAAs (Brasil)"},
        {"original", "de", "Deutsch"},
        {"ru", "en", "English"},  // a known language without text in the program
        {"xx", "fr",
         "Fran\xC3\xA7"
         "ais"},
        {"DE", "en", "English"},
    };
    for (const Case& c : cases) {
        qrv::MemorySettings settings;
        // An empty setting is tested as a key that was never stored. The words original and xx are
        // stored but name no language with text, so the edition decides; DE shows that letter case
        // counts.
        if (*c.setting) settings.Set("gameplay.language", c.setting);
        // Runs each row with a ready game and with none, because the verdict must not influence
        // the language.
        for (const games::InstallCheck& check : {ReadyRelease(), games::InstallCheck{}})
            EXPECT_EQ(CurrentReportFacts(settings, check, c.edition, Summary(), {}).text_language,
                      c.label)
                << c.setting << " / " << c.edition << " / ok " << check.ok;
    }
    // Without the text of any language only the edition's language is left.
    ScopedPacks none({});
    qrv::MemorySettings settings;
    // The same setting gave Deutsch above while its text was present; now it has to give way to
    // the edition.
    settings.Set("gameplay.language", "de");
    EXPECT_EQ(CurrentReportFacts(settings, {}, "en", Summary(), {}).text_language, "English");
}

// The release facts from a prepared folder of a synthetic game. The catalogue is read once per
// process, so each gathering runs in a child process given its own catalogue; the child sends
// the facts back through a pipe.
class FolderFacts : public ::testing::Test {
   protected:
    // Writes the catalogue, forks, gathers in the child and rebuilds the record in the parent from
    // the bytes received. Failures are reported in the parent, because expectations recorded in
    // the child would be lost with it.
    ReportFacts Gather(const std::string& catalogue, const std::string& settings,
                       const fs::path& folder) {
        const fs::path catalogue_file = dir_ / "catalogue.ini";
        mbtest::WriteText(catalogue_file, catalogue);
        // Parsed before the fork, so a bad document is reported by the parent and the child
        // inherits the finished result.
        const IniFile document = Document(settings);
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "pipe";
            return {};
        }
        const pid_t child = fork();
        if (child == 0) {
            // The child only writes. Keeping its copy of the read end would stop it from noticing
            // that the parent has gone.
            close(fds[0]);
            // Has to be set before the first gathering, which reads the catalogue. It changes the
            // child's environment only, so later tests start from an untouched parent.
            setenv("MIREBROOK_VERSIONS_FILE", catalogue_file.c_str(), 1);
            ReportFacts f = GatherReportFacts(document, folder, Summary(), {});
            std::string out;
            // Each fact ends with a zero byte, so an empty fact is still sent, as that byte alone,
            // and the order of Fields is enough to tell them apart. A fact must not contain a zero
            // byte itself.
            for (const auto& field : Fields(f)) out += *field.second + '\0';
            size_t at = 0;
            while (at < out.size()) {
                // A write to a pipe may take only part of the data, so it is repeated from where
                // the last one stopped.
                const ssize_t n = write(fds[1], out.data() + at, out.size() - at);
                if (n <= 0) _exit(2);
                at += static_cast<size_t>(n);
            }
            // Ends the child at once. A normal exit would run the exit handlers and flush the
            // output buffers copied from the parent, and a return would carry on with the tests a
            // second time.
            _exit(0);
        }
        // The parent's copy of the write end must be closed before reading, or the loop below
        // would never see the end of the data.
        close(fds[1]);
        std::string in;
        char buffer[4096];
        // Reads to the end before waiting for the child. The other way round, a child blocked on a
        // full pipe and a parent waiting for it to exit would hold each other up.
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) in.append(buffer, n);
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // Catches a child that crashed or could not write, even if what it sent looks complete.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ReportFacts f;
        size_t at = 0;
        for (const auto& field : Fields(f)) {
            // Takes the facts apart in the order they were sent. If a terminator is missing, the
            // test fails with the key reached and the remaining facts keep their initial values.
            const size_t end = in.find('\0', at);
            if (end == std::string::npos) {
                ADD_FAILURE() << "facts cut short at " << field.first;
                break;
            }
            *field.second = in.substr(at, end - at);
            at = end + 1;
        }
        return f;
    }

    // The synthetic catalogue with the store release under the given id and with languages of
    // its own, told apart from every other text of a report.
    std::string Catalogue(const std::string& store_id) const {
        std::string text = game_.Catalogue();
        const std::string section = "[t-store]\n";
        // Puts the new header and the two languages in place of the old header line, so both keys
        // fall into that section. If the header were not found, replace would throw and the test
        // would fail instead of running on the wrong catalogue.
        text.replace(text.find(section), section.size(),
                     "[" + store_id + "]\ntext_language = Estonian\nvoice_language = Finnish\n");
        return text;
    }

    // Install(true) gives the tree that counts as ready to play; NoReadyRelease uses
    // Install(false) for one that does not.
    fs::path Installed(const std::string& name) {
        const fs::path folder = dir_ / name;
        mbtest::WriteTree(folder, game_.Install(true));
        return folder;
    }

    // The framework builds a new fixture object for each test, so tests do not share folders or a
    // game.
    mbtest::TempDir dir_;
    mbtest::SyntheticGame game_;
};

TEST_F(FolderFacts, ReadyRelease) {
    const fs::path folder = Installed("store");
    ReportFacts f = Gather(Catalogue("t-store"), "", folder);
    EXPECT_EQ(f.game_build, "Test Store English v1.2");
    EXPECT_EQ(f.game_version, "1.2");
    EXPECT_EQ(f.game_edition, "Test Store");
    // Estonian and Finnish appear nowhere else in the expected facts, so these values can only
    // have come from the catalogue.
    EXPECT_EQ(f.original_language, "Estonian");
    EXPECT_EQ(f.voice_language, "Finnish");
    EXPECT_EQ(f.exe_sha256, mbtest::Digest(game_.exe12));
    // The catalogue's text language does not decide this fact: it says Estonian, yet the language
    // in use is English for this release.
    EXPECT_EQ(f.text_language, "English");
    // The rest comes from the settings and the summary as ever.
    EXPECT_EQ(f.project, "Mirebrook Ravudiduze");
    EXPECT_EQ(f.cpu, Summary().cpu);
    EXPECT_EQ(f.cheats, "None");
    // A second child with the same folder and other settings shows that the document reaches the
    // gathering along with the release.
    EXPECT_EQ(Gather(Catalogue("t-store"), "[gameplay]\nno_clip = 1\n", folder).cheats, "No Clip");
}

// The checked release names the edition, whose text language stands in for an empty setting.
TEST_F(FolderFacts, EditionLanguageComesFromTheRelease) {
    const fs::path folder = Installed("french");
    // Only the id differs from the test above. The build and original language stay the same while
    // the language in use turns from English to French, so the id is what selects it.
    ReportFacts f = Gather(Catalogue("gog-fr"), "", folder);
    EXPECT_EQ(f.game_build, "Test Store English v1.2");
    EXPECT_EQ(f.original_language, "Estonian");
    EXPECT_EQ(f.text_language,
              "Fran\xC3\xA7"
              "ais");
}

TEST_F(FolderFacts, NoReadyRelease) {
    const fs::path mismatched = Installed("mismatched");
    // The folder holds the store release's files but its manifest now names another version, so it
    // must not count as ready.
    mbtest::WriteText(mismatched / "install.ini", "[install]\nversion = t-retail\n");
    const fs::path unpatched = dir_ / "unpatched";
    mbtest::WriteTree(unpatched, game_.Install(false));
    const fs::path empty_folder = dir_ / "empty";
    fs::create_directories(empty_folder);
    const fs::path none;
    // Besides the two bad installs this covers a folder with nothing in it, one that does not
    // exist and an empty path. Each must give the same facts without an error from the child.
    for (const fs::path& folder : {mismatched, unpatched, empty_folder, dir_ / "missing", none}) {
        SCOPED_TRACE(folder.string());
        ReportFacts f = Gather(Catalogue("t-store"), "", folder);
        EXPECT_EQ(f.game_build, "Not installed");
        EXPECT_EQ(f.game_version, "");
        EXPECT_EQ(f.game_edition, "");
        EXPECT_EQ(f.original_language, "");
        EXPECT_EQ(f.voice_language, "");
        EXPECT_EQ(f.exe_sha256, "");
        // With no release to name an edition, the language falls back to English.
        EXPECT_EQ(f.text_language, "English");
        EXPECT_EQ(f.gameplay, kAllOffGameplay);
    }
}

}  // namespace
}  // namespace mb
