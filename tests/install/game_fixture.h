// Synthetic releases of the game for the validation, discovery and import tests: the files of
// a store release, a CD release with its hard-disk install, a variant told apart by a movie,
// an unsupported release, the official patch, and the catalogue text that describes them.
// Every byte is made here; nothing comes from a real copy of the game.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "install/media/installer_config.h"
#include "install/versions/sha256.h"
#include "iso_writer.h"
#include "test_util.h"
#include "zip_writer.h"

namespace mbtest {

using Tree = std::map<std::string, std::vector<uint8_t>>;  // game-relative path -> bytes

// One file inside a group; the order of members in the vector is their order in the directory and
// in the data.
struct GroupMember {
    std::string name;
    std::vector<uint8_t> data;
};

// A group file: a 16-bit count, 22-byte entries (name, start offset), then the members.
inline std::vector<uint8_t> BuildGroup(const std::vector<GroupMember>& members) {
    std::vector<uint8_t> out;
    Add16(out, static_cast<uint32_t>(members.size()));
    // The first member starts right behind the directory: with two members that is 2 + 2 * 22 =
    // 46.
    uint32_t at = static_cast<uint32_t>(2 + 22 * members.size());
    for (const GroupMember& m : members) {
        std::vector<uint8_t> entry(22, 0);
        // At most 13 characters are copied, so byte 13 of the entry stays zero and the name cannot
        // run into the start offset at byte 14.
        std::copy(m.name.begin(), m.name.begin() + std::min<size_t>(m.name.size(), 13),
                  entry.begin());
        Put32(entry, 14, at);
        out.insert(out.end(), entry.begin(), entry.end());
        // Offsets count from the start of the group file. In GROUP01 the first member is 600 bytes
        // long, so the second starts at 46 + 600 = 646.
        at += static_cast<uint32_t>(m.data.size());
    }
    for (const GroupMember& m : members) out.insert(out.end(), m.data.begin(), m.data.end());
    return out;
}

// The hard-disk copy of a group: its members without the directory.
inline std::vector<uint8_t> GroupData(const std::vector<GroupMember>& members) {
    std::vector<uint8_t> out;
    for (const GroupMember& m : members) out.insert(out.end(), m.data.begin(), m.data.end());
    return out;
}

// The catalogue text and the tests' expected values both go through this helper, so they agree on
// the digest's spelling.
inline std::string Digest(const std::vector<uint8_t>& bytes) {
    return mb::Sha256Hex(bytes.data(), bytes.size());
}

// Gives the "size|digest" form that follows a path in key_files and also_exe, and stands alone in
// a script's from and to.
inline std::string Sized(const std::vector<uint8_t>& bytes) {
    return std::to_string(bytes.size()) + "|" + Digest(bytes);
}

// Holds the bytes of the releases once and arranges them in different ways. Cd, Install and Patch
// return trees of these members, and Catalogue computes its sizes and digests from the same
// members, so the files and their description agree. A test that damages a tree therefore makes it
// differ from the catalogue.
class SyntheticGame {
   public:
    explicit SyntheticGame(uint64_t voices_size = 6000) : voices_size(voices_size) {
        exe12 = Pattern(4096, 12);
        exe105 = Pattern(4000, 105);
        exe_old = Pattern(3900, 99);
        s02_old = Pattern(200, 202);
        // The new script is the old one with two bytes changed. These offsets and values must stay
        // equal to the edits line of script.compan02.s02 in Catalogue.
        s02_new = s02_old;
        s02_new[10] = 0x15;
        s02_new[12] = 0x03;
        s10_old = Pattern(300, 210);
        // This script changes two bytes and also grows: five bytes are appended to 300, giving
        // 305. The matching edits in Catalogue are 20:c913 and 300:d600f4ca12.
        s10_new = s10_old;
        s10_new[20] = 0xC9;
        s10_new[21] = 0x13;
        for (uint8_t b : {0xD6, 0x00, 0xF4, 0xCA, 0x12}) s10_new.push_back(b);
        master = Pattern(1500, 7);
        hmidrv = Pattern(900, 8);
        hmimdrv = Pattern(800, 9);
        logo = Pattern(2500, 10);
        marker = Pattern(700, 11);
        movie = Pattern(1200, 13);
        // From 1 MiB up only 16 bytes are made, while the catalogue still lists the requested
        // size. A test can so describe a large voice file without holding it in memory.
        voices = Pattern(voices_size < 1 << 20 ? voices_size : 16, 14);
        group01 = {{"A.DAT", Pattern(600, 21)}, {"B.DAT", Pattern(400, 22)}};
        // The old and new forms of a group differ only in the script; the other member has the
        // same bytes in both.
        group02_old = {{"COMPAN02.S02", s02_old}, {"X.S02", Pattern(100, 23)}};
        group02_new = {{"COMPAN02.S02", s02_new}, {"X.S02", Pattern(100, 23)}};
        group24_old = {{"CCFONT.SCX", Pattern(500, 24)}, {"COMPAN24.S10", s10_old}};
        group24_new = {{"CCFONT.SCX", Pattern(500, 24)}, {"COMPAN24.S10", s10_new}};
    }

