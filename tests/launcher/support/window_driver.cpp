/*
 * Plays a scripted user against the launcher and compares its frames with stored pictures. The
 * script methods only queue steps; Run installs an item observer and three hooks, and before each
 * frame's events the current step is called until it reports that it is done. Steps find items by
 * label among the rectangles of the last frame, and act through the mouse fields, which are copied
 * into ImGui's input before a new frame, or through queued SDL events. Problems found on the way
 * are collected in failures, so one of them does not end the script.
 */
#include "window_driver.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "launcher/qrv/ui.h"

namespace fs = std::filesystem;

namespace mbtest {

bool WritePng(const std::string& path, const Picture& p) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, so a failure in any later call lands
    // here and releases the structures and the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, p.width, p.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding at 4 bytes a pixel: in a picture 320 wide, row 2 starts at
    // byte 2560.
    for (int y = 0; y < p.height; ++y)
        png_write_row(png, const_cast<png_bytep>(&p.rgba[size_t(y) * p.width * 4]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

bool ReadPng(const std::string& path, Picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Asking for RGBA makes libpng convert other colour types, so the pixels have the same layout
    // as a captured frame.
    image.format = PNG_FORMAT_RGBA;
    // The picture is changed before decoding has succeeded, so its contents mean nothing after a
    // false return.
    p.width = int(image.width);
    p.height = int(image.height);
    p.rgba.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

Picture Shrink(const Picture& p, int factor) {
    Picture out;
    // The division rounds down and drops the rest: a width of 1282 with factor 4 gives 320, and
    // the last two columns are not used.
    out.width = p.width / factor;
    out.height = p.height / factor;
    out.rgba.resize(size_t(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 4; ++c) {
                // Each output value is the mean of a square block. With factor 4 a full white
                // block sums to 16 * 255 = 4080 and gives 255 again.
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy)
                    for (int dx = 0; dx < factor; ++dx)
                        sum +=
                            p.rgba[(size_t(y * factor + dy) * p.width + x * factor + dx) * 4 + c];
                out.rgba[(size_t(y) * out.width + x) * 4 + c] = uint8_t(sum / (factor * factor));
            }
    return out;
}

double DifferentPixels(const Picture& a, const Picture& b, int threshold) {
    // Pictures of different size count as wholly different; past this line one index fits both
    // buffers.
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return 1.0;
    size_t differ = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        // A pixel is judged by its worst colour channel and alpha is ignored. With a threshold of
        // 48, differences of 10, 50 and 0 count it once, while exactly 48 does not.
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
        if (worst > threshold) ++differ;
    }
    return double(differ) / double(a.rgba.size() / 4);
}

bool HaveDisplay() {
    // An empty DISPLAY counts as having none.
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

WindowDriver& WindowDriver::Click(const std::string& label, bool double_click) {
    // Aims at the middle of the item: corners (100, 40) and (200, 80) give (150, 60).
    return ClickAt(
        label,
        [](ImVec2 min, ImVec2 max) {
            return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
        },
        double_click);
}

WindowDriver& WindowDriver::Scroll(const std::string& label, float lines) {
    // A step is called once per frame and its captured values are const, so its progress is kept
    // behind a shared pointer.
    auto phase = std::make_shared<int>(0);
    steps_.push_back({[this, label, lines, phase](mb::LauncherApp&, int) {
        auto it = last_items_.find(label);
        if (it == last_items_.end()) return false;
        // The mouse moves one frame before the wheel turns, so the item is already under it when
        // the scroll arrives.
        if (*phase == 0) {
            mouse_ = ImVec2((it->second.first.x + it->second.second.x) * 0.5f,
                            (it->second.first.y + it->second.second.y) * 0.5f);
            ++*phase;
            return false;
        }
        wheel_ = lines;
        return true;
    }});
    return *this;
}

WindowDriver& WindowDriver::ScrollTo(const std::string& label, ImVec2 over, float top,
                                     float bottom) {
    // The limit of 200 counts only frames in which the item was drawn; while it is not, the step
    // just waits.
    auto left = std::make_shared<int>(200);
    steps_.push_back({[this, label, over, top, bottom, left](mb::LauncherApp&, int) {
        auto it = last_items_.find(label);
        if (it == last_items_.end()) return false;
        if ((*left)-- <= 0) {
            failures.push_back("cannot scroll " + label + " into view");
            return true;
        }
        // The middle of the item decides. With a bottom of 500 and an item at 620, the wheel turns
        // down a quarter line per frame until the middle is at 500 or above. The mouse rests at
        // the given point, so the area under that point is the one that scrolls.
        const float y = (it->second.first.y + it->second.second.y) * 0.5f;
        mouse_ = over;
        if (y > bottom) {
            wheel_ = -0.25f;
        } else if (y < top) {
            wheel_ = 0.25f;
        } else {
            return true;
        }
        return false;
    }});
    return *this;
}

WindowDriver& WindowDriver::ClickAt(const std::string& label,
                                    std::function<ImVec2(ImVec2, ImVec2)> where,
                                    bool double_click) {
    auto phase = std::make_shared<int>(0);
    steps_.push_back({[this, label, phase, double_click, where](mb::LauncherApp&, int) {
        // An item is clicked once it stood still for a frame (a window that just appeared may
        // still move).
        auto it = last_items_.find(label);
        auto before = previous_items_.find(label);
        const bool steady = it != last_items_.end() && before != previous_items_.end() &&
                            it->second.first.x == before->second.first.x &&
                            it->second.first.y == before->second.first.y &&
                            it->second.second.x == before->second.second.x &&
                            it->second.second.y == before->second.second.y;
        // Only phase 0 needs the item. The press may make it disappear, so later phases do not
        // touch its iterator and the mouse stays where it was put.
        if (*phase == 0 && !steady) return false;
        if (*phase == 0) mouse_ = where(it->second.first, it->second.second);
        const int presses = double_click ? 2 : 1;
        // Phases: move, then a press and a release per click.
        // The release is seen by the frame after the one that sets it; the step ends then.
        if (*phase > 2 * presses) return true;
        // Odd phases press and even ones release. A single click moves in phase 0, presses in 1,
        // releases in 2 and ends in 3; a double click presses in 1 and 3 and ends in 5.
        mouse_down_ = *phase > 0 && (*phase % 2) == 1;
        ++*phase;
        return false;
    }});
    return *this;
}

WindowDriver& WindowDriver::Key(SDL_Scancode key, bool ctrl) {
    auto phase = std::make_shared<int>(0);
    steps_.push_back({[this, key, ctrl, phase](mb::LauncherApp&, int) {
        auto event = [](Uint32 type, SDL_Scancode sc) {
            SDL_Event e{};
            e.type = type;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = sc;
            e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
            return e;
        };
        // The key goes down in one frame and up in the next, so the launcher sees it held for a
        // frame. Ctrl encloses it: down before the key, up after it.
        if (*phase == 0) {
            if (ctrl) pending_.push_back(event(SDL_KEYDOWN, SDL_SCANCODE_LCTRL));
            pending_.push_back(event(SDL_KEYDOWN, key));
        } else if (*phase == 1) {
            pending_.push_back(event(SDL_KEYUP, key));
            if (ctrl) pending_.push_back(event(SDL_KEYUP, SDL_SCANCODE_LCTRL));
        } else {
            return true;
        }
        ++*phase;
        return false;
    }});
    return *this;
}

WindowDriver& WindowDriver::ControllerButton(SDL_GameControllerButton button) {
    auto phase = std::make_shared<int>(0);
    steps_.push_back({[this, button, phase](mb::LauncherApp&, int) {
        // The first two calls send the press and the release in separate frames, and the third
        // ends the step.
        if (*phase == 2) return true;
        SDL_Event e{};
        e.type = *phase == 0 ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = uint8_t(button);
        pending_.push_back(e);
        ++*phase;
        return false;
    }});
    return *this;
}

WindowDriver& WindowDriver::Wait(int frames) {
    auto left = std::make_shared<int>(frames);
    // Wait(3) holds the script for three frames and lets it go on in the fourth call; Wait(0)
    // passes at once.
    steps_.push_back({[left](mb::LauncherApp&, int) { return (*left)-- <= 0; }});
    return *this;
}

WindowDriver& WindowDriver::WaitUntil(Check check, const std::string& what, int limit) {
    auto left = std::make_shared<int>(limit);
    steps_.push_back({[this, check, what, left](mb::LauncherApp& app, int) {
        // The condition is tried before the limit, so it may still come true on the last frame.
        // After a timeout the failure is noted and the script moves on.
        if (check(app)) return true;
        if ((*left)-- <= 0) {
            failures.push_back("timed out waiting for " + what);
            return true;
        }
        return false;
    }});
    return *this;
}

WindowDriver& WindowDriver::Do(std::function<void(mb::LauncherApp&)> action) {
    // The action runs once, before the frame's events are handled, and the next step starts in the
    // same frame.
    steps_.push_back({[action](mb::LauncherApp& app, int) {
        action(app);
        return true;
    }});
    return *this;
}

WindowDriver& WindowDriver::Shot(const std::string& name) {
    auto asked = std::make_shared<bool>(false);
    steps_.push_back({[this, name, asked](mb::LauncherApp&, int) {
        // The first call only asks for the picture. The after_render hook takes it and clears the
        // flag, so the step ends in the following frame, when the comparison is over.
        if (*asked) return !want_shot_;
        want_shot_ = true;
        shot_name_ = name;
        *asked = true;
        return false;
    }});
    return *this;
}

WindowDriver& WindowDriver::Close() {
    // Sends the event of a click on the window's close button; the window id has to be that of the
    // launcher's own window.
    steps_.push_back({[this](mb::LauncherApp& app, int) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        e.window.windowID = SDL_GetWindowID(app.window);
        pending_.push_back(e);
        return true;
    }});
    return *this;
}

void WindowDriver::Advance(mb::LauncherApp& app, int frame) {
    // Steps that finish at once run together in one frame; the first that needs more time stops
    // the loop and is called again next frame.
    while (current_ < steps_.size()) {
        if (!steps_[current_].run(app, frame)) return;
        ++current_;
    }
}

mb::LauncherResult WindowDriver::Run(mb::LauncherServices services, int max_frames) {
    // Collects the rectangles while a frame is drawn. If a label is drawn twice, the later one is
    // kept.
    qrv::SetItemObserver([this](const std::string& label, ImVec2 min, ImVec2 max) {
        items_[label] = {min, max};
    });
    mb::LauncherHooks hooks;
    hooks.vsync = false;
    hooks.before_events = [this, max_frames](mb::LauncherApp& app, int frame) {
        // What was drawn in frame N is in last_items_ during N + 1 and in previous_items_ during N
        // + 2; ClickAt compares the two to see whether an item moved. This shift must come before
        // Advance, whose steps read both.
        previous_items_ = std::move(last_items_);
        last_items_ = std::move(items_);
        items_.clear();
        Advance(app, frame);
        // SDL copies an event when it is pushed, so the list can be cleared right after.
        for (SDL_Event& e : pending_) SDL_PushEvent(&e);
        pending_.clear();
        // Once the script is done the launcher gets a second to close by itself (a started
        // game closes it after its short delay); then the window is closed.
        if (current_ >= steps_.size() && !want_shot_ && finished_at_ < 0) finished_at_ = frame;
        // A script that ends in frame 100 gets its quit event from frame 161 on, unless the
        // launcher has closed by then. The frame limit does the same for a script that is stuck.
        if (frame >= max_frames || (finished_at_ >= 0 && frame > finished_at_ + 60)) {
            if (frame >= max_frames) {
                // The labels on screen go into the message, which helps to see why a step did not
                // find its item.
                std::string seen;
                for (const auto& [label, rect] : last_items_) seen += " [" + label + "]";
                failures.push_back("the script stopped at step " + std::to_string(current_) +
                                   "; drawn:" + seen);
            }
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    };
    hooks.before_new_frame = [this](ImGuiIO& io, int) {
        // A fixed step of time makes ImGui's timing depend on the number of frames and not on the
        // speed of the machine.
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse_;
        io.MouseDown[0] = mouse_down_;
        io.MouseWheel = wheel_;
        // The wheel is a movement and counts for one frame, while the mouse position and button
        // stay until a step changes them.
        wheel_ = 0;
    };
    hooks.after_render = [this](SDL_Renderer* renderer, mb::LauncherApp&, int) {
        if (!want_shot_) return;
        want_shot_ = false;
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        Picture full;
        full.width = w;
        full.height = h;
        full.rgba.resize(size_t(w) * h * 4);
        // On a little-endian machine this format puts the bytes in the order red, green, blue,
        // alpha, as the PNG functions expect. The row length matches the packed buffer.
        if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, full.rgba.data(),
                                 w * 4) != 0) {
            failures.push_back("cannot read the frame for " + shot_name_);
            return;
        }
        // The comparison uses a quarter of the size in each direction, 320 x 180 for a frame of
        // 1280 x 720, so small differences at edges are averaged over 16 pixels.
        const Picture small = Shrink(full, 4);
        fs::create_directories("launcher_shots");
        // Both sizes are written before the comparison, so a shot that fails it can be looked at.
        WritePng("launcher_shots/" + shot_name_ + ".png", small);
        WritePng("launcher_shots/" + shot_name_ + "_full.png", full);
        const std::string expected =
            std::string(MB_LAUNCHER_EXPECTED_DIR) + "/" + shot_name_ + ".png";
        // Setting this variable, even to an empty value, stores the picture as the new expected
        // one and skips the comparison.
        if (std::getenv("MB_UPDATE_EXPECTED")) {
            WritePng(expected, small);
            return;
        }
        Picture want;
        if (!ReadPng(expected, want)) {
            failures.push_back("no expected picture " + expected);
            return;
        }
        // At 320 x 180 there are 57600 pixels, so up to 1152 of them may differ by more than 48
        // before the shot fails.
        const double differ = DifferentPixels(small, want, 48);
        if (differ > 0.02)
            failures.push_back(shot_name_ + ": " + std::to_string(differ * 100) +
                               "% of the pixels differ from the expected picture");
    };
    // Asks Mesa for software rendering, so the pictures depend less on the graphics card. It has
    // to be set before the launcher creates its renderer.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    mb::LauncherResult result = mb::RunLauncher(std::move(services), &hooks);
    // The observer holds a pointer to this driver, so it is removed before the driver can go away.
    qrv::SetItemObserver(nullptr);
    // The last step may be the one that closes the launcher.
    if (current_ + 1 < steps_.size())
        failures.push_back("the launcher closed before the script ended");
    return result;
}

}  // namespace mbtest
