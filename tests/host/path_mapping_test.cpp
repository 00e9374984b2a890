#include "host/platform/path_mapping.h"

#include <gtest/gtest.h>

#include "host/temp_dir.h"

namespace fs = std::filesystem;
using mb::PathOp;
using mbtest::ReadFile;
using mbtest::TempDir;
using mbtest::WriteFile;

namespace {

// A game folder and the user's folders of one edition, as the session host fills them.
struct Roots {
    TempDir dir;
    mb::SaveRoots roots;
    Roots() {
        roots.game = dir / "game/Mire";
        roots.config = dir / "user/config/gog-en";
        roots.saves = dir / "user/saves/gog-en";
        roots.session = dir / "user/cache/gog-en";
        fs::create_directories(roots.game);
    }
    std::string Game(const std::string& rel) const { return roots.game.string() + "/" + rel; }
    // Maps a game-relative name; "" when it stays in the game folder.
    std::string Map(const std::string& rel, PathOp op, std::string* error = nullptr) const {
        std::string mapped;
        return mb::MapGamePath(roots, Game(rel), op, mapped, error) ? mapped : std::string();
    }
};

}  // namespace

TEST(RelativeToGame, MatchesTheGameFolderInAnyCase) {
    EXPECT_EQ(mb::RelativeToGame("/games/Mire", "/GAMES/mire/CONFIG"), "CONFIG");
    EXPECT_EQ(mb::RelativeToGame("/games/Mire", "/games/Mire/SaveGame/Game01/X.DAT"),
              "SaveGame\\Game01\\X.DAT");
    EXPECT_EQ(mb::RelativeToGame("/games/Mire/", "\\games\\Mire\\\\a\\"), "a");
    EXPECT_EQ(mb::RelativeToGame("/games/Mire", "/games/Mire2/CONFIG"), "");
    EXPECT_EQ(mb::RelativeToGame("/games/Mire", "/games/Mire"), "");
    EXPECT_EQ(mb::RelativeToGame("/games/Mire", "/other/CONFIG"), "");
    EXPECT_EQ(mb::RelativeToGame("", "/games/CONFIG"), "");
    EXPECT_EQ(mb::RelativeToGame("/games", "///"), "");
}

TEST(ClassifyGameFile, SortsTheGamesWritableFiles) {
    struct Case {
        const char* rel;
        mb::GameFileKind kind;
    } cases[] = {
        {"CONFIG", mb::GameFileKind::Config},
        {"\\config\\", mb::GameFileKind::Config},
        {"CONFIG.BAK", mb::GameFileKind::Other},
        {"SAVEGAME", mb::GameFileKind::SessionFile},
        {"savegame\\game12", mb::GameFileKind::SaveSlot},
        {"savegame\\game12\\x", mb::GameFileKind::SaveSlot},
        {"SAVEGAME/GAME03/GAMEINFO.SAV", mb::GameFileKind::SaveSlot},
        {"savegame\\game1\\x", mb::GameFileKind::SessionFile},
        {"savegame\\gameab", mb::GameFileKind::SessionFile},
        {"savegame\\game123", mb::GameFileKind::SessionFile},
        {"savegame\\voiceshd", mb::GameFileKind::SessionFile},
        {"testfp7.dat", mb::GameFileKind::SessionFile},
        {"TESTFP12.DAT", mb::GameFileKind::SessionFile},
        {"testfp.dat", mb::GameFileKind::Other},
        {"testfpx.dat", mb::GameFileKind::Other},
        {"sub\\testfp7.dat", mb::GameFileKind::Other},
        {"GROUP01", mb::GameFileKind::Other},
    };
    for (const Case& c : cases) EXPECT_EQ(mb::ClassifyGameFile(c.rel), c.kind) << c.rel;
}