    // The CD of a release, paths relative to the CD's root.
    Tree Cd(bool store, bool russian = false) const {
        Tree t;
        // A store CD carries the 1.2 executable and the corrected scripts; the other CD carries
        // 1.05 and the old ones, which is why it needs the patch.
        t["DATA/MB.EXE"] = store ? exe12 : exe105;
        t["DATA/MASTER"] = master;
        t["DATA/HMIDRV.386"] = hmidrv;
        t["DATA/HMIMDRV.386"] = hmimdrv;
        t["DATA/VOICES"] = voices;
        t["DATA/GROUP01"] = BuildGroup(group01);
        t["DATA/GROUP02"] = BuildGroup(store ? group02_new : group02_old);
        t["DATA/GROUP24"] = BuildGroup(store ? group24_new : group24_old);
        t["MOVIES/HWLOGOH.MVE"] = logo;
        t["MOVIES/INTRO.MVE"] = movie;
        // This movie is the only difference from the normal CD. The executable is the same, so the
        // variant can be told apart only by the marker.
        if (russian) t["MOVIES/FQUEEN6.MVE"] = marker;
        return t;
    }

    // A full installation: the hard-disk part and its CD folder under "CD/".
    Tree Install(bool store, bool russian = false) const {
        Tree t;
        // Only the store release has an executable beside CONFIG. The retail install has just the
        // one in CD/DATA until the patch is added.
        if (store) t["MB.EXE"] = exe12;
        t["CONFIG"] = Bytes("MUSIC_VOL=7\r\nSFX_VOL=7\r\nMOUSE_SEN=5\r\n");
        // The hard-disk groups have no directory and so differ from the CD files of the same name.
        // GROUP02 exists on the CD only.
        t["DATA/GROUP01"] = GroupData(group01);
        t["DATA/GROUP24"] = GroupData(store ? group24_new : group24_old);
        for (const auto& [path, bytes] : Cd(store, russian)) t["CD/" + path] = bytes;
        return t;
    }

    // Paths have no PATCH folder, so the caller decides where the files go, for example by giving
    // TreeToZip the prefix "PATCH/".
    Tree Patch() const {
        return {{"MB_V12.EXE", exe12}, {"COMPAN02.S02", s02_new}, {"COMPAN24.S10", s10_new}};
    }

