/*
 * Checks a saved party and reads and patches its fields in place, without changing the file's
 * size. Parse is the gate: it proves the size, header and member types on which the unchecked
 * offset reads then rely. The lock methods report whether a value may be edited, but the writers
 * do not consult them, so callers ask first. After a companion's skill changes,
 * UpdateCompanionValues must run, or the derived combat values no longer match and SkillLock
 * reports a mismatch.
 */
#include "saves/game_info.h"

#include <cstring>

namespace mb::save {

// Two fields of five bytes, one for each revision, with zero padding that takes part in the
// comparison.
const std::uint8_t kRevisionText[10] = {'1', '.', '0', '5', 0, '1', '.', '3', 0, 0};
// Indexed by level, so the last entry, -1, belongs to level 10. The two skill tables work the same
// way up to level 5.
const int kAttributeThresholds[11] = {1, 40, 100, 200, 350, 500, 700, 900, 1100, 1400, -1};
const int kWeaponThresholds[6] = {20, 100, 220, 450, 1000, -1};
const int kLoreThresholds[6] = {40, 150, 300, 600, 1500, -1};
// One row for each member type from 8 to 14, holding skill numbers. The first skill gives one
// combat value, and the sum of the other two gives the next.
const int kCompanionFormulas[7][3] = {{4, 7, 1}, {1, 7, 4}, {3, 1, 7}, {3, 5, 6},
                                      {0, 7, 9}, {9, 6, 7}, {9, 7, 6}};

namespace {

// These offsets count from the start of a member's record, not of the file.
constexpr std::size_t kHpOffset = 325;
constexpr std::size_t kMaxHpOffset = 327;
constexpr std::size_t kCombatOffset = 629;

bool IsCompanion(int type) {
    return type >= 8 && type <= 14;
}

bool KnownHeader(const Bytes& b) {
    // A first byte of 1 or 2 passes here, since level files share this header. Parse narrows it to
    // 1.
    if (b.size() < 7 || b[1] != 0 || (b[0] != 1 && b[0] != 2)) return false;
    return std::memcmp(b.data() + 2, kRevisionText, 5) == 0 ||
           std::memcmp(b.data() + 2, kRevisionText + 5, 5) == 0;
}

}  // namespace

std::string AttributeName(Attribute a) {
    static const char* kNames[] = {"Strength", "Agility", "Health"};
    return a >= 0 && a <= 2 ? kNames[a] : "";
}

std::string SkillName(Skill s) {
    static const char* kNames[] = {"Missile", "Axe",   "Brawl",  "Dagger",  "Hammer",
                                   "Polearm", "Sword", "Shield", "Stealth", "Magick"};
    return s >= 0 && s <= 9 ? kNames[s] : "";
}

const char* CharacterName(int type) {
    // The hero first, then the seven companions by member type.
    static const char* kNames[] = {"Aldric", "Brannoc", "Ysolde",  "Corwen",
                                   "Tamsin", "Halvard", "Ilsabet", "Moraine"};
    return type >= 7 && type <= 14 ? kNames[type - 7] : nullptr;
}

std::string RevisionName(SaveRevision r) {
    return r == V1_05 ? "1.05" : "1.3";
}

std::optional<SaveRevision> RevisionOf(const Bytes& bytes) {
    if (!KnownHeader(bytes)) return std::nullopt;
    return std::memcmp(bytes.data() + 2, kRevisionText, 5) == 0 ? V1_05 : V1_3;
}

bool SetRevision(Bytes* bytes, SaveRevision r) {
    // An unknown header is left untouched. In a known one only the five text bytes change.
    if (!bytes || !KnownHeader(*bytes)) return false;
    const std::uint8_t* text = kRevisionText + (r == V1_05 ? 0 : 5);
    std::memcpy(bytes->data() + 2, text, 5);
    return true;
}

// Reads the text without checking the header, so it can also name a version that RevisionOf
// refuses. It stops at a zero byte or after five characters.
std::string SaveVersionOf(const Bytes& bytes) {
    std::string out;
    for (std::size_t i = 2; i < bytes.size() && i < 7 && bytes[i] != 0; ++i)
        out.push_back(static_cast<char>(bytes[i]));
    return out;
}

bool ValidGameInfo(const Bytes& bytes, std::string* error) {
    return GameInfo::Parse(bytes, error).has_value();
}

std::optional<GameInfo> GameInfo::Parse(Bytes bytes, std::string* error) {
    auto fail = [&](std::string message) -> std::optional<GameInfo> {
        if (error) *error = std::move(message);
        // Swapping with an empty vector frees the refused file's memory at once.
        Bytes().swap(bytes);
        return std::nullopt;
    };
    // Size comes before the other checks because they index into the bytes.
    if (bytes.size() < kMinGameInfoSize) return fail("the file is shorter than a saved party");
    if (bytes.size() > kMaxSaveSize) return fail("the file is larger than any save");
    if (bytes[0] != 1 || bytes[1] != 0) return fail("the file is not a saved game");
    if (!RevisionOf(bytes)) return fail("the save was written by another version of the game");
    GameInfo info(std::move(bytes));
    if (info.MemberType(0) != 7) {
        // The bytes have moved into info by now, so the fail helper would clear the wrong vector.
        Bytes().swap(info.bytes_);
        if (error) *error = std::string("the party does not start with ") + CharacterName(7);
        return std::nullopt;
    }
    for (int m = 1; m < 4; ++m) {
        int type = info.MemberType(m);
        // The other three places hold a companion or -1, which Present counts as absent. The same
        // companion twice is not refused.
        if (!IsCompanion(type) && type != -1) {
            Bytes().swap(info.bytes_);
            if (error) *error = "the party holds an unknown character";
            return std::nullopt;
        }
    }
    return info;
}

int GameInfo::Word(std::size_t offset) const {
    // The cast to 16 bits restores the sign: bytes FF FF read as -1, not 65535.
    return static_cast<std::int16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
}

// Keeps the low 16 bits only, so a value outside that range is cut without notice.
void GameInfo::SetWord(std::size_t offset, int value) {
    bytes_[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes_[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

std::int32_t GameInfo::Long(std::size_t offset) const {
    std::uint32_t v = bytes_[offset] | (bytes_[offset + 1] << 8) | (bytes_[offset + 2] << 16) |
                      (static_cast<std::uint32_t>(bytes_[offset + 3]) << 24);
    return static_cast<std::int32_t>(v);
}

int GameInfo::MemberType(int m) const {
    return Word(MemberOffset(m));
}
bool GameInfo::Present(int m) const {
    int t = MemberType(m);
    return t >= 7 && t <= 14;
}
int GameInfo::AttributeLevel(int m, Attribute a) const {
    return Word(AttributeOffset(m, a));
}
int GameInfo::SkillLevel(int m, Skill s) const {
    return Word(SkillOffset(m, s));
}
int GameInfo::Hp(int m) const {
    return Word(MemberOffset(m) + kHpOffset);
}
int GameInfo::MaxHp(int m) const {
    return Word(MemberOffset(m) + kMaxHpOffset);
}
Location GameInfo::Where() const {
    // Location lists the floor first, but the file stores it last, at 13.
    return {Word(13), Word(7), Word(9), Word(11)};
}

Lock GameInfo::AttributeLock(int m, Attribute a) const {
    if (!Present(m)) return Absent;
    if (Long(AttributeOffset(m, a) + 8) != 0) return Effect;
    // Read as unsigned, a negative level becomes a large number and fails the upper limit.
    unsigned level = static_cast<std::uint16_t>(AttributeLevel(m, a));
    if (level < 1 || level > 10) return OutOfRange;
    return Editable;
}

Lock GameInfo::SkillLock(int m, Skill s) const {
    if (!Present(m)) return Absent;
    // Stale combat values lock all of a companion's skills, before the level is even looked at.
    if (IsCompanion(MemberType(m)) && !CompanionValuesMatch(m)) return CompanionMismatch;
    if (static_cast<std::uint16_t>(SkillLevel(m, s)) >= 6) return OutOfRange;
    return Editable;
}

Lock GameInfo::HpLock(int m) const {
    if (!Present(m)) return Absent;
    // Tested before the range, so a member with no hit points left reports NoHp even when the
    // maximum is also out of range.
    if (Hp(m) <= 0) return NoHp;
    if (MaxHp(m) > 999 || Hp(m) > MaxHp(m)) return OutOfRange;
    return Editable;
}

bool GameInfo::CompanionValuesMatch(int m) const {
    int type = MemberType(m);
    // The hero and empty places have no formula and so nothing to mismatch.
    if (!IsCompanion(type)) return true;
    const int* f = kCompanionFormulas[type - 8];
    std::size_t base = MemberOffset(m) + kCombatOffset;
    return Word(base) == SkillLevel(m, Skill(f[0])) &&
           Word(base + 2) == SkillLevel(m, Skill(f[1])) + SkillLevel(m, Skill(f[2]));
}

// Level 3 writes 3, 0 and the threshold 200. The level indexes the table unchecked, so it must be
// 0 to 10.
void GameInfo::WriteAttribute(int m, Attribute a, int level) {
    std::size_t o = AttributeOffset(m, a);
    SetWord(o, level);
    SetWord(o + 2, 0);
    SetWord(o + 4, kAttributeThresholds[level]);
}

// The level must be 0 to 5. Level 2 stores 300 for Magick but 220 for Sword.
void GameInfo::WriteSkill(int m, Skill s, int level) {
    std::size_t o = SkillOffset(m, s);
    SetWord(o, level);
    SetWord(o + 2, 0);
    bool lore = s == Stealth || s == Magick;
    SetWord(o + 4, lore ? kLoreThresholds[level] : kWeaponThresholds[level]);
}

void GameInfo::WriteHp(int m, int hp, int max_hp) {
    SetWord(MemberOffset(m) + kHpOffset, hp);
    SetWord(MemberOffset(m) + kMaxHpOffset, max_hp);
}

void GameInfo::WriteLocation(const Location& l) {
    SetWord(7, l.x);
    SetWord(9, l.y);
    SetWord(11, l.facing);
    SetWord(13, l.floor);
}

// Copies the same six bytes that WriteAttribute sets, and leaves the effect value further on in
// the record alone.
void GameInfo::CopyAttribute(int m, Attribute a, const GameInfo& other) {
    std::size_t o = AttributeOffset(m, a);
    std::memcpy(bytes_.data() + o, other.bytes_.data() + o, 6);
}

void GameInfo::CopySkill(int m, Skill s, const GameInfo& other) {
    std::size_t o = SkillOffset(m, s);
    std::memcpy(bytes_.data() + o, other.bytes_.data() + o, 6);
}

// Reads the skill levels as they stand, so it belongs after the skill writes. For type 8, Hammer
// 3, Shield 2 and Axe 1 give 3 and 2 + 1 = 3.
void GameInfo::UpdateCompanionValues(int m) {
    int type = MemberType(m);
    if (!IsCompanion(type)) return;
    const int* f = kCompanionFormulas[type - 8];
    std::size_t base = MemberOffset(m) + kCombatOffset;
    SetWord(base, SkillLevel(m, Skill(f[0])));
    SetWord(base + 2, SkillLevel(m, Skill(f[1])) + SkillLevel(m, Skill(f[2])));
}

// Covers the bytes the Write, Copy and Update methods touch, and must grow with them. Offset 1571
// is (1571 - 15) % 1231 = 325, the hit points of member 1, and passes.
bool GameInfo::EditableByte(std::size_t offset) {
    if (offset >= 7 && offset <= 14) return true;
    if (offset < kPartyOffset || offset >= kPartyOffset + kMemberSize * kPartySize) return false;
    std::size_t r = (offset - kPartyOffset) % kMemberSize;
    return (r >= 325 && r <= 388) || (r >= 289 && r <= 294) || (r >= 301 && r <= 306) ||
           (r >= 313 && r <= 318) || (r >= 629 && r <= 632);
}

}  // namespace mb::save
