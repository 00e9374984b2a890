/*
 * Lists folders and draws the modal browser in which the user picks a folder or a game file. Open
 * chooses a starting folder and fills the places. Go then sets the current folder and reads its
 * listing once, so drawing does not touch the disk until the user moves. Draw must run every frame
 * while the browser is open. It gathers clicks during the frame, acts on them at the end, and
 * returns a path only in the frame where a choice is made.
 */
#include "launcher/mb/folder_browser.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdlib>
#include <system_error>

#include "host/platform/paths.h"
#include "launcher/mb/dialog_style.h"
#include "launcher/qrv/keys.h"
#include "launcher/qrv/ui.h"
#include "text/interface_lookup.h"

namespace fs = std::filesystem;

namespace mb {

namespace {

constexpr const char* kGameExtensions[] = {".iso", ".bin", ".cue", ".zip", ".exe"};

// Works byte by byte. The cast matters because tolower is undefined for the negative values that a
// signed char gives for bytes above 127.
std::string Lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(uint8_t(c)));
    return out;
}

// The error code form turns a missing or unreachable path into false instead of an exception.
// Links to folders count as folders here.
bool IsFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec) && !ec;
}

// Paths are compared as written, and the first label added for a path wins, so the order of calls
// decides which name the user sees.
void AddIfFolder(std::vector<Place>& places, const std::string& label, const fs::path& path) {
    if (path.empty() || !IsFolder(path)) return;
    for (const Place& place : places)
        if (place.path == path) return;
    places.push_back({label, path});
}

// Directory iteration has no fixed order, so the folders are collected and sorted before they are
// added. A root that cannot be opened adds nothing.
void AddChildren(std::vector<Place>& places, const fs::path& root) {
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) return;
    std::vector<fs::path> kept;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = PathToUtf8(it->path().filename());
        if (name.empty() || name[0] == '.') continue;
        if (IsFolder(it->path())) kept.push_back(it->path());
    }
    std::sort(kept.begin(), kept.end());
    for (const fs::path& p : kept) AddIfFolder(places, PathToUtf8(p.filename()), p);
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

bool EntryBefore(const FolderEntry& a, const FolderEntry& b) {
    if (a.is_folder != b.is_folder) return a.is_folder;
    const std::string la = Lower(a.name), lb = Lower(b.name);
    if (la != lb) return la < lb;
    // Names that differ only in case, such as "Games" and "games", still get a fixed order here
    // instead of counting as equal to the sort.
    return a.name < b.name;
}

FolderListing ListFolders(const fs::path& folder, bool show_hidden, bool include_files) {
    FolderListing listing;
    listing.folder = folder;
    // Such a folder is returned with readable still false, so the dialog treats it like one that
    // could not be opened.
    if (folder.empty() || HasLinkComponent(folder)) return listing;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return listing;
    // Set as soon as the folder opens, which tells an empty folder from a failed one. An error
    // later in the loop keeps the entries found so far.
    listing.readable = true;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = PathToUtf8(it->path().filename());
        if (name.empty() || (name[0] == '.' && !show_hidden)) continue;
        std::error_code type_error;
        // symlink_status does not follow links, so a link is neither a folder nor a regular file
        // below and stays out of the listing.
        const fs::file_status status = it->symlink_status(type_error);
        if (type_error) continue;
        if (fs::is_directory(status)) {
            listing.entries.push_back({name, true});
        } else if (fs::is_regular_file(status) && include_files) {
            // Only the part from the last dot counts: "disc.1.ISO" gives ".iso" and is kept, while
            // a name without a dot is dropped.
            const size_t dot = name.rfind('.');
            if (dot == std::string::npos) continue;
            const std::string ext = Lower(name.substr(dot));
            for (const char* known : kGameExtensions)
                if (ext == known) listing.entries.push_back({name, false});
        }
    }
    std::sort(listing.entries.begin(), listing.entries.end(), EntryBefore);
    return listing;
}

