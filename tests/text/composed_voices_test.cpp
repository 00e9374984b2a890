#include "text/composed_voices.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/text/fixtures.h"

namespace {

using mbtest::Get32;
using mbtest::VoiceSpec;

struct Composition {
    mb::VoicesFile voices;
    mb::ComposedFile composed;
    mb::VoicesTextResult result;
    std::string bytes;  // the composed file read whole
    std::string original;
};

Composition Compose(const mbtest::TempDir& dir, const std::string& voices_bytes,
                    const mb::TextPack& pack) {
    Composition c;
    c.original = voices_bytes;
    const auto path = dir.Write("CD/DATA/VOICES", voices_bytes);
    std::string error;
    EXPECT_TRUE(mb::ReadVoices(path, c.voices, error)) << error;
    EXPECT_TRUE(mb::ComposeVoices(path, c.voices, pack, c.composed, c.result, error)) << error;
    std::ifstream in(path, std::ios::binary);
    c.bytes.assign(c.composed.size, '\0');
    EXPECT_EQ(c.composed.Read(in, 0, c.bytes.data(), c.bytes.size()), c.composed.size);
    return c;
}

mb::TextPack Pack(const std::string& language,
                  std::map<std::string, std::vector<std::string>> entries) {
    mb::TextPack pack;
    pack.language = language;
    pack.entries = std::move(entries);
    return pack;
}

const std::vector<VoiceSpec> kEntries = {
    {"A", {"one"}, "AAAAAAAA"}, {"B", {"two", "2"}, "BBBB"}, {"C", {"three"}, "CCCCCC"}};

TEST(ComposedVoices, UncoveredPackLeavesTheFileAsItWas) {
    mbtest::TempDir dir;
    const auto c =
        Compose(dir, mbtest::VoicesBytes(kEntries, {1, 2, 0}), Pack("de", {{"Q", {"x"}}}));
    EXPECT_EQ(c.result.translated, 0u);
    EXPECT_EQ(c.result.kept, 3u);
    EXPECT_EQ(c.bytes, c.original);
    // Audio stays a range of the game's file: only the index and texts are new bytes.
    uint64_t new_bytes = 0;
    for (const auto& p : c.composed.pieces) new_bytes += p.bytes.size();
    EXPECT_LT(new_bytes, c.composed.size);
}

TEST(ComposedVoices, LongerTranslationPushesLaterEntriesBack) {
    mbtest::TempDir dir;
    // File order C, A, B; A gets a longer text (German ß encodes to 0x9B).
    const auto c = Compose(dir, mbtest::VoicesBytes(kEntries, {2, 0, 1}),
                           Pack("de", {{"A",
                                        {"Stra\xC3\x9F"
                                         "e eins",
                                         "zwei"}}}));
    EXPECT_EQ(c.result.translated, 1u);
    EXPECT_EQ(c.result.kept, 2u);
    const std::string new_text = std::string(
        "Stra\x9B"
        "e eins\0zwei\0",
        17);
    const uint32_t growth = static_cast<uint32_t>(new_text.size() - 4);  // "one\0"
    EXPECT_EQ(c.bytes.size(), c.original.size() + growth);

    mb::VoicesFile re;
    std::string error;
    mbtest::TempDir out;
    ASSERT_TRUE(mb::ReadVoices(out.Write("VOICES", c.bytes), re, error)) << error;
    ASSERT_EQ(re.entries.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const auto& old_e = c.voices.entries[i];
        const auto& new_e = re.entries[i];
        EXPECT_EQ(new_e.id, old_e.id);
        const uint32_t shift = old_e.id == "B" ? growth : 0;  // B lies after A in the file
        EXPECT_EQ(new_e.offset, old_e.offset + shift) << new_e.id;
        // The header's audio position follows the audio, whose bytes are unchanged.
        const uint32_t pos = Get32(std::string(new_e.header.begin(), new_e.header.end()), 0);
        const uint32_t len = Get32(std::string(new_e.header.begin(), new_e.header.end()), 4);
        EXPECT_EQ(pos, new_e.offset + 24 + new_e.text_size);
        EXPECT_EQ(c.bytes.substr(pos, len), kEntries[i].audio) << new_e.id;
        EXPECT_EQ(Get32(std::string(new_e.header.begin(), new_e.header.end()), 8), 0x11223344u);
    }
    EXPECT_EQ(re.entries[0].text, new_text);
    EXPECT_EQ(re.entries[0].pages, 2u);
    EXPECT_EQ(re.entries[2].text, std::string("three\0", 6));
}

TEST(ComposedVoices, EntriesThatKeepTheirText) {
    mbtest::TempDir dir;
    std::vector<std::string> many(65, "p");
    const auto c = Compose(
        dir, mbtest::VoicesBytes(kEntries),
        Pack("pt-BR", {{"A", many}, {"B", {}}, {"C", {"ok", "\xC3\x9F"}}}));  // ß has no pt-BR byte
    EXPECT_EQ(c.result.translated, 0u);
    EXPECT_EQ(c.result.kept, 3u);
    EXPECT_EQ(c.result.lacking, std::vector<std::string>{"C"});
    EXPECT_EQ(c.bytes, c.original);

    const auto d = Compose(dir, mbtest::VoicesBytes(kEntries),
                           Pack("pt-BR", {{"A", {"\xC3\xA1gua"}}, {"C", {"\xF0\x9F\x98\x80"}}}));
    EXPECT_EQ(d.result.translated, 1u);
    EXPECT_EQ(d.result.lacking, std::vector<std::string>{"C"});
}

TEST(ComposedVoices, AudioPositionsBelowTheAudioAndOverlongAudio) {
    mbtest::TempDir dir;
    std::string bytes = mbtest::VoicesBytes(kEntries);
    const uint32_t a = Get32(bytes, 0x8000);
    const uint32_t b = Get32(bytes, 0x8004);
    const uint32_t c_off = Get32(bytes, 0x8008);
    mbtest::Set32(bytes, a, 7);             // A: a position below its audio stays
    mbtest::Set32(bytes, b + 4, 4 + 3);     // B: audio runs 3 bytes into C
    mbtest::Set32(bytes, c_off + 4, 1000);  // C: audio past the end of the file
    const auto c = Compose(dir, bytes, Pack("fr", {{"A", {"un deux trois"}}}));
    mb::VoicesFile re;
    std::string error;
    mbtest::TempDir out;
    ASSERT_TRUE(mb::ReadVoices(out.Write("VOICES", c.bytes), re, error)) << error;
    EXPECT_EQ(Get32(std::string(re.entries[0].header.begin(), re.entries[0].header.end()), 0), 7u);
    // B's range runs to the end of its audio, so C's first 3 bytes appear twice.
    EXPECT_EQ(c.bytes.size(), bytes.size() + (14 - 4) + 3);
    const uint32_t b_new = re.entries[1].offset;
    EXPECT_EQ(c.bytes.substr(b_new + 24 + 6, 7), "BBBB" + bytes.substr(c_off, 3));
}

TEST(ComposedVoices, Errors) {
    mbtest::TempDir dir;
    const auto path = dir.Write("VOICES", mbtest::VoicesBytes(kEntries));
    mb::VoicesFile voices;
    std::string error;
    ASSERT_TRUE(mb::ReadVoices(path, voices, error));
    mb::ComposedFile composed;
    mb::VoicesTextResult result;
    EXPECT_FALSE(
        mb::ComposeVoices(dir.path() / "gone", voices, Pack("de", {}), composed, result, error));
    EXPECT_EQ(error, "cannot read " + (dir.path() / "gone").string());
}

TEST(ComposedVoices, SizesNearFourGibDoNotWrap) {
    // Entries described directly, as if the file were almost 4 GiB long; only the index region
    // exists on disk (the composition never reads audio).
    mbtest::TempDir dir;
    const std::string index =
        mbtest::VoicesBytes({{"A", {"a"}, "x"}, {"B", {"b"}, "y"}}).substr(0, 0x8008);
    const auto path = dir.Write("VOICES", index);
    mb::VoicesFile voices;
    voices.file_size = 0xFFFFFFF0ull;
    voices.data_start = 0x8008;
    mb::VoicesEntry a;
    a.id = "A";
    a.offset = 0x8008;
    a.end = 0x8008 + 24 + 2 + 1;
    a.text_size = 2;
    a.pages = 1;
    a.text = std::string("a\0", 2);
    // Audio at its own start, with a length whose 32-bit sum with the position would wrap.
    std::string head;
    mbtest::Put32(head, 0x8008 + 24 + 2);
    mbtest::Put32(head, 0xFFFFFFF0u);
    head.append(8, '\0');
    std::copy(head.begin(), head.end(), a.header.begin());
    voices.entries = {a};
    mb::ComposedFile composed;
    mb::VoicesTextResult result;
    std::string error;
    mb::VoicesFile too_small = voices;
    too_small.data_start = 0x8000;
    EXPECT_FALSE(mb::ComposeVoices(path, too_small, Pack("de", {}), composed, result, error));
    EXPECT_EQ(error, "the VOICES index is not one entry per offset");
    ASSERT_TRUE(mb::ComposeVoices(path, voices, Pack("de", {}), composed, result, error)) << error;
    EXPECT_EQ(composed.size, voices.file_size);  // the audio runs to the end of the file

    mb::VoicesEntry b = a;
    b.id = "B";
    b.offset = 0xFFFFFFE0u;
    b.end = 0xFFFFFFF0u;
    b.header = {};
    voices.entries = {a, b};
    voices.entries[0].end = b.offset;
    std::string head2;
    mbtest::Put32(head2, 0x8008 + 24 + 2);
    mbtest::Put32(head2, b.offset - (0x8008 + 24 + 2));  // A's audio ends where B starts
    std::copy(head2.begin(), head2.end(), voices.entries[0].header.begin());
    EXPECT_TRUE(mb::ComposeVoices(path, voices, Pack("de", {}), composed, result, error));
    EXPECT_FALSE(mb::ComposeVoices(path, voices, Pack("de", {{"A", {"a much longer text"}}}),
                                   composed, result, error));
    EXPECT_EQ(error, "the VOICES file would exceed 4 GiB");
}

}  // namespace
