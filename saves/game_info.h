// The game-info file of a save slot (gameinfo.sav): its checks, the handful of fields the
// editor reads and patches in place, the locks that keep values the game would not accept
// from being edited, and the two save revisions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mb::save {

using Bytes = std::vector<std::uint8_t>;

inline constexpr const char* kGameInfoFile = "gameinfo.sav";
inline constexpr const char* kSaveNameFile = "gameinfo.dat";

// The first member follows directly after the location words in bytes 7 to 14.
inline constexpr std::size_t kPartyOffset = 15;
inline constexpr std::size_t kMemberSize = 1231;
inline constexpr std::size_t kPartySize = 4;
// 15 + 1231 * 4 = 4939 bytes. A file of this size holds each fixed field of the four members, so
// the accessors need no bounds checks.
inline constexpr std::size_t kMinGameInfoSize = kPartyOffset + kMemberSize * kPartySize;
inline constexpr std::size_t kMaxSaveSize = 4u * 1024 * 1024;

// The numbers are positions in the file, as AttributeOffset multiplies by them. Renumbering would
// read other fields.
enum Attribute : int { Strength = 0, Agility = 1, Health = 2 };
// Also file positions, and the numbers used in kCompanionFormulas.
enum Skill : int {
    Missile = 0,
    Axe = 1,
    Brawl = 2,
    Dagger = 3,
    Hammer = 4,
    Polearm = 5,
    Sword = 6,
    Shield = 7,
    Stealth = 8,
    Magick = 9
};
enum SaveRevision : int { V1_05 = 0, V1_3 = 1 };
// Editable must be the only value that allows a change. The lock methods return the first reason
// that applies.
enum Lock : int {
    Editable = 0,
    // The attribute's record carries a non-zero 32-bit value at its byte 8.
    Effect = 1,
    OutOfRange = 2,
    NoHp = 3,
    Absent = 4,
    // The stored combat values differ from those worked out from the skill levels.
    CompanionMismatch = 5
};

struct Location {
    int floor = 0;
    int x = 0;
    int y = 0;
    int facing = 0;
    bool operator==(const Location&) const = default;
};

// Holds each Skill number once. The 9 in fifth place shows Magick right after Hammer.
inline constexpr std::array<int, 10> kSkillDisplayOrder = {1, 2, 3, 4, 9, 0, 5, 7, 6, 8};
extern const std::uint8_t kRevisionText[10];
extern const int kAttributeThresholds[11];
extern const int kWeaponThresholds[6];
extern const int kLoreThresholds[6];
extern const int kCompanionFormulas[7][3];

std::string AttributeName(Attribute a);
std::string SkillName(Skill s);
// Display name of member types 7 (the hero) to 14; null for any other type.
const char* CharacterName(int type);
std::string RevisionName(SaveRevision r);
std::optional<SaveRevision> RevisionOf(const Bytes& bytes);
bool SetRevision(Bytes* bytes, SaveRevision r);
std::string SaveVersionOf(const Bytes& bytes);
bool ValidGameInfo(const Bytes& bytes, std::string* error);

// An object comes from Parse or from copying a parsed one, so its bytes have passed the checks. A
// member index m must be 0 to 3; no method tests it.
class GameInfo {
   public:
    static std::optional<GameInfo> Parse(Bytes bytes, std::string* error);

    // The reference is tied to this object and shows later writes.
    const Bytes& bytes() const { return bytes_; }

    // Both bytes, offset and offset + 1, must lie inside the file.
    int Word(std::size_t offset) const;
    void SetWord(std::size_t offset, int value);

    int MemberType(int m) const;
    bool Present(int m) const;
    int AttributeLevel(int m, Attribute a) const;
    int SkillLevel(int m, Skill s) const;
    int Hp(int m) const;
    int MaxHp(int m) const;
    Location Where() const;

    Lock AttributeLock(int m, Attribute a) const;
    Lock SkillLock(int m, Skill s) const;
    Lock HpLock(int m) const;
    bool CompanionValuesMatch(int m) const;

    void WriteAttribute(int m, Attribute a, int level);
    void WriteSkill(int m, Skill s, int level);
    void WriteHp(int m, int hp, int max_hp);
    void WriteLocation(const Location& l);
    void CopyAttribute(int m, Attribute a, const GameInfo& other);
    void CopySkill(int m, Skill s, const GameInfo& other);
    void UpdateCompanionValues(int m);

    static bool EditableByte(std::size_t offset);

    // Offsets within the file of a member's fields.
    static std::size_t MemberOffset(int m) { return kPartyOffset + kMemberSize * m; }
    // Attribute records are 12 bytes apart: Agility of member 1 is at 1246 + 289 + 12 = 1547.
    static std::size_t AttributeOffset(int m, Attribute a) {
        return MemberOffset(m) + 289 + 12 * a;
    }
    // Skill records are 6 bytes apart: Sword of member 0 is at 15 + 329 + 36 = 380.
    static std::size_t SkillOffset(int m, Skill s) { return MemberOffset(m) + 329 + 6 * s; }

   private:
    // Private so that unchecked bytes can't become a GameInfo.
    explicit GameInfo(Bytes bytes) : bytes_(std::move(bytes)) {}
    std::int32_t Long(std::size_t offset) const;
    Bytes bytes_;
};

}  // namespace mb::save
