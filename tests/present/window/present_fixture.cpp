/*
 * Connects the presenter's callbacks to one shared FakeHost and runs the loop until enough frames
 * were presented. The callbacks have no context argument of the host's own, so they reach it
 * through g_host, which must be set before present_run. The host is not cleared here: each test
 * assigns a fresh FakeHost first and reads its counters and last shot afterwards.
 */
#include "present_fixture.h"

#include <cstring>

namespace present_test {

namespace {
FakeHost* g_host;

int frame_cb(present_frame* out) {
    FakeHost& h = *g_host;
    // next_frame receives the number of earlier calls, so the first call is 0.
    present_frame f = h.next_frame ? h.next_frame(h.frame_calls) : h.frame;
    h.frame_calls += 1;
    if (!f.pixels) return 0;  // no new picture: the previous one is shown again
    *out = f;
    return 1;
}
void tick_cb(double s) {
    // Counted before on_tick runs, so the first tick is reported as 1.
    g_host->ticks += 1;
    g_host->tick_seconds.push_back(s);
    if (g_host->on_tick) g_host->on_tick(g_host->ticks);
}
void presented_cb() {
    g_host->presented += 1;
    if (g_host->presented >= g_host->frames_to_show) present_close();
}
void changed_cb() {
    g_host->changed += 1;
}
void overlay_cb(void*, void*, unsigned, int, int) {
    g_host->overlay_calls += 1;
}
void probe(const uint32_t* px, int w, int h) {
    g_host->last.pixels.assign(px, px + size_t(w) * h);
    g_host->last.w = w;
    g_host->last.h = h;
    g_host->shots += 1;
}
}  // namespace

FakeHost& host() {
    static FakeHost h;
    return h;
}

void run_presenter(const PresentSettings& settings) {
    // The reset comes first, as it would otherwise undo the host and settings installed below.
    present_detail::reset_for_tests();
    g_host = &host();
    g_host->tick_seconds.reserve(4096);  // the fixture itself allocates nothing per frame
    present_title = PresenterHost{};
    present_title.title = "Mirebrook Ravudiduze";
    present_title.GameFrame = frame_cb;
    present_title.GameTick = tick_cb;
    present_title.GamePresented = presented_cb;
    present_title.GameChanged = changed_cb;
    present_title.GameOverlay = overlay_cb;
    g_present = settings;
    present_set_probe(probe);
    present_run();
    present_set_probe(nullptr);
}

IndexedPicture::IndexedPicture(int w_, int h_) : index(size_t(w_) * h_), w(w_), h(h_) {
    for (int i = 0; i < 256; ++i) {
        // 37 and 91 are odd, so red and green each take 256 different values. Entry 1 is
        // 0xFF305EFE.
        uint32_t r = uint32_t(i * 37 + 11) & 0xFF, g = uint32_t(i * 91 + 3) & 0xFF,
                 b = uint32_t(255 - i);
        palette[i] = 0xFF000000u | r << 16 | g << 8 | b;  // top byte must be ignored
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            index[size_t(y) * w + x] = uint8_t((x * 7 + y * 13 + x * y) & 0xFF);
}

}  // namespace present_test