TEST(StorageFor, EachKindHasItsPlace) {
    mb::SaveRoots r{"/g", "/c", "/s", "/x", ""};
    EXPECT_EQ(mb::StorageFor(r, "config"), fs::path("/c/CONFIG"));
    EXPECT_EQ(mb::StorageFor(r, "SAVEGAME\\GAME01\\A.DAT"), fs::path("/s/SAVEGAME/GAME01/A.DAT"));
    EXPECT_EQ(mb::StorageFor(r, "SaveGame\\Notes"), fs::path("/x/SaveGame/Notes"));
    EXPECT_EQ(mb::StorageFor(r, "SAVEGAME\\VOICESHD"), fs::path("/x/SAVEGAME/VOICESHD"));
    EXPECT_EQ(mb::StorageFor(r, "TESTFP3.DAT"), fs::path("/x/TESTFP3.DAT"));
    EXPECT_TRUE(mb::StorageFor(r, "GROUP01").empty());
    r.voices_index = "voiceshd.fr";
    EXPECT_TRUE(mb::IsVoicesIndex(r, "\\SAVEGAME/VOICESHD"));
    EXPECT_EQ(mb::StorageFor(r, "SAVEGAME\\VOICESHD"), fs::path("/x/savegame/voiceshd.fr"));
    EXPECT_EQ(mb::ToPath("\\a\\\\b/c\\"), fs::path("a/b/c"));
}

TEST(MapGamePath, OutsideTheGameFolderNothingIsTouched) {
    Roots r;
    std::string mapped = "untouched";
    EXPECT_FALSE(mb::MapGamePath(r.roots, "/elsewhere/CONFIG", PathOp::Create, mapped));
    EXPECT_FALSE(mb::MapGamePath(r.roots, r.roots.game.string(), PathOp::Create, mapped));
    EXPECT_FALSE(mb::MapGamePath(r.roots, r.Game("GROUP01"), PathOp::Create, mapped));
    EXPECT_EQ(mapped, "untouched");
    EXPECT_FALSE(fs::exists(r.dir / "user"));
}

TEST(MapGamePath, ConfigIsCopiedAcrossOnTheFirstModify) {
    Roots r;
    fs::path kept = r.roots.config / "CONFIG";
    EXPECT_EQ(r.Map("config", PathOp::Read), "");
    WriteFile(r.roots.game / "CONFIG", "original");
    // The file services pass names as they stand on disk; the kept copy is always CONFIG.
    EXPECT_EQ(r.Map("CONFIG", PathOp::Modify), kept.string());
    EXPECT_EQ(ReadFile(kept), "original");
    WriteFile(kept, "changed");
    EXPECT_EQ(r.Map("CONFIG", PathOp::Modify), kept.string());
    EXPECT_EQ(ReadFile(kept), "changed");
    EXPECT_EQ(r.Map("config", PathOp::Read), kept.string());
    EXPECT_EQ(ReadFile(r.roots.game / "CONFIG"), "original");
}

TEST(MapGamePath, ModifyWithoutAGameCopyStillRedirects) {
    Roots r;
    EXPECT_EQ(r.Map("CONFIG", PathOp::Modify), (r.roots.config / "CONFIG").string());
    EXPECT_FALSE(fs::exists(r.roots.config / "CONFIG"));
}

TEST(MapGamePath, SaveSlotsAppearAfterTheFirstSave) {
    Roots r;
    const char* info = "SAVEGAME\\GAME01\\GAMEINFO.DAT";
    fs::path slot = r.roots.saves / "SAVEGAME/GAME01/GAMEINFO.DAT";
    EXPECT_EQ(r.Map(info, PathOp::Read), "");
    EXPECT_EQ(r.Map("SAVEGAME\\GAME01\\*.*", PathOp::Find), "");
    EXPECT_EQ(r.Map(info, PathOp::Create), slot.string());
    EXPECT_TRUE(fs::is_directory(slot.parent_path()));
    WriteFile(slot, "save");
    EXPECT_EQ(r.Map(info, PathOp::Read), slot.string());
    EXPECT_EQ(r.Map("SAVEGAME\\GAME01\\*.*", PathOp::Find),
              (r.roots.saves / "SAVEGAME/GAME01/*.*").string());
    EXPECT_EQ(r.Map("SAVEGAME\\GAME01\\GAMEINFO.DAT", PathOp::Find), slot.string());
    EXPECT_EQ(r.Map("savegame\\game03\\gameinfo.sav", PathOp::Create),
              (r.roots.saves / "savegame/game03/gameinfo.sav").string());
    EXPECT_TRUE(fs::is_directory(r.roots.saves / "savegame/game03"));
    EXPECT_EQ(r.Map("SAVEGAME\\GAME04", PathOp::MakeDirectory),
              (r.roots.saves / "SAVEGAME/GAME04").string());
}

