/*
 * Follows movie subtitles from the game's own text files to the line shown at a given frame.
 * Native bytes are decoded into cue lists, gathered in a map keyed by movie name, written to and
 * parsed from a pack text, looked up among embedded packs, and finally played through a track. A
 * key may carry an "@" suffix for an audio language, and the track falls back to the plain key
 * when that section is absent. Cue lists are ordered by frame, which the lookup by frame relies
 * on.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/text/fixtures.h"
#include "text/video_subtitles.h"
#include "text/video_track.h"

namespace {

using mb::VideoCueList;
using mb::VideoCueMap;

TEST(NativeSubtitles, FrenchDigitsAndCapitals) {
    VideoCueList cues;
    std::string error;
    // The digit 0 stands for é in the French encoding. The first one opens the text and so becomes
    // É, while the second follows a "t" and stays small.
    ASSERT_TRUE(mb::DecodeNativeSubtitles("fr", "[120]\n\"0t0.\"\n", cues, error)) << error;
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].frame, 120u);
    EXPECT_EQ(cues[0].text, "\xC3\x89t\xC3\xA9.");
}

TEST(NativeSubtitles, SentenceEndsCapitaliseAccentedLettersOnly) {
    VideoCueList cues;
    std::string error;
    // "a. 0" -> the é after a sentence end is capital; plain ASCII stays as written.
    ASSERT_TRUE(mb::DecodeNativeSubtitles("fr", "[1]\r\n\"a. 0 b. c\"  \r\n\"0\"\n", cues, error));
    EXPECT_EQ(cues[0].text, "a. \xC3\x89 b. c\n\xC3\xA9");
    ASSERT_TRUE(mb::DecodeNativeSubtitles("fr", "[1]\n\"a.\"\n\"0\"\n", cues, error));
    EXPECT_EQ(cues[0].text, "a.\n\xC3\x89");  // a line break after a sentence end
}

TEST(NativeSubtitles, PortugueseTablesAndPieces) {
    VideoCueList cues;
    std::string error;
    // In Portuguese, byte 0x85 gives À and the digit 7 gives ç. The quoted line that starts with
    // an underscore adds nothing to the cue, not even a line break. Byte 0x03 ends the input, so
    // the [10] behind it makes no third cue.
    ASSERT_TRUE(mb::DecodeNativeSubtitles(
        "pt-BR", "[5]\n\"x\x85y7\"\n\"_q\"\n[9]\n\"ok\"\x03[10]\n", cues, error))
        << error;
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].text, "x\xC3\x80y\xC3\xA7");
    EXPECT_EQ(cues[1].frame, 9u);
    EXPECT_EQ(cues[1].text, "ok");
}

TEST(NativeSubtitles, Errors) {
    struct Case {
        const char* language;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"de", "[1]\n", "no subtitle encoding for de"},
        {"fr", "[1]\n\"a5\"\n", "unknown subtitle byte 0x35 in \"a5\""},
        {"fr", "[1]\n\"a\x81\"\n", "unknown subtitle byte 0x81 in \"a\x81\""},
        {"fr", "\"text\"\n", "unexpected subtitle line: \"text\""},
        {"fr", "[1]\nword\n", "unexpected subtitle line: word"},
        {"fr", "[12a]\n", "bad subtitle marker: [12a]"},
        {"fr", "[]\n", "bad subtitle marker: []"},
        {"fr", "[1]\n\"a\tb\"\n", "control byte in a subtitle line"},
        {"fr", "\n  \n", "a subtitle file without cues"},
        {"fr", "\x03[1]\n\"a\"\n", "a subtitle file without cues"},
    };
    // Messages quote the offending line with its raw bytes, undecoded. Blank lines are skipped, so
    // a file of blanks fails for having no cues and not for an unexpected line. A leading 0x03 has
    // the same result because reading stops there.
    for (const auto& c : cases) {
        VideoCueList cues;
        std::string error;
        EXPECT_FALSE(mb::DecodeNativeSubtitles(c.language, c.bytes, cues, error)) << c.bytes;
        EXPECT_EQ(error, c.message);
    }
    VideoCueList cues;
    std::string error;
    // Words after the closing bracket are ignored, and a marker without any quoted line still
    // makes a cue.
    EXPECT_TRUE(mb::DecodeNativeSubtitles("fr", "[12] more words\n", cues, error));
    EXPECT_EQ(cues.at(0).frame, 12u);
}

TEST(NativeSubtitles, ExtractReadsTheTwelveFilesFromTheGroup) {
    const char* files[] = {"END1H.TXT",   "END2H.TXT",   "MBINTH.TXT",   "FQUEEN1.TXT",
                           "FQUEEN3.TXT", "FQUEEN4.TXT", "FQUEEN5.TXT",  "FQUEEN6.TXT",
                           "FQUEEN7.TXT", "FQUEEN8.TXT", "FQUEEN11.TXT", "FQUEEN14.TXT"};
    std::vector<std::pair<std::string, std::string>> members;
    // Each file gets its position in the list as its frame number, so a frame found under a key
    // tells which file it came from.
    for (int i = 0; i < 12; ++i) {
        members.emplace_back(files[i], "[" + std::to_string(i + 1) + "]\n\"x\"\n");
    }
    mbtest::TempDir dir;
    dir.Write("data/group24", mbtest::GroupFile(members));
    VideoCueMap map;
    std::string error;
    ASSERT_TRUE(mb::ExtractVideoSubtitles(dir.path(), "fr", map, error)) << error;
    EXPECT_EQ(map.size(), 12u);
    // MBINTH.TXT is the third file, hence frame 3, and its cues are stored under MBINTRO rather
    // than MBINT.
    EXPECT_EQ(map.at("MBINTRO").at(0).frame, 3u);
    // A language without a native encoding is not an error here: the call succeeds and empties the
    // map of the earlier fr result.
    ASSERT_TRUE(mb::ExtractVideoSubtitles(dir.path(), "de", map, error));
    EXPECT_TRUE(map.empty());

    // Index 4 is FQUEEN3.TXT. The four files before it are already in the map when it fails, so
    // after a failure the map holds a partial result.
    members[4].second = "[x]\n";
    dir.Write("data/group24", mbtest::GroupFile(members));
    EXPECT_FALSE(mb::ExtractVideoSubtitles(dir.path(), "fr", map, error));
    EXPECT_EQ(error, "FQUEEN3.TXT: bad subtitle marker: [x]");
    EXPECT_EQ(map.size(), 4u);
}

TEST(VideoPack, FormatAndParseRoundTrip) {
    VideoCueMap map;
    // The cue with empty text has to survive the round trip, since an empty cue is what takes the
    // previous line off the screen.
    map["FQUEEN1"] = {{10, "a\tb\nc\\"}, {20, ""}};
    map["FQUEEN11"] = {{5, "x"}};
    map["FQUEEN1@de"] = {{11, "y"}};
    const std::string text = mb::FormatVideoPack(map);
    EXPECT_LT(text.find("[FQUEEN1]"), text.find("[FQUEEN11]"));
    // Sections come in byte order of their keys: '1' (0x31) sorts before '@' (0x40), so FQUEEN11
    // stands between FQUEEN1 and its @de variant.
    EXPECT_LT(text.find("[FQUEEN11]"), text.find("[FQUEEN1@de]"));
    EXPECT_NE(text.find("10\ta\\tb\\nc\\\\\n"), std::string::npos);
    VideoCueMap back;
    std::string error;
    ASSERT_TRUE(mb::ParseVideoPack(text, back, error)) << error;
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back["FQUEEN1"][0].text, "a\tb\nc\\");
    EXPECT_EQ(back["FQUEEN1"][1].text, "");
}

// A cue line needs an open section, then digits directly followed by a tab. Frames may not go down
// within a section. Unknown escapes and a lone backslash at the end are refused, whereas the
// speech subtitle parser lets both through.
TEST(VideoPack, ParseErrors) {
    const std::string h = std::string(mb::kVideoHeader) + "\n";
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "an empty video subtitle pack"},
        {"# other\n", "not a video subtitle pack"},
        {h + "1\ta\n", "bad video subtitle line: 1\ta"},
        {h + "[A]\n12 \ta\n", "bad video subtitle line: 12 \ta"},
        {h + "[A]\n\ta\n", "bad video subtitle line: \ta"},
        {h + "[A]\n12\n", "bad video subtitle line: 12"},
        {h + "[A]\n10\ta\n9\tb\n", "video subtitle frames out of order: 9\tb"},
        {h + "[A]\n1\ta\\s\n", "bad escape in a subtitle line"},
        {h + "[A]\n1\ta\\\n", "bad escape in a subtitle line"},
    };
    for (const auto& c : cases) {
        VideoCueMap map;
        std::string error;
        EXPECT_FALSE(mb::ParseVideoPack(c.text, map, error)) << c.text;
        EXPECT_EQ(error, c.message);
    }
    VideoCueMap map;
    std::string error;
    // Equal frames are allowed, and a reopened section adds to its earlier cues: 3 from the first
    // [A] and 1 from the second make 4. A section without cues still gets its key.
    ASSERT_TRUE(mb::ParseVideoPack(h + "[A]\r\n10\ta\n10\tb\n11\t\n[B]\n[A]\n12\tc\n", map, error))
        << error;
    EXPECT_EQ(map["A"].size(), 4u);
    EXPECT_TRUE(map["B"].empty());
    // The header alone is a valid pack, and parsing it clears what the map held before.
    ASSERT_TRUE(mb::ParseVideoPack(std::string(mb::kVideoHeader), map, error));
    EXPECT_TRUE(map.empty());
}

TEST(VideoPack, EmbeddedLookup) {
    mbtest::ScopedPacks packs(
        {{"fr.video.txt", std::string(mb::kVideoHeader) + "\n[END1]\n86\tBonjour\n"}});
    VideoCueMap map;
    std::string error;
    EXPECT_TRUE(mb::HasEmbeddedVideo("fr"));
    EXPECT_FALSE(mb::HasEmbeddedVideo("ru"));
    ASSERT_TRUE(mb::LoadEmbeddedVideo("fr", map, error));
    EXPECT_EQ(map.at("END1").at(0).text, "Bonjour");
    // The extra key shows that a failed lookup leaves the caller's map as it was.
    map["keep"] = {};
    EXPECT_FALSE(mb::LoadEmbeddedVideo("ru", map, error));
    EXPECT_EQ(error, "no embedded video subtitles for ru");
    EXPECT_EQ(map.count("keep"), 1u);
}

// The key is the upper-case file name without folder, extension or a closing H or L. The
// exceptions matter: "failh" and "h" keep their H, and both MBINT and MBINTRO lead to MBINTRO. A
// dot in a folder name must not be taken for the extension.
TEST(VideoPack, MovieNamesAndVariants) {
    struct Case {
        const char* path;
        const char* key;
    } cases[] = {
        {"C:\\MB\\MOVIES\\end1h.mve", "END1"},
        {"movies/end1l.mve", "END1"},
        {"mbintrol.mve", "MBINTRO"},
        {"MBINTL.MVE", "MBINTRO"},
        {"mbinth.txt", "MBINTRO"},
        {"end2l.mve", "END2"},
        {"failh.mve", "FAILH"},
        {"fqueen11", "FQUEEN11"},
        {"dir.x/fqueen3h", "FQUEEN3"},
        {"h", "H"},
    };
    for (const auto& c : cases) EXPECT_EQ(mb::VideoMovieName(c.path), c.key) << c.path;
    // Names are matched with their exact case. An empty result, as for English, selects the plain
    // section.
    EXPECT_EQ(mb::VideoAudioVariant("Russian"), "ru");
    EXPECT_EQ(mb::VideoAudioVariant("German"), "de");
    EXPECT_EQ(mb::VideoAudioVariant("russian"), "");
    EXPECT_EQ(mb::VideoAudioVariant("English"), "");
    EXPECT_TRUE(mb::HasVideoEncoding("fr"));
    EXPECT_FALSE(mb::HasVideoEncoding("de"));
}

TEST(VideoTrack, CuesByFrame) {
    const VideoCueList cues = {{86, "first"}, {144, "second"}};
    struct Case {
        uint64_t frame;
        const char* text;
    } cases[] = {{0, ""},        {50, ""},        {86, "first"},
                 {143, "first"}, {144, "second"}, {9999, "second"}};
    // The cue in force is the last one whose frame is not above the asked frame: at 143 that is
    // still the cue of 86, and at 144 the next one takes over.
    for (const auto& c : cases) EXPECT_EQ(mb::VideoCueAt(cues, c.frame), c.text) << c.frame;
    EXPECT_EQ(mb::VideoCueAt({}, 5), "");
    // Of two cues on the same frame the later one wins.
    EXPECT_EQ(mb::VideoCueAt({{5, "a"}, {5, "b"}, {7, ""}}, 6), "b");
    EXPECT_EQ(mb::VideoCueAt({{5, "a"}, {7, ""}}, 8), "");
}

TEST(VideoTrack, BackwardsFrameStopsThePlay) {
    VideoCueMap map;
    map["END1"] = {{90, "hello"}};
    map["END1@ru"] = {{95, "privet"}};
    mb::VideoSubtitleTrack track;
    ASSERT_TRUE(track.Open(true, map, "end1h.mve", ""));
    // The first argument identifies the play and the second is the frame within it. A repeated
    // frame is normal and keeps the text.
    EXPECT_EQ(track.Frame(1, 0), "");
    EXPECT_EQ(track.Frame(1, 100), "hello");
    EXPECT_EQ(track.Frame(1, 100), "hello");
    EXPECT_EQ(track.Frame(1, 101), "hello");
    // Going from 101 back to 99 silences the rest of this play: 150 stays empty although the cue
    // of 90 would cover it. Only a new play number brings the text back.
    EXPECT_EQ(track.Frame(1, 99), "");
    EXPECT_EQ(track.Frame(1, 150), "");
    EXPECT_EQ(track.Frame(2, 100), "hello");  // a new play starts over

    ASSERT_TRUE(track.Open(true, map, "END1L.MVE", "ru"));
    EXPECT_EQ(track.Frame(3, 96), "privet");
    ASSERT_TRUE(track.Open(true, map, "end1h.mve", "de"));  // no @de section: plain one
    EXPECT_EQ(track.Frame(4, 96), "hello");

    // A refused Open also drops the movie opened before it, so later frames give no text.
    EXPECT_FALSE(track.Open(false, map, "end1h.mve", ""));
    EXPECT_EQ(track.Frame(5, 100), "");
    EXPECT_FALSE(track.Open(true, map, "", ""));
    EXPECT_FALSE(track.Open(true, map, "end2h.mve", ""));
    EXPECT_EQ(track.Frame(6, 100), "");
    EXPECT_EQ(mb::FindVideoCues(map, "end2.mve", "ru"), nullptr);
}

}  // namespace
