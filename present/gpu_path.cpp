// The GPU presentation path on OpenGL 3.3 core: lazy device (context) creation with the
// presentation program, the picture upload, the presentation pass into the window, the
// overlay's turn and the release of everything. Any failure is reported once and sends
// the loop to SDL's 2D renderer for the rest of the run.
#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "present/gl_util.h"
#include "present/gpu_select.h"
#include "present/picture.h"
#include "present/presenter.h"
#include "present/presenter_state.h"
#include "present/scene_renderer.h"
#include "present/video_passes.h"

namespace present_detail {
namespace {

enum PresentMode { kModeVsync = 0, kModeImmediate = 1, kModeMailbox = 2 };

// Everything tied to one context, so that assigning an empty value forgets it all at once. The
// latches record that an optional renderer failed; the plain picture is then used until the state
// is reset.
struct present_gpu_state {
    int failed;
    SDL_GLContext device;
    int claimed;
    int present_mode;
    GLenum format;
    GLuint program;
    GLuint vao;
    GLuint ubo;
    GLuint linear, point;
    GLuint picture;
    int picture_w, picture_h;
    GLuint upload;
    // Capacity of the upload buffer in bytes; 0 forces a new allocation.
    int64_t upload_size;
    present_video_t* movie;
    int movie_latch;
    present_scene* scene;
    int scene_latch;
    int scene_logged;
};

present_gpu_state d;
int scene_w, scene_h;
std::vector<uint32_t> s_read;

// Only reports and sets the flag; the GL objects stay until release_all.
void fail(const char* what, const char* why) {
    std::fprintf(stderr, "[present] SDL GPU unavailable (%s: %s): using SDL's renderer\n", what,
                 why);
    d.failed = 1;
}

// Makes the context, the presentation program and the two samplers. On each false return fail has
// been called and why holds the reason.
bool create_device(char* why, int why_size) {
    d.device = SDL_GL_CreateContext(s_wnd);
    if (!d.device) {
        std::snprintf(why, size_t(why_size), "%s", SDL_GetError());
        fail("device", why);
        return false;
    }
    // The context has to be current before its version can be asked, hence the order of the two
    // tests.
    if (SDL_GL_MakeCurrent(s_wnd, d.device) != 0 || epoxy_gl_version() < 33) {
        std::snprintf(why, size_t(why_size), "%s",
                      epoxy_gl_version() < 33 ? "OpenGL 3.3 not offered" : SDL_GetError());
        fail("window", why);
        return false;
    }
    d.claimed = 1;
    d.format = GL_RGBA8;
    // An empty text later tells a GL object failure from a shader error, whose log is worth
    // keeping.
    why[0] = 0;
    d.program = gl_program(k_fullscreen_vert, k_present_frag, why, why_size);
    if (d.program) {
        const char* const samplers[] = {"picture_linear", "picture_point", nullptr};
        gl_bind_slots(d.program, "Present", samplers);
        glGenVertexArrays(1, &d.vao);
        glGenBuffers(1, &d.ubo);
        glBindBuffer(GL_UNIFORM_BUFFER, d.ubo);
        // Allocates the storage once; draw_picture then only replaces the contents.
        glBufferData(GL_UNIFORM_BUFFER, sizeof(present_uniforms), nullptr, GL_STREAM_DRAW);
    }
    GLuint samplers[2] = {0, 0};
    // One linear and one nearest sampler let the shader read the same texture both ways without
    // changing the texture's own parameters.
    glGenSamplers(2, samplers);
    d.linear = samplers[0];
    d.point = samplers[1];
    for (int i = 0; i < 2; ++i) {
        if (!samplers[i]) continue;
        GLint f = i == 0 ? GL_LINEAR : GL_NEAREST;
        glSamplerParameteri(samplers[i], GL_TEXTURE_MIN_FILTER, f);
        glSamplerParameteri(samplers[i], GL_TEXTURE_MAG_FILTER, f);
        glSamplerParameteri(samplers[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(samplers[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(samplers[i], GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        glSamplerParameterf(samplers[i], GL_TEXTURE_MAX_LOD, 1000.0f);
    }
    if (!d.program || !d.vao || !d.ubo || !d.linear || !d.point) {
        if (!why[0]) std::snprintf(why, size_t(why_size), "GL error 0x%x", glGetError());
        fail("shader", why);
        return false;
    }
    const char* label = mb_gpu_selected_label();
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::fprintf(stderr, "[present] SDL GPU (%s): %s\n", "opengl", name && *name ? name : label);
    // Matches no mode, so the first apply_present_mode call always sets the swap interval.
    d.present_mode = -1;
    return true;
}

// OpenGL has no mailbox presentation; swap interval 0 is immediate, 1 waits for vsync.
// A driver that refuses interval 0 offers no immediate presentation: vsync is used then,
// without a message, as for a driver that offers neither.
int s_immediate_refused;

// Cheap to call for each frame, as it returns when the mode is already set. If interval 0 is
// refused, the flag makes the recursive call ask for vsync, so it goes no deeper than once. A
// refused vsync leaves present_mode alone, so it is tried again next frame but logged once.
void apply_present_mode() {
    int wanted = g_present.vsync || s_immediate_refused ? kModeVsync : kModeImmediate;
    if (wanted == d.present_mode) return;
    if (SDL_GL_SetSwapInterval(wanted == kModeVsync ? 1 : 0) == 0) {
        d.present_mode = wanted;
    } else if (wanted == kModeImmediate) {
        s_immediate_refused = 1;
        apply_present_mode();
    } else {
        log_once("present mode", "[present] present mode %d refused: %s\n", wanted, SDL_GetError());
    }
}

// Sends the rows through a pixel unpack buffer into a texture that is remade only when the frame
// size changes. Rows must be tightly packed, width * 4 bytes each, since they are copied in one
// block. False means a null input or a failed GL step.
bool upload_picture(const uint32_t* rows) {
    int w = s_frame.width, h = s_frame.height;
    if (!rows) return false;
    if (!d.picture || d.picture_w != w || d.picture_h != h) {
        if (d.picture) glDeleteTextures(1, &d.picture);
        d.picture = 0;
        glGenTextures(1, &d.picture);
        if (!d.picture) return false;
        glBindTexture(GL_TEXTURE_2D, d.picture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // With no unpack buffer bound, the null pointer only reserves storage.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        if (glGetError() != GL_NO_ERROR) {
            glDeleteTextures(1, &d.picture);
            d.picture = 0;
            return false;
        }
        d.picture_w = w;
        d.picture_h = h;
    }
    int64_t bytes = int64_t(w) * h * 4;
    if (!d.upload) glGenBuffers(1, &d.upload);
    if (!d.upload) return false;
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, d.upload);
    // The buffer only grows: after a 640 x 480 picture of 1228800 bytes, a 320 x 200 one of 256000
    // reuses it.
    if (bytes > d.upload_size) {
        glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_DRAW);
        d.upload_size = glGetError() == GL_NO_ERROR ? bytes : 0;
        if (!d.upload_size) {
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
            return false;
        }
    }
    // Invalidating the mapped range lets the driver hand out fresh storage while the GPU
    // still reads the previous frame's.
    void* map = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, GLsizeiptr(bytes),
                                 GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (!map) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        return false;
    }
    std::memcpy(map, rows, size_t(bytes));
    glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    glBindTexture(GL_TEXTURE_2D, d.picture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // With the unpack buffer bound, the null pointer is an offset of 0 into it, not client memory.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Left bound, it would turn the data pointers of later texture uploads into buffer offsets.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    return true;
}

// Hands the finished back buffer to the probe as top-down rows with the top byte cleared. It has
// to run before the swap, after which the back buffer's contents are undefined.
void read_back(int w, int h) {
    s_read.resize(size_t(w) * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, s_read.data());
    // OpenGL's row 0 is the bottom; the probe wants the top row first.
    for (int y = 0; y < h / 2; ++y)
        std::swap_ranges(s_read.begin() + int64_t(y) * w, s_read.begin() + int64_t(y + 1) * w,
                         s_read.begin() + int64_t(h - 1 - y) * w);
    for (uint32_t& p : s_read) p &= 0x00FFFFFF;
    s_probe(s_read.data(), w, h);
}

// Draws the texture into the destination rectangle with the chosen filter and look.
void draw_picture(GLuint texture, float src_w, float src_h) {
    int w = s_dst.right - s_dst.left, h = s_dst.bottom - s_dst.top;
    // GL measures from the bottom edge, s_dst from the top: with s_ch = 1080 and bottom = 1040 the
    // viewport starts at 40.
    glViewport(s_dst.left, s_ch - s_dst.bottom, w, h);
    glUseProgram(d.program);
    glBindVertexArray(d.vao);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindSampler(0, d.linear);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindSampler(1, d.point);
    present_uniforms u{};
    u.src[0] = src_w;
    u.src[1] = src_h;
    u.dst[0] = float(w);
    u.dst[1] = float(h);
    u.mode = present_shader_mode(g_present.filter);
    u.look = g_present.vivid ? 1 : 0;
    glBindBuffer(GL_UNIFORM_BUFFER, d.ubo);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof u, &u);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, d.ubo);
    // Three vertices without any vertex buffer: the shader makes the positions itself, but the
    // core profile still demands a bound vertex array.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // A bound sampler object overrides the parameters of whatever texture is used on that unit
    // next, so both are unbound.
    glBindSampler(0, 0);
    glBindSampler(1, 0);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace

// Forgets the handles without deleting them and clears the failure flag too, unlike release_all.
void reset_gpu() {
    d = present_gpu_state{};
}

bool gpu_failed() {
    return d.failed != 0;
}

// Presents one frame: an enhanced scene if possible, otherwise the uploaded picture, with enhanced
// movie passes taking precedence over both. Trouble in the scene or movie renderer only latches
// that renderer off, while a false return means fail was called and the whole path is given up.
bool gpu_frame() {
    char why[192];
    if (!d.device && !create_device(why, sizeof why)) return false;
    if (SDL_GL_GetCurrentContext() != d.device) SDL_GL_MakeCurrent(s_wnd, d.device);
    apply_present_mode();

    // The enhanced scene, when the frame carries one and the renderer has not failed.
    GLuint scene_texture = 0;
    if (s_frame.scene && g_present.enhanced && !d.scene_latch) {
        int row = g_present.render_resolution >= 0 && g_present.render_resolution < kSceneSizes
                      ? g_present.render_resolution
                      : 1;
        // Works on a copy, so the size, filter and pointer set here do not alter the frame's own
        // scene.
        present_scene_input in = *s_frame.scene;
        in.width = present_scene_sizes[row].width;
        in.height = present_scene_sizes[row].height;
        in.filter = g_present.filter == 1 || g_present.filter == 2 ? g_present.filter : 0;
        float pointer[2] = {float(s_visual_x), float(s_visual_y)};
        // Points at a local array, so it is valid only during this call.
        if (s_visual_known) in.pointer = pointer;
        if (!d.scene) d.scene = present_scene_create(d.device);
        scene_gpu_texture_t* t = d.scene ? present_scene_render(d.scene, &in) : nullptr;
        if (!t) {
            std::fprintf(stderr,
                         "[present] enhanced renderer unavailable (%s): the original picture\n",
                         present_scene_error());
            d.scene_latch = 1;
        } else {
            if (!d.scene_logged) {
                std::fprintf(stderr, "[present] enhanced renderer: %s\n",
                             present_scene_sizes[row].name);
                d.scene_logged = 1;
            }
            scene_w = present_scene_sizes[row].width;
            scene_h = present_scene_sizes[row].height;
            scene_texture = scene_gpu_view(t);
        }
    }

    // A render size of 0 x 0 reports that no enhanced scene was drawn.
    s_effective.render_w = s_effective.render_h = 0;
    if (scene_texture)
        present_scene_target_size(d.scene, &s_effective.render_w, &s_effective.render_h);
    s_effective.filter = g_present.filter;
    s_effective.out_w = s_dst.right - s_dst.left;
    s_effective.out_h = s_dst.bottom - s_dst.top;
    s_effective.out_x = s_dst.left;
    s_effective.out_y = s_dst.top;

    if (!scene_texture) {
        // 32-bit pixels without row padding are used directly, and a pitch of 0 counts as
        // unpadded; anything else is converted by present_xrgb. Null rows are reported as out of
        // memory.
        const uint32_t* rows =
            s_frame.bits == 32 && (s_frame.pitch == 0 || s_frame.pitch == s_frame.width * 4)
                ? static_cast<const uint32_t*>(s_frame.pixels)
                : present_xrgb(&s_frame);
        if (!upload_picture(rows)) {
            glFlush();
            fail("texture", rows ? "texture or upload buffer could not be made" : "out of memory");
            return false;
        }
    }

    bool movie = false;
    // Comes after the upload, so the plain picture is ready if the movie passes fail.
    if (present_frame_enhanced(&s_frame) && !d.movie_latch) {
        if (!d.movie) d.movie = present_video_create(d.device, int(d.format));
        movie = d.movie && present_video_prepare(
                               d.movie, nullptr, s_frame.movie, s_frame.movie_w, s_frame.movie_h,
                               VIDEO_DEBLOCK | VIDEO_SMOOTH, g_present.vivid, s_dst.left, s_dst.top,
                               s_dst.right - s_dst.left, s_dst.bottom - s_dst.top);
        if (!movie) {
            std::fprintf(stderr,
                         "[present] enhanced movie passes unavailable (%s): the original "
                         "picture\n",
                         present_video_error());
            d.movie_latch = 1;
        }
    }

    int sw = 0, sh = 0;
    SDL_GL_GetDrawableSize(s_wnd, &sw, &sh);
    // A window without drawable area skips drawing and the swap, yet the frame still counts as
    // presented below.
    if (sw > 0 && sh > 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, sw, sh);
        // The scissor test would limit the clear, and blending would mix the picture with black,
        // so neither may be left on by an earlier pass.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 1);
        // Paints the bars around the picture.
        glClear(GL_COLOR_BUFFER_BIT);
        if (movie)
            present_video_finish(d.movie, nullptr, sh);
        else if (scene_texture)
            draw_picture(scene_texture, float(scene_w), float(scene_h));
        else
            draw_picture(d.picture, float(s_frame.width), float(s_frame.height));
        if (present_title.GameOverlay) {
            // The picture pass narrowed the viewport to its rectangle; the overlay gets the whole
            // window.
            glViewport(0, 0, sw, sh);
            present_title.GameOverlay(d.device, nullptr, 0, sw, sh);
        }
        if (s_probe) read_back(sw, sh);
        SDL_GL_SwapWindow(s_wnd);
        GLenum err = glGetError();
        // Other GL errors do not end the path; these two mean the context cannot be relied on any
        // more.
        if (err == GL_OUT_OF_MEMORY || err == GL_CONTEXT_LOST) {
            std::snprintf(why, sizeof why, "GL error 0x%x", err);
            fail("submit", why);
            return false;
        }
    }
    if (present_title.GamePresented) present_title.GamePresented();
    // Without vsync nothing else makes the loop wait, so this gives up the processor briefly.
    if (!g_present.vsync) SDL_Delay(1);
    return true;
}

// Deletes everything in the reverse spirit of its making: the overlay first, while the context
// still exists, then the renderers and GL objects with the context current, and the context last.
void release_all() {
    if (present_title.GameOverlayRelease) present_title.GameOverlayRelease();
    if (d.device) {
        SDL_GL_MakeCurrent(s_wnd, d.device);
        glFinish();
        present_video_destroy(d.movie);
        present_scene_destroy(d.scene);
        if (d.picture) glDeleteTextures(1, &d.picture);
        if (d.upload) glDeleteBuffers(1, &d.upload);
        if (d.ubo) glDeleteBuffers(1, &d.ubo);
        if (d.linear) glDeleteSamplers(1, &d.linear);
        if (d.point) glDeleteSamplers(1, &d.point);
        if (d.vao) glDeleteVertexArrays(1, &d.vao);
        if (d.program) glDeleteProgram(d.program);
        SDL_GL_MakeCurrent(s_wnd, nullptr);
        SDL_GL_DeleteContext(d.device);
    }
    // The failure flag outlives the release, so the path stays off until reset_gpu clears it.
    int failed = d.failed;
    d = present_gpu_state{};
    d.failed = failed;
}

}  // namespace present_detail

// Returns 0 while there is no context, otherwise the GL format number the movie passes are created
// with.
int present_gpu_format() {
    return present_detail::d.device ? int(present_detail::d.format) : 0;
}