TEST(MapGamePath, SessionAndScratchFilesGoToTheCache) {
    Roots r;
    EXPECT_EQ(r.Map("TESTFP7.DAT", PathOp::Create), (r.roots.session / "TESTFP7.DAT").string());
    EXPECT_EQ(r.Map("testfp.dat", PathOp::Create), "");
    EXPECT_EQ(r.Map("SAVEGAME", PathOp::MakeDirectory), (r.roots.session / "SAVEGAME").string());
    EXPECT_EQ(r.Map("SAVEGAME\\TEMP.DAT", PathOp::Create),
              (r.roots.session / "SAVEGAME/TEMP.DAT").string());
    WriteFile(r.roots.game / "SAVEGAME/OLD.DAT", "x");
    EXPECT_EQ(r.Map("SAVEGAME\\OLD.DAT", PathOp::RenameSource), "");
    WriteFile(r.roots.session / "SAVEGAME/TEMP.DAT", "t");
    EXPECT_EQ(r.Map("SAVEGAME\\TEMP.DAT", PathOp::RenameSource),
              (r.roots.session / "SAVEGAME/TEMP.DAT").string());
    EXPECT_EQ(r.Map("SAVEGAME\\NEW.DAT", PathOp::Delete),
              (r.roots.session / "SAVEGAME/NEW.DAT").string());
}

TEST(MapGamePath, TheTranslatedVoicesIndexIsNeverTakenFromTheGame) {
    Roots r;
    WriteFile(r.roots.game / "SAVEGAME/VOICESHD", "english index");
    // Without a translated index the game's own is an ordinary session file.
    EXPECT_EQ(r.Map("SAVEGAME\\VOICESHD", PathOp::Read), "");
    EXPECT_EQ(r.Map("SAVEGAME\\VOICESHD", PathOp::Modify),
              (r.roots.session / "SAVEGAME/VOICESHD").string());
    EXPECT_EQ(ReadFile(r.roots.session / "SAVEGAME/VOICESHD"), "english index");

    r.roots.voices_index = "voiceshd.fr";
    fs::path fr = r.roots.session / "savegame/voiceshd.fr";
    EXPECT_EQ(r.Map("SAVEGAME\\VOICESHD", PathOp::Read), fr.string());
    EXPECT_EQ(r.Map("SAVEGAME\\VOICESHD", PathOp::Find), fr.string());
    EXPECT_EQ(r.Map("SAVEGAME\\VOICESHD", PathOp::Modify), fr.string());
    EXPECT_FALSE(fs::exists(fr));
    EXPECT_EQ(r.Map("savegame\\voiceshd", PathOp::Delete), fr.string());
    EXPECT_EQ(r.Map("SAVEGAME\\VOICESHD", PathOp::Read), fr.string());
}

TEST(MapGamePath, AParentThatCannotBeMadeLeavesTheAccessInTheGameFolder) {
    Roots r;
    WriteFile(r.roots.saves, "a file where the folder belongs");
    std::string error;
    EXPECT_EQ(r.Map("SAVEGAME\\GAME01\\A.DAT", PathOp::Create, &error), "");
    EXPECT_EQ(
        error.rfind("cannot create " + (r.roots.saves / "SAVEGAME/GAME01").string() + ": ", 0), 0u)
        << error;
    WriteFile(r.roots.game / "SAVEGAME/GAME01/B.DAT", "b");
    EXPECT_EQ(r.Map("SAVEGAME\\GAME01\\B.DAT", PathOp::Modify, &error), "");
}

TEST(MapGamePath, AFailedCopyIsReportedButStillRedirects) {
    Roots r;
    fs::create_directories(r.roots.game / "CONFIG");  // a folder cannot be copied as a file
    std::string error;
    EXPECT_EQ(r.Map("CONFIG", PathOp::Modify, &error), (r.roots.config / "CONFIG").string());
    EXPECT_EQ(error.rfind("cannot copy " + (r.roots.game / "CONFIG").string() + ": ", 0), 0u)
        << error;
}