    // Writes two script sections and then four releases. Numbers and digests come from the members
    // at the time of the call, so a changed member changes the text too.
    std::string Catalogue() const {
        // Lists folders as well as files. Executables are left out, because the releases keep them
        // in different places.
        std::string required =
            "required = CONFIG|DATA|CD/DATA|CD/MOVIES|CD/DATA/MASTER|CD/DATA/HMIDRV.386|"
            "CD/DATA/HMIMDRV.386|CD/DATA/VOICES|CD/MOVIES/HWLOGOH.MVE|DATA/GROUP01|DATA/GROUP24|"
            "CD/DATA/GROUP02|CD/DATA/GROUP24\n";
        // Only the GROUP24 entry depends on the argument. The voice file is listed by voices_size
        // without a digest, since the member may hold just 16 bytes.
        auto keys = [&](bool store) {
            return "key_files = CD/DATA/MASTER|" + Sized(master) + ";CD/DATA/HMIDRV.386|" +
                   Sized(hmidrv) + ";CD/DATA/HMIMDRV.386|" + Sized(hmimdrv) + ";CD/DATA/VOICES|" +
                   std::to_string(voices_size) + ";CD/MOVIES/HWLOGOH.MVE|" + Sized(logo) +
                   ";DATA/GROUP01|" + Sized(GroupData(group01)) + ";DATA/GROUP24|" +
                   Sized(GroupData(store ? group24_new : group24_old)) + "\n";
        };
        std::string scripts = "script_fixes = COMPAN02.S02|COMPAN24.S10\n";
        std::string text;
        text += "[script.compan02.s02]\nscript = COMPAN02.S02\ngroup = CD/DATA/GROUP02\nfrom = " +
                Sized(s02_old) + "\nto = " + Sized(s02_new) + "\nedits = 10:15;12:03\n\n";
        // An edit is a decimal offset and the hex bytes to put there: 20:c913 sets bytes 20 and
        // 21, and 300 is the old length, so that edit appends.
        text += "[script.compan24.s10]\nscript = COMPAN24.S10\ngroup = CD/DATA/GROUP24\nfrom = " +
                Sized(s10_old) + "\nto = " + Sized(s10_new) +
                "\nedits = 20:c913;300:d600f4ca12\n\n";
        // Found by the 1.05 executable on the CD but run with the patched one, so code_sha256 is
        // the digest of exe12 and not of exe105.
        text +=
            "[t-retail]\nname = Test CD\nsource = Test Publisher\nedition = Test CD\nversion = "
            "1.05\n"
            "prepared_version = 1.2\nlanguage = en-US\nexe = CD/DATA/MB.EXE\nexe_size = " +
            std::to_string(exe105.size()) + "\nexe_sha256 = " + Digest(exe105) +
            "\nalso_exe = PATCH/MB_V12.EXE|" + Sized(exe12) + "\ncode_sha256 = " + Digest(exe12) +
            "\nrun_as = PATCH/MB_V12.EXE\n" + scripts + required + keys(false) + "\n";
        // Lists the same executables as t-retail and relies on variant_marker to be told apart. It
        // also turns captions off.
        text +=
            "[t-russian]\nname = Test Russian\nsource = Test repack\nvariant_of = t-retail\n"
            "variant_marker = CD/MOVIES/FQUEEN6.MVE|" +
            Sized(marker) +
            "\nversion = 1.05\nprepared_version = 1.2\nexe = CD/DATA/MB.EXE\nexe_size = " +
            std::to_string(exe105.size()) + "\nexe_sha256 = " + Digest(exe105) +
            "\nalso_exe = PATCH/MB_V12.EXE|" + Sized(exe12) + "\ncode_sha256 = " + Digest(exe12) +
            "\nrun_as = PATCH/MB_V12.EXE\ncaptions = 0\n" + scripts + required + keys(false) + "\n";
        // Gives no run_as or code_sha256, so both follow from exe and exe_sha256. The copy on the
        // CD is listed as a second executable.
        text +=
            "[t-store]\nname = Test Store English\nsource = Test Store\nversion = 1.2\n"
            "language = en-US\nexe = MB.EXE\nexe_size = " +
            std::to_string(exe12.size()) + "\nexe_sha256 = " + Digest(exe12) +
            "\nalso_exe = CD/DATA/MB.EXE|" + Sized(exe12) + "\n" + scripts + required + keys(true) +
            "\n";
        // Has no key files or required paths: the executable alone identifies it, and the note is
        // what the player is told.
        text +=
            "[t-unsupported]\nname = Test Beta\nversion = 0.9\nsupported = no\n"
            "note = this beta build cannot be played\nexe = MB.EXE\nexe_size = " +
            std::to_string(exe_old.size()) + "\nexe_sha256 = " + Digest(exe_old) + "\n";
        return text;
    }

    // The size the catalogue states, which differs from voices.size() when that was cut to 16
    // bytes.
    uint64_t voices_size;
    std::vector<uint8_t> exe12, exe105, exe_old, s02_old, s02_new, s10_old, s10_new, master, hmidrv,
        hmimdrv, logo, marker, movie, voices;
    std::vector<GroupMember> group01, group02_old, group02_new, group24_old, group24_new;
};

inline void WriteTree(const fs::path& folder, const Tree& tree) {
    for (const auto& [path, bytes] : tree) WriteFile(folder / path, bytes);
}

// An ISO image of a tree (names upper-cased, ";1" added to files).
inline std::vector<uint8_t> TreeToIso(const Tree& tree, const std::string& label = "MIREBROOK") {
    // Each path is walked from the root one part at a time. DATA/MASTER finds or adds the folder
    // DATA and then adds the file MASTER;1 to it.
    IsoNode root;
    root.dir = true;
    for (const auto& [path, bytes] : tree) {
        IsoNode* at = &root;
        size_t start = 0;
        for (;;) {
            size_t slash = path.find('/', start);
            std::string part =
                path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            // The cast to unsigned char is needed because toupper is undefined for negative
            // values, which a plain char can have.
            for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (slash == std::string::npos) {
                at->children.push_back(IsoFile(part + ";1", bytes));
                break;
            }
            IsoNode* next = nullptr;
            for (IsoNode& c : at->children)
                if (c.dir && c.id == part) next = &c;
            if (!next) {
                at->children.push_back(IsoDir(part, {}));
                // This pointer goes stale when the same vector grows again. That is harmless here,
                // because the walk moves down at once and each path starts again at the root.
                next = &at->children.back();
            }
            at = next;
            start = slash + 1;
        }
    }
    return BuildIso(std::move(root), label);
}

// The prefix is put before the path as it is, so a folder name must bring its own slash.
inline std::vector<uint8_t> TreeToZip(const Tree& tree, const std::string& prefix = {}) {
    std::vector<ZipItem> items;
    for (const auto& [path, bytes] : tree) {
        ZipItem item;
        item.name = prefix + path;
        item.data = bytes;
        // Method 8 is DEFLATE in the ZIP format, so reading these archives also exercises
        // decompression.
        item.method = 8;
        items.push_back(std::move(item));
    }
    return BuildZip(items);
}

}  // namespace mbtest