// The order here is the order on screen and also settles duplicates: if the program folder is the
// home folder, only "Program folder" remains. Places that do not exist are left out.
std::vector<Place> StandardPlaces(const fs::path& program_folder) {
    std::vector<Place> places;
    AddIfFolder(places, "Program folder", program_folder);
    std::string home = Env("HOME");
    if (home.empty()) home = Env("USERPROFILE");
    if (!home.empty()) {
        const fs::path h = PathFromUtf8(home);
        AddIfFolder(places, "Home", h);
        AddIfFolder(places, "Downloads", h / "Downloads");
        AddIfFolder(places, "Desktop", h / "Desktop");
        AddIfFolder(places, "Documents", h / "Documents");
    }
    AddChildren(places, "/run/media");
    const std::string user = Env("USER");
    // With an empty user name the joined paths would only name the parent folders again.
    if (!user.empty()) {
        AddChildren(places, fs::path("/run/media") / user);
        AddChildren(places, fs::path("/media") / user);
    }
    AddChildren(places, "/media");
    AddChildren(places, "/mnt");
    AddIfFolder(places, "Computer", "/");
    return places;
}

// A folder left from an earlier use is kept if it still exists. Otherwise the browser begins at
// the first place, which is start when that is a folder, and failing that at the working
// directory.
void FolderBrowser::Open(const fs::path& start, std::string new_title, bool files) {
    title = std::move(new_title);
    allow_files = files;
    places = StandardPlaces(start);
    open = true;
    // Makes the next Draw ask ImGui to open the popup again.
    popup_requested = false;
    if (current.empty() || !IsFolder(current)) {
        if (!places.empty()) {
            current = places.front().path;
        } else {
            std::error_code ec;
            current = fs::current_path(ec);
            if (ec) current.clear();
        }
    }
    // Runs even when the folder is unchanged, because its contents or allow_files may differ from
    // last time.
    Go(current);
}

// Normalising removes "." and ".." parts by text alone, so the parent step and the comparison with
// places work on a plain path. Hidden entries are not listed.
void FolderBrowser::Go(const fs::path& folder) {
    current = folder.lexically_normal();
    listing = ListFolders(current, false, allow_files);
    focus_first = true;
}