// A guest path may climb with "..": it is folded first, and a path that would leave the game
// folder is never redirected, so nothing outside the user's folders is reached.
TEST(MapGamePath, DotDotNeverLeadsOutOfTheUsersFolders) {
    Roots r;
    WriteFile(r.dir / "user/secret", "x");
    struct Case {
        const char* rel;
        PathOp op;
        std::string want;
    } cases[] = {
        {"SAVEGAME\\GAME01\\..\\..\\..\\..\\secret", PathOp::Create, ""},
        {"SAVEGAME\\..\\..\\x", PathOp::Create, ""},
        {"..\\Mire\\CONFIG", PathOp::Create, ""},
        {"SAVEGAME\\GAME01\\..\\..\\CONFIG", PathOp::Create, (r.roots.config / "CONFIG").string()},
        {"SAVEGAME\\GAME01\\..\\GAME02\\.\\A.DAT", PathOp::Create,
         (r.roots.saves / "SAVEGAME/GAME02/A.DAT").string()},
        {"SAVEGAME\\GAME01\\..", PathOp::MakeDirectory, (r.roots.session / "SAVEGAME").string()},
        {"SAVEGAME\\..", PathOp::Create, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(r.Map(c.rel, c.op), c.want) << c.rel;
    std::string error;
    EXPECT_EQ(r.Map("SAVEGAME\\..\\..\\x", PathOp::Create, &error), "");
    EXPECT_EQ(error,
              "not redirected, the path leaves the game folder: " + r.Game("SAVEGAME\\..\\..\\x"));
    EXPECT_FALSE(fs::exists(r.dir / "x"));
    EXPECT_FALSE(fs::exists(r.dir / "game/x"));
}

// Deleting a file that the game only saw through the fallback must not bring it back.
TEST(MapGamePath, ADeletedFileStaysGone) {
    Roots r;
    WriteFile(r.roots.game / "SAVEGAME/GAME01/A.DAT", "game's own");
    fs::path target = r.roots.saves / "SAVEGAME/GAME01/A.DAT";
    EXPECT_EQ(r.Map("SAVEGAME\\GAME01\\A.DAT", PathOp::Read), "");
    ASSERT_EQ(r.Map("SAVEGAME\\GAME01\\A.DAT", PathOp::Delete), target.string());
    // The delete finds the file it was asked to delete at the redirected place.
    ASSERT_TRUE(fs::exists(target));
    fs::remove(target);
    EXPECT_EQ(r.Map("SAVEGAME\\GAME01\\A.DAT", PathOp::Read), target.string());
    EXPECT_EQ(r.Map("savegame\\game01\\a.dat", PathOp::Find),
              (r.roots.saves / "savegame/game01/a.dat").string());
    EXPECT_EQ(r.Map("SAVEGAME\\GAME01\\A.DAT", PathOp::RenameSource), target.string());
    EXPECT_EQ(r.Map("SAVEGAME\\GAME01\\A.DAT", PathOp::Modify), target.string());
    EXPECT_FALSE(fs::exists(target)) << "a deleted file is not copied in again";
    EXPECT_EQ(ReadFile(r.roots.game / "SAVEGAME/GAME01/A.DAT"), "game's own");

    // Created again, it is an ordinary redirected file once more.
    EXPECT_EQ(r.Map("SAVEGAME\\GAME01\\A.DAT", PathOp::Create), target.string());
    WriteFile(target, "new");
    EXPECT_EQ(r.Map("SAVEGAME\\GAME01\\A.DAT", PathOp::Read), target.string());
    fs::remove(target);
    EXPECT_EQ(r.Map("SAVEGAME\\GAME01\\A.DAT", PathOp::Read), "");
}

TEST(MapGamePath, TheOldNameOfARenameStaysGone) {
    Roots r;
    WriteFile(r.roots.game / "CONFIG", "game's own");
    fs::path kept = r.roots.config / "CONFIG";
    ASSERT_EQ(r.Map("CONFIG", PathOp::Modify), kept.string());
    EXPECT_EQ(r.Map("CONFIG", PathOp::RenameSource), kept.string());
    fs::remove(kept);  // the rename moved it away
    EXPECT_EQ(r.Map("CONFIG", PathOp::Read), kept.string());
}
