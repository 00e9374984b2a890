/*
 * Builds the Save Editor page and hands the shell a set of callbacks that drive it. Each function
 * left empty in the setup is replaced by a default, and the finished set moves into the page. The
 * slot's callbacks own the shared state that holds the page, while callbacks kept inside the page
 * only watch it. The page reaches the shell's widget kit through that state, and only during a
 * draw. The game lock is a separate service that the page receives as a function.
 */
#include "saves/editor_slot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "host/platform/layout.h"
#include "host/platform/locks.h"
#include "host/platform/logger.h"
#include "install/versions/catalogue.h"
#include "launcher/qrv/ui.h"
#include "saves/slot_files.h"
#include "text/interface_lookup.h"

namespace mb {

std::vector<SaveEditorRelease> CatalogueReleases() {
    std::vector<SaveEditorRelease> out;
    for (const GameVersion& v : KnownVersions())
        out.push_back({v.id, v.name, v.supported,
                       v.code_sha256.empty() ? v.exe_sha256 : v.code_sha256});
    return out;
}

// Null also covers a lock file that cannot be opened, so a caller can't tell that from a lock held
// elsewhere.
std::shared_ptr<void> HoldGameLockWhileWriting() {
    // A game session of this process holds its lock on its own descriptor; closing another
    // descriptor of the same file would drop that lock, so nothing is opened then.
    if (GameRunning()) return nullptr;
    const int fd = ::open(GameLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    struct flock fl;
    // A zero start and length, counted from SEEK_SET, lock the whole file however long it grows.
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // F_SETLK returns at once when another process holds the lock, so the caller does not hang
    // until a game ends.
    if (::fcntl(fd, F_SETLK, &fl) != 0) {
        ::close(fd);
        return nullptr;
    }
    // The descriptor travels in a heap int so that the last copy of the holder closes it, and
    // closing it releases the lock.
    return std::shared_ptr<void>(new int(fd), [](void* p) {
        int* held = static_cast<int*>(p);
        ::close(*held);
        delete held;
    });
}

namespace {

// What the slot's callbacks share: the page, the shell's widget kit while a frame draws the
// page, and the folder chooser once the launcher window is up.
struct SlotState {
    std::unique_ptr<SaveEditorPage> page;
    // Null between frames. Callbacks that run then must cope without it.
    qrv::Ui* ui = nullptr;
    std::function<void(const char*)> browse;
};

}  // namespace

SaveEditorSlot MakeSaveEditorSlot(SaveEditorSetup setup) {
    auto state = std::make_shared<SlotState>();
    SaveEditorPage::Places p;
    p.saves_dir = setup.saves_dir ? setup.saves_dir
                                  : [](const std::string& id) { return SavesDirFor(id); };
    p.install_dir = setup.install_dir ? setup.install_dir
                                      : [](const std::string& id) { return InstallDirFor(id); };
    p.backup_root =
        !setup.backup_root.empty() ? setup.backup_root : UserDataDir() / "backups" / "saves";
    p.game_running = setup.game_running ? setup.game_running : [] { return GameRunning(); };
    p.translate = setup.translate ? setup.translate
                                  : [](const std::string& text) { return Tr(text); };
    p.log = setup.log ? setup.log : [](const std::string& line) { Log().Write("info", line); };
    p.known_releases = setup.known_releases ? setup.known_releases : CatalogueReleases;
    p.has_room = [](const std::filesystem::path& path, std::uint64_t bytes) {
        return save::HasRoomFor(path, bytes);
    };
    p.hold_game_lock = HoldGameLockWhileWriting;
    // The page lives in the state and keeps these callbacks, so an owning pointer here would form
    // a cycle and neither would be freed.
    std::weak_ptr<SlotState> weak = state;
    auto status = setup.status;
    // Without a status function in the setup, text sent outside a draw is dropped.
    p.status = [weak, status](const std::string& text, double seconds) {
        if (status) {
            status(text, seconds);
            return;
        }
        auto s = weak.lock();
        if (s && s->ui) s->ui->SetStatus(text, seconds);
    };
    auto current = setup.current_edition;
    // Outside a draw the default has no settings to read and gives an empty string.
    p.current_edition = [weak, current]() -> std::string {
        if (current) return current();
        auto s = weak.lock();
        return s && s->ui ? s->ui->settings().Get("game.version", "") : std::string();
    };
    // Does nothing until the slot's attached callback has stored a chooser.
    p.browse = [weak](const std::string& title) {
        auto s = weak.lock();
        if (s && s->browse) s->browse(title.c_str());
    };
    state->page = std::make_unique<SaveEditorPage>(std::move(p));

    SaveEditorSlot slot;
    slot.draw = [state](qrv::Ui& ui) {
        state->ui = &ui;
        state->page->Draw(ui);
        // Cleared because the kit belongs to the caller and is only known to be valid for this
        // call.
        state->ui = nullptr;
    };
    slot.attention = [state] { return !state->page->DirtyReason().empty(); };
    slot.dirty_reason = [state] { return state->page->DirtyReason(); };
    slot.import_from = [state](const std::filesystem::path& folder) {
        state->page->ImportFrom(folder);
    };
    slot.attached = [state](std::function<void(const char*)> browse) {
        state->browse = std::move(browse);
    };
    return slot;
}

}  // namespace mb