std::optional<fs::path> FolderBrowser::Draw(ImFont* font, float, const qrv::Theme& theme) {
    if (!open) return std::nullopt;
    // ImGui takes the identity from the part after "###", so the popup stays the same one when the
    // translated title changes.
    const std::string name = std::string(Tr(title.c_str())) + "###folder_browser";
    // OpenPopup is called once per opening and from here, because ImGui ties a popup to the window
    // and ID stack where it is requested.
    if (!popup_requested) {
        ImGui::OpenPopup(name.c_str());
        popup_requested = true;
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(vp->Size.x * 0.88f, vp->Size.y * 0.86f), ImGuiCond_Always);
    if (font) ImGui::PushFont(font);
    // The font and colours go on before the window begins, so both ways out below must take them
    // off again.
    PushDialogColours(theme);
    bool visible = true;
    if (!ImGui::BeginPopupModal(name.c_str(), &visible,
                                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                    ImGuiWindowFlags_NoCollapse |
                                    ImGuiWindowFlags_NoSavedSettings)) {
        // ImGui does not allow EndPopup after a false result, so this path only restores the style
        // and marks the browser closed.
        open = false;
        PopDialogColours();
        if (font) ImGui::PopFont();
        return std::nullopt;
    }
    const fs::path parent = current.parent_path();
    // The parent of a root such as "/" is the root itself, which the second test catches.
    const bool has_parent = !parent.empty() && parent != current;
    // Clicks are stored and applied after drawing, because Go replaces the listing that the loop
    // below is still walking.
    std::optional<fs::path> target, choice;
    bool keep_open = true;

    ImGui::BeginDisabled(!has_parent);
    if (ImGui::Button(Tr("Up"))) target = parent;
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::TextDisabled("%s", PathToUtf8(current).c_str());

    const char* hint =
        allow_files
            ? Tr("Choose the file. Controller: D-pad to move, A to choose, B to cancel.")
            : Tr("Open the folder, then choose it. Controller: D-pad to move, A to open, B to "
                 "cancel.");
    const ImGuiStyle& style = ImGui::GetStyle();
    const float hint_h =
        ImGui::CalcTextSize(hint, nullptr, false, ImGui::GetContentRegionAvail().x).y;
    // Leaves room below the two columns for the button row and the wrapped hint. With 600 units
    // free, a hint of 40, a row of 30 and spacing of 8, the columns get 522.
    const float columns_h = ImGui::GetContentRegionAvail().y -
                            (hint_h + ImGui::GetFrameHeightWithSpacing() + style.ItemSpacing.y);

    ImGui::BeginChild("places", ImVec2(ImGui::GetContentRegionAvail().x * 0.24f, columns_h), true);
    for (size_t i = 0; i < places.size(); ++i) {
        // Labels can repeat, for example two drives of one name under different roots, so the
        // index keeps their ImGui ids apart.
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(Tr(places[i].label.c_str()), places[i].path == current))
            target = places[i].path;
        qrv::NoteItem(("place/" + places[i].label).c_str());
        ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("folders", ImVec2(0, columns_h), true);
    if (!listing.readable)
        ImGui::TextDisabled("%s", Tr("This folder cannot be read."));
    else if (listing.entries.empty())
        ImGui::TextDisabled(
            "%s", allow_files ? Tr("No matching files or folders here.") : Tr("No folders here."));
    if (has_parent && ImGui::Selectable(Tr("../  (parent folder)"))) target = parent;
    for (size_t j = 0; j < listing.entries.size(); ++j) {
        const FolderEntry& entry = listing.entries[j];
        ImGui::PushID(static_cast<int>(j));
        // Each Go puts the focus on the first entry once, so a keyboard or gamepad can continue in
        // the new folder straight away.
        if (focus_first) {
            ImGui::SetKeyboardFocusHere();
            focus_first = false;
        }
        const std::string label = entry.name + (entry.is_folder ? "/" : "");
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        const float avail = ImGui::GetContentRegionAvail().x;
        // The row has only an id, and its name is drawn over it below. ImGui would otherwise cut a
        // file name at "##".
        const bool clicked =
            ImGui::Selectable("##path", false, ImGuiSelectableFlags_DontClosePopups,
                              ImVec2(0, ImGui::GetTextLineHeight()));
        qrv::NoteItem(("entry/" + label).c_str());
        if (clicked) {
            if (entry.is_folder)
                target = current / PathFromUtf8(entry.name);
            else
                choice = current / PathFromUtf8(entry.name);
        }
        if (ImGui::IsItemVisible()) {
            ImGui::GetWindowDrawList()->AddText(pos, ImGui::GetColorU32(ImGuiCol_Text),
                                                label.c_str());
            // The full name appears in a tooltip only when it is wider than the row, for the mouse
            // and for keyboard or gamepad focus alike.
            if ((ImGui::IsItemHovered() || ImGui::IsItemFocused()) &&
                ImGui::CalcTextSize(label.c_str()).x > avail) {
                ImGui::BeginTooltip();
                ImGui::PushTextWrapPos(avail);
                ImGui::TextUnformatted(label.c_str());
                ImGui::PopTextWrapPos();
                ImGui::EndTooltip();
            }
        }
        ImGui::PopID();
    }
    ImGui::EndChild();

    // Clicking a folder only enters it, so folder mode needs this button to choose one. In file
    // mode, clicking a file is the choice.
    if (!allow_files) {
        ImGui::BeginDisabled(!listing.readable);
        if (ImGui::Button(Tr("Choose this folder"))) choice = current;
        qrv::NoteItem("Choose this folder");
        ImGui::EndDisabled();
        ImGui::SameLine();
    }
    if (ImGui::Button(Tr("Cancel"))) keep_open = false;
    qrv::NoteItem("browser/Cancel");
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
        (qrv::KeyPressed(qrv::Key::Escape) || qrv::KeyPressed(qrv::Key::GamepadFaceRight)))
        keep_open = false;
    ImGui::PushStyleColor(ImGuiCol_Text, theme.text_muted);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(hint);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();

    if (!visible) keep_open = false;
    // Cancelling wins if a choice was made in the same frame.
    if (!keep_open) choice.reset();
    if (target) Go(*target);
    if (choice || !keep_open) {
        ImGui::CloseCurrentPopup();
        open = false;
    }
    ImGui::EndPopup();
    PopDialogColours();
    if (font) ImGui::PopFont();
    return choice;
}

}  // namespace mb
