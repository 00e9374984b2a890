// The built-in catalogue text. The digests and store ids below are placeholders that no file
// matches: they come from genuine copies of each release and are filled in from those. Entries
// that share a placeholder share the digest in the real releases.
#include "install/versions/catalogue.h"

namespace mb {

// These pieces are macros because the compiler joins adjacent string literals, which it cannot do
// with variables. This one is a whole INI line, line feed included, so it can stand between other
// lines in all six releases. ParseVersions splits it at the bars into 13 paths. The bar at the end
// of the first and second literals is needed: without the first, "CD/DATA/HMIDRV.386" and
// "CD/DATA/HMIMDRV.386" would run together into one path.
#define MB_REQUIRED                                                                       \
    "required = CONFIG|DATA|CD/DATA|CD/MOVIES|CD/DATA/MASTER|CD/DATA/HMIDRV.386|"         \
    "CD/DATA/HMIMDRV.386|CD/DATA/VOICES|CD/MOVIES/HWLOGOH.MVE|DATA/GROUP01|DATA/GROUP24|" \
    "CD/DATA/GROUP02|CD/DATA/GROUP24\n"
// A bare digest without a line feed, because it is used both at the end of a line and inside an
// entry; each use adds its own ending. gog-en has it as exe_sha256 and leaves out code_sha256,
// which then defaults to the same value. The other five releases name it as code_sha256, so a
// change here reaches every release at once.
#define MB_V12 "0000000000000000000000000000000000000000000000000000000000000012"
// An also_exe entry in the form path, size, digest. The digest must stay, since ParseVersions
// drops an extra executable without one. The path is repeated as run_as in the releases that use
// this entry, so the two must change together. The line feed is added where the macro is used.
#define MB_V12_ENTRY "PATCH/MB_V12.EXE|1203449|" MB_V12
// Two key_files entries, each closed by a semicolon so that another entry can follow directly.
// Without the last semicolon the next path would become part of the digest before it, and that
// next file would no longer be an entry of its own. There is no line feed, as the macro stands in
// the middle of a line.
#define MB_SHARED_KEYS                                                                            \
    "CD/DATA/HMIDRV.386|261092|00000000000000000000000000000000000000000000000000000000000d0386;" \
    "CD/DATA/HMIMDRV.386|115909|00000000000000000000000000000000000000000000000000000000000d1386;"
// The literals join into the single path "CD/MOVIES/HWLOGOH.MVE". As above, the closing semicolon
// separates it from the entry that follows.
#define MB_LOGO  \
    "CD/MOVIES/" \
    "HWLOGOH.MVE|5617814|00000000000000000000000000000000000000000000000000000000000106e0;"
// In each release the DATA/GROUP24 entry comes next and ends the line, so this semicolon is needed
// too.
#define MB_GROUP01 \
    "DATA/GROUP01|576824|0000000000000000000000000000000000000000000000000000000000000901;"
// A whole line that splits into two script names. They match the script values of the two script
// sections at the end of the text, so a renamed script has to change in both places.
#define MB_SCRIPTS "script_fixes = COMPAN02.S02|COMPAN24.S10\n"

// The header's extern declaration gives this constant external linkage, so its include must stay.
// Keys a section leaves out take the defaults in ParseVersions; only gog-de sets captions, for
// example. repack-ru has the same executable size and digest as retail-en, so variant_marker is
// what tells them apart. In the script sections, from and to hold size and digest, and edits pairs
// an offset with hex bytes. The sizes agree: the first script's two one-byte edits keep 3828,
// while the second's last edit puts 23 bytes at 5065, the old end, giving 5088.
const char kGameVersionsIni[] =
    "# Mirebrook catalogue of known releases.\n"
    "#\n"
    "# A release is identified by its own executable, or by the official 1.2 executable where\n"
    "# an installation keeps that one (also_exe). Its data files are validated against the same\n"
    "# installation: every path in required must exist, every key file must match by size and,\n"
    "# where a digest is given, by SHA-256.\n"
    "# Every release plays the translated code of the 1.2 executable (code_sha256), started as\n"
    "# run_as, and its prepared folder holds the 1.2 copies of the scripts in script_fixes.\n"
    "# A CD alone is imported as the game's installer would have left a full install.\n"
    "\n"
    "[gog-en]\n"
    "# The store's English release ships the 1.2 executable itself as MB.EXE.\n"
    "name = GOG English\n"
    "source = GOG\n"
    "edition = GOG\n"
    "version = 1.2\n"
    "language = en-US\n"
    "text_language = English\n"
    "voice_language = English\n"
    "game_id = 0000000000\n"
    "build_id = 00000000000000000\n"
    "exe = MB.EXE\n"
    "exe_size = 1203449\n"
    "exe_sha256 = " MB_V12
    "\n"
    "also_exe = CD/DATA/MB.EXE|1203449|" MB_V12 "\n" MB_SCRIPTS MB_REQUIRED
    "key_files = "
    "CD/DATA/"
    "MASTER|46186|0000000000000000000000000000000000000000000000000000000000000e11;" MB_SHARED_KEYS
    "CD/DATA/VOICES|336019726;" MB_LOGO MB_GROUP01
    "DATA/GROUP24|22275650|0000000000000000000000000000000000000000000000000000000000002411\n"
    "\n"
    "[retail-en]\n"
    "# The publisher's CD-ROM, 1.05, with its hard-disk install; the 1.2 executable comes from\n"
    "# the official patch.\n"
    "name = Retail CD-ROM English\n"
    "source = Harrowind CD-ROM\n"
    "edition = Retail CD-ROM\n"
    "version = 1.05\n"
    "prepared_version = 1.2\n"
    "language = en-US\n"
    "text_language = English\n"
    "voice_language = English\n"
    "exe = CD/DATA/MB.EXE\n"
    "exe_size = 1203009\n"
    "exe_sha256 = 0000000000000000000000000000000000000000000000000000000000000105\n"
    "also_exe = " MB_V12_ENTRY
    "\n"
    "code_sha256 = " MB_V12
    "\n"
    "run_as = PATCH/MB_V12.EXE\n" MB_SCRIPTS MB_REQUIRED
    "key_files = "
    "CD/DATA/"
    "MASTER|46186|0000000000000000000000000000000000000000000000000000000000000e10;" MB_SHARED_KEYS
    "CD/DATA/VOICES|336019726;" MB_LOGO MB_GROUP01
    "DATA/GROUP24|22275627|0000000000000000000000000000000000000000000000000000000000002410\n"
    "\n"
    "[repack-ru]\n"
    "# An unofficial repack of the retail CD with Russian voices; told from retail-en by one of\n"
    "# its movies.\n"
    "name = Russian\n"
    "source = Unofficial repack\n"
    "edition = Russian\n"
    "variant_of = retail-en\n"
    "variant_marker = "
    "CD/MOVIES/"
    "FQUEEN6.MVE|173966|00000000000000000000000000000000000000000000000000000000000f0ee6\n"
    "version = 1.05\n"
    "prepared_version = 1.2\n"
    "language = en-US\n"
    "text_language = English\n"
    "voice_language = Russian\n"
    "exe = CD/DATA/MB.EXE\n"
    "exe_size = 1203009\n"
    "exe_sha256 = 0000000000000000000000000000000000000000000000000000000000000105\n"
    "also_exe = " MB_V12_ENTRY
    "\n"
    "code_sha256 = " MB_V12
    "\n"
    "run_as = PATCH/MB_V12.EXE\n" MB_SCRIPTS MB_REQUIRED
    "key_files = "
    "CD/DATA/"
    "MASTER|46186|0000000000000000000000000000000000000000000000000000000000000e10;" MB_SHARED_KEYS
    "CD/DATA/"
    "VOICES|336019726|000000000000000000000000000000000000000000000000000000000000a0ce;" MB_LOGO
        MB_GROUP01
    "DATA/GROUP24|22275627|0000000000000000000000000000000000000000000000000000000000002410\n"
    "\n"
    "[gog-fr]\n"
    "# The store's French release, 1.05.\n"
    "name = GOG French\n"
    "source = GOG\n"
    "edition = GOG\n"
    "version = 1.05\n"
    "prepared_version = 1.2\n"
    "language = fr-FR\n"
    "text_language = French\n"
    "voice_language = English\n"
    "exe = CD/DATA/MB.EXE\n"
    "exe_size = 1216333\n"
    "exe_sha256 = 00000000000000000000000000000000000000000000000000000000000f0105\n"
    "also_exe = " MB_V12_ENTRY
    "\n"
    "code_sha256 = " MB_V12
    "\n"
    "run_as = PATCH/MB_V12.EXE\n" MB_SCRIPTS MB_REQUIRED
    "key_files = "
    "CD/DATA/"
    "MASTER|46506|0000000000000000000000000000000000000000000000000000000000000ef1;" MB_SHARED_KEYS
    "CD/DATA/VOICES|336018321;" MB_LOGO MB_GROUP01
    "DATA/GROUP24|22285924|00000000000000000000000000000000000000000000000000000000000024f1\n"
    "\n"
    "[gog-de]\n"
    "# The store's German release, 1.1, with German voices; its installer leaves captions off.\n"
    "name = GOG German\n"
    "source = GOG\n"
    "edition = GOG\n"
    "version = 1.1\n"
    "prepared_version = 1.2\n"
    "language = de-DE\n"
    "text_language = German\n"
    "voice_language = German\n"
    "exe = CD/DATA/MB.EXE\n"
    "exe_size = 1201945\n"
    "exe_sha256 = 00000000000000000000000000000000000000000000000000000000000de110\n"
    "also_exe = " MB_V12_ENTRY
    "\n"
    "code_sha256 = " MB_V12
    "\n"
    "run_as = PATCH/MB_V12.EXE\n"
    "captions = 0\n" MB_SCRIPTS MB_REQUIRED
    "key_files = "
    "CD/DATA/"
    "MASTER|46306|0000000000000000000000000000000000000000000000000000000000000ed1;" MB_SHARED_KEYS
    "CD/DATA/VOICES|329285600;" MB_LOGO MB_GROUP01
    "DATA/GROUP24|22307515|00000000000000000000000000000000000000000000000000000000000024d1\n"
    "\n"
    "[gog-ptbr]\n"
    "# The store's Brazilian Portuguese release, 1.05.\n"
    "name = GOG Brazilian Portuguese\n"
    "source = GOG\n"
    "edition = GOG\n"
    "version = 1.05\n"
    "prepared_version = 1.2\n"
    "language = pt-BR\n"
    "text_language = Brazilian Portuguese\n"
    "voice_language = English\n"
    "exe = CD/DATA/MB.EXE\n"
    "exe_size = 1214833\n"
    "exe_sha256 = 00000000000000000000000000000000000000000000000000000000000b0105\n"
    "also_exe = " MB_V12_ENTRY
    "\n"
    "code_sha256 = " MB_V12
    "\n"
    "run_as = PATCH/MB_V12.EXE\n" MB_SCRIPTS MB_REQUIRED
    "key_files = "
    "CD/DATA/"
    "MASTER|46506|0000000000000000000000000000000000000000000000000000000000000eb1;" MB_SHARED_KEYS
    "CD/DATA/VOICES|336020074;" MB_LOGO MB_GROUP01
    "DATA/GROUP24|22286077|00000000000000000000000000000000000000000000000000000000000024b1\n"
    "\n"
    "# The 1.2 copies of two companion scripts, made from the CD release's copies by byte edits.\n"
    "[script.compan02.s02]\n"
    "script = COMPAN02.S02\n"
    "group = CD/DATA/GROUP02\n"
    "from = 3828|0000000000000000000000000000000000000000000000000000000000002f02\n"
    "to = 3828|0000000000000000000000000000000000000000000000000000000000002c02\n"
    "edits = 1471:15;1473:03\n"
    "\n"
    "[script.compan24.s10]\n"
    "script = COMPAN24.S10\n"
    "group = CD/DATA/GROUP24\n"
    "from = 5065|0000000000000000000000000000000000000000000000000000000000002f24\n"
    "to = 5088|0000000000000000000000000000000000000000000000000000000000002c24\n"
    "edits = 2257:c913;5065:d600f4ca1231406e6332438c00633340326334402863ed\n";

}  // namespace mb
