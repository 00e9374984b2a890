/*
 * Builds game-info files in memory, alters them and checks what GameInfo and its helper functions
 * make of the result. A shape goes through MakeGameInfo to become bytes, Parse turns the bytes
 * into an object or an error text, and the object then answers lock questions or takes writes. The
 * offsets follow one layout: a 15-byte header, then four party places of 1231 bytes. Companion
 * combat values are derived from skills, so UpdateCompanionValues has to follow skill writes.
 */
#include "saves/game_info.h"

#include <gtest/gtest.h>

#include "saves/fixtures.h"

namespace mb::save {
namespace {

using testing::GameInfoShape;
using testing::MakeGameInfo;
using testing::Member;

// Stores the low byte first and keeps 16 bits, so -1 becomes FF FF, which marks an empty party
// place. Both o and o + 1 must lie inside b.
void Put16(Bytes& b, std::size_t o, int v) {
    b[o] = static_cast<std::uint8_t>(v & 0xFF);
    b[o + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// Gives an empty string when parsing succeeds. A failure that sets no message comes back as
// "untouched", so it can't pass for a success.
std::string ParseError(Bytes bytes) {
    std::string error = "untouched";
    auto info = GameInfo::Parse(std::move(bytes), &error);
    return info ? "" : error;
}

TEST(GameInfoParse, SizeLimits) {
    GameInfoShape shape;
    // The smallest file is 15 + 4 * 1231 = 4939 bytes, the largest 4 * 1024 * 1024 = 4194304. Both
    // limits are inclusive.
    shape.size = 4938;
    EXPECT_EQ(ParseError(MakeGameInfo(shape)), "the file is shorter than a saved party");
    shape.size = 4939;
    EXPECT_EQ(ParseError(MakeGameInfo(shape)), "");
    shape.size = 4194304;
    EXPECT_EQ(ParseError(MakeGameInfo(shape)), "");
    shape.size = 4194305;
    EXPECT_EQ(ParseError(MakeGameInfo(shape)), "the file is larger than any save");
}

TEST(GameInfoParse, HeaderAndPartyChecks) {
    struct Case {
        const char* what;
        void (*mutate)(Bytes&);
        std::string error;
    };
    const std::string other_version = "the save was written by another version of the game";
    // Offset 0 holds the file type, offsets 2 to 6 the revision text, and 15 + n * 1231 the
    // character type of place n, so place 3 starts at 3708. All five revision bytes count: "1.3"
    // with an x after its NUL is refused just like "1.05" without its NUL.
    const Case cases[] = {
        {"level state type", [](Bytes& b) { Put16(b, 0, 2); }, "the file is not a saved game"},
        {"type high byte", [](Bytes& b) { Put16(b, 0, 0x0101); }, "the file is not a saved game"},
        {"1.3 then junk",
         [](Bytes& b) { b[2] = '1', b[3] = '.', b[4] = '3', b[5] = 0, b[6] = 'x'; }, other_version},
        {"1.05 without NUL", [](Bytes& b) { b[6] = ' '; }, other_version},
        {"no hero first", [](Bytes& b) { Put16(b, 15, 8); },
         std::string("the party does not start with ") + CharacterName(7)},
        {"hero again in place 1", [](Bytes& b) { Put16(b, 15 + 1231, 7); },
         "the party holds an unknown character"},
        {"type 15 in place 3", [](Bytes& b) { Put16(b, 15 + 3 * 1231, 15); },
         "the party holds an unknown character"},
        {"empty places", [](Bytes& b) { Put16(b, 15 + 1231, -1); }, ""},
    };
    for (const auto& c : cases) {
        Bytes b = MakeGameInfo();
        c.mutate(b);
        EXPECT_EQ(ParseError(b), c.error) << c.what;
    }
    // A level state file has a known header but is no game-info file.
    Bytes level = MakeGameInfo();
    Put16(level, 0, 2);
    EXPECT_EQ(RevisionOf(level), V1_05);
}

TEST(GameInfoParse, ErrorLeftAloneOnSuccess) {
    std::string error = "kept";
    ASSERT_TRUE(GameInfo::Parse(MakeGameInfo(), &error));
    EXPECT_EQ(error, "kept");
    EXPECT_TRUE(ValidGameInfo(MakeGameInfo(), nullptr));
}

TEST(GameInfoRevision, ConvertBackAndForthIsIdentical) {
    GameInfoShape shape;
    shape.revision = V1_3;
    Bytes original = MakeGameInfo(shape);
    Bytes b = original;
    EXPECT_EQ(RevisionOf(b), V1_3);
    EXPECT_EQ(SaveVersionOf(b), "1.3");
    ASSERT_TRUE(SetRevision(&b, V1_05));
    EXPECT_EQ(SaveVersionOf(b), "1.05");
    Bytes outside = b, outside_original = original;
    std::fill(outside.begin() + 2, outside.begin() + 7, 0);
    std::fill(outside_original.begin() + 2, outside_original.begin() + 7, 0);
    EXPECT_EQ(outside, outside_original);  // only the five revision bytes changed
    ASSERT_TRUE(SetRevision(&b, V1_3));
    EXPECT_EQ(b, original);
    EXPECT_TRUE(SetRevision(&b, V1_3));  // already that revision
    // An unknown header is refused without a partial write, which the unchanged bytes show.
    Bytes junk = {9, 9, 9};
    EXPECT_FALSE(SetRevision(&junk, V1_05));
    EXPECT_EQ(junk, (Bytes{9, 9, 9}));
    // The version text ends where the data ends: nothing past offset 2 gives "", two characters
    // give "1.".
    EXPECT_EQ(SaveVersionOf(Bytes{1, 0}), "");
    EXPECT_EQ(SaveVersionOf(Bytes{1, 0, '1', '.'}), "1.");
    EXPECT_EQ(RevisionName(V1_05), "1.05");
    EXPECT_EQ(RevisionName(SaveRevision(7)), "1.3");
}

TEST(GameInfoLocks, AttributeSkillAndHpRules) {
    GameInfoShape shape;
    Member& hero = shape.members[0];
    // The indexes follow Strength, Agility, Health. An attribute of 10 is still accepted and 0 is
    // not; for skills 5 is the highest accepted value.
    hero.attr[0] = 0;
    hero.attr[1] = 10;
    hero.attr[2] = 11;
    hero.skill[Axe] = 5;
    hero.skill[Brawl] = 6;
    hero.skill[Dagger] = -1;
    Member& companion = shape.members[1];
    // The low 16 bits of 0x10000 are zero, so a check that read just that half would see no
    // effect. The index picks the attribute, so Strength stays editable.
    companion.effect[1] = 0x10000;  // only the high half of the effect word set
    auto info = GameInfo::Parse(MakeGameInfo(shape), nullptr);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->AttributeLock(0, Strength), OutOfRange);
    EXPECT_EQ(info->AttributeLock(0, Agility), Editable);
    EXPECT_EQ(info->AttributeLock(0, Health), OutOfRange);
    EXPECT_EQ(info->SkillLock(0, Axe), Editable);
    EXPECT_EQ(info->SkillLock(0, Brawl), OutOfRange);
    EXPECT_EQ(info->SkillLock(0, Dagger), OutOfRange);
    EXPECT_EQ(info->AttributeLock(1, Agility), Effect);
    EXPECT_EQ(info->AttributeLock(1, Strength), Editable);
    EXPECT_EQ(info->AttributeLock(2, Strength), Absent);
    EXPECT_EQ(info->HpLock(3), Absent);
    EXPECT_EQ(info->SkillLock(2, Axe), Absent);

    struct HpCase {
        int hp, max_hp;
        Lock lock;
    };
    // Zero or negative hp wins over a bad maximum: 0 of 1200 is NoHp, though 10 of 1000 is
    // OutOfRange. The highest accepted maximum is 999, and hp may equal the maximum but not pass
    // it.
    const HpCase hp_cases[] = {{0, 1200, NoHp},        {-5, 10, NoHp},       {41, 40, OutOfRange},
                               {10, 1000, OutOfRange}, {999, 999, Editable}, {1, 1, Editable}};
    for (const auto& c : hp_cases) {
        GameInfoShape s;
        s.members[0].hp = c.hp;
        s.members[0].max_hp = c.max_hp;
        auto i = GameInfo::Parse(MakeGameInfo(s), nullptr);
        EXPECT_EQ(i->HpLock(0), c.lock) << c.hp << "/" << c.max_hp;
    }
}

TEST(GameInfoLocks, CompanionMismatchLocksEverySkill) {
    GameInfoShape shape;
    shape.members[0].fix_combat = false;  // the hero has no combat values to match
    shape.members[1].fix_combat = false;
    Bytes b = MakeGameInfo(shape);
    Put16(b, 15 + 1231 + 629, 4);  // Hammer is 1, so the first value disagrees
    auto info = GameInfo::Parse(b, nullptr);
    EXPECT_FALSE(info->CompanionValuesMatch(1));
    for (int s = 0; s < 10; ++s) EXPECT_EQ(info->SkillLock(1, Skill(s)), CompanionMismatch);
    EXPECT_TRUE(info->CompanionValuesMatch(0));
    EXPECT_EQ(info->SkillLock(0, Axe), Editable);
    info->UpdateCompanionValues(1);
    EXPECT_TRUE(info->CompanionValuesMatch(1));
}

TEST(GameInfoWrites, ThresholdsAndCopies) {
    auto info = GameInfo::Parse(MakeGameInfo(), nullptr);
    auto original = *info;
    info->WriteAttribute(0, Health, 10);
    // The value's word is at the offset and its threshold four bytes later. At the top, 10 for an
    // attribute or 5 for a skill, the threshold is -1; below that it depends on the skill, such as
    // 300 for Magick 2 and 220 for Missile 2.
    std::size_t o = GameInfo::AttributeOffset(0, Health);
    EXPECT_EQ(info->Word(o), 10);
    EXPECT_EQ(info->Word(o + 2), 0);
    EXPECT_EQ(info->Word(o + 4), -1);
    info->WriteAttribute(0, Strength, 3);
    EXPECT_EQ(info->Word(GameInfo::AttributeOffset(0, Strength) + 4), 200);
    info->WriteSkill(0, Sword, 5);
    EXPECT_EQ(info->Word(GameInfo::SkillOffset(0, Sword) + 4), -1);
    info->WriteSkill(0, Magick, 2);
    EXPECT_EQ(info->Word(GameInfo::SkillOffset(0, Magick) + 4), 300);
    info->WriteSkill(0, Missile, 2);
    EXPECT_EQ(info->Word(GameInfo::SkillOffset(0, Missile) + 4), 220);
    // Companion 8: first value Hammer, second Shield + Axe.
    info->WriteSkill(1, Hammer, 4);
    info->WriteSkill(1, Shield, 3);
    info->WriteSkill(1, Axe, 2);
    // Both values come from the skills just written: 4 goes to member offset 629 and 3 + 2 = 5 to
    // 631.
    info->UpdateCompanionValues(1);
    EXPECT_EQ(info->Word(GameInfo::MemberOffset(1) + 629), 4);
    EXPECT_EQ(info->Word(GameInfo::MemberOffset(1) + 631), 5);
    info->WriteLocation({22, 8, 9, 3});
    EXPECT_EQ(info->Where(), (Location{22, 8, 9, 3}));
    // Copying must bring back values and thresholds alike, since the last check compares every
    // byte of the file.
    info->CopyAttribute(0, Health, original);
    info->CopyAttribute(0, Strength, original);
    info->CopySkill(0, Sword, original);
    info->CopySkill(0, Magick, original);
    info->CopySkill(0, Missile, original);
    for (Skill s : {Hammer, Shield, Axe}) info->CopySkill(1, s, original);
    info->UpdateCompanionValues(1);
    info->WriteLocation(original.Where());
    EXPECT_EQ(info->bytes(), original.bytes());
}

TEST(GameInfoWrites, EditableBytes) {
    struct Case {
        std::size_t offset;
        bool editable;
    };
    // Offsets count from the start of the file, and most cases sit on either side of an edge, such
    // as 6 and 7. The range 644 to 647 is the two combat values of place 0, as 15 + 629 = 644.
    // Place 1 starts at 1246. Offset 4939 lies past the end of a smallest file and is refused as
    // well.
    const Case cases[] = {{6, false},   {7, true},     {14, true},         {15, false},
                          {304, true},  {309, true},   {310, false},       {312, false},
                          {339, false}, {340, true},   {644, true},        {647, true},
                          {648, false}, {4939, false}, {1246 + 340, true}, {4938, false}};
    for (const auto& c : cases) EXPECT_EQ(GameInfo::EditableByte(c.offset), c.editable) << c.offset;
}

TEST(GameInfoNames, Tables) {
    EXPECT_EQ(AttributeName(Health), "Health");
    EXPECT_EQ(AttributeName(Attribute(3)), "");
    EXPECT_EQ(SkillName(Magick), "Magick");
    EXPECT_EQ(SkillName(Skill(-1)), "");
    std::vector<std::string> ordered;
    for (int s : kSkillDisplayOrder) ordered.push_back(SkillName(Skill(s)));
    EXPECT_EQ(ordered,
              (std::vector<std::string>{"Axe", "Brawl", "Dagger", "Hammer", "Magick", "Missile",
                                        "Polearm", "Shield", "Sword", "Stealth"}));
    // Character types run from 7 to 14. Outside them the name is null, whereas attribute and skill
    // names give an empty text.
    EXPECT_EQ(CharacterName(6), nullptr);
    EXPECT_EQ(CharacterName(15), nullptr);
    for (int t = 7; t <= 14; ++t) EXPECT_NE(CharacterName(t), nullptr);
}

}  // namespace
}  // namespace mb::save
