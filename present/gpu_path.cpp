// The GPU presentation path on OpenGL 3.3 core: lazy device (context) creation with the
// presentation program, the picture upload, the presentation pass into the window, the
// overlay's turn and the release of everything. Any failure is reported once and sends
// the loop to SDL's 2D renderer for the rest of the run.
#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "present/gpu_select.h"
#include "present/picture.h"
#include "present/presenter.h"
#include "present/presenter_state.h"

namespace present_detail {
namespace {

enum PresentMode { kModeVsync = 0, kModeImmediate = 1, kModeMailbox = 2 };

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
    int64_t upload_size;
};

present_gpu_state d;
std::vector<uint32_t> s_read;

void fail(const char* what, const char* why) {
    std::fprintf(stderr, "[present] SDL GPU unavailable (%s: %s): using SDL's renderer\n", what,
                 why);
    d.failed = 1;
}

GLuint compile(GLenum stage, const char* text, char* log, int log_size) {
    GLuint s = glCreateShader(stage);
    if (!s) return 0;
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glGetShaderInfoLog(s, log_size, nullptr, log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

bool create_device(char* why, int why_size) {
    d.device = SDL_GL_CreateContext(s_wnd);
    if (!d.device) {
        std::snprintf(why, size_t(why_size), "%s", SDL_GetError());
        fail("device", why);
        return false;
    }
    if (SDL_GL_MakeCurrent(s_wnd, d.device) != 0 || epoxy_gl_version() < 33) {
        std::snprintf(why, size_t(why_size), "%s",
                      epoxy_gl_version() < 33 ? "OpenGL 3.3 not offered" : SDL_GetError());
        fail("window", why);
        return false;
    }
    d.claimed = 1;
    d.format = GL_RGBA8;
    why[0] = 0;
    GLuint vs = compile(GL_VERTEX_SHADER, k_fullscreen_vert, why, why_size);
    GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, k_present_frag, why, why_size) : 0;
    if (vs && fs) {
        d.program = glCreateProgram();
        glAttachShader(d.program, vs);
        glAttachShader(d.program, fs);
        glLinkProgram(d.program);
        GLint ok = 0;
        glGetProgramiv(d.program, GL_LINK_STATUS, &ok);
        if (!ok) {
            glGetProgramInfoLog(d.program, why_size, nullptr, why);
            glDeleteProgram(d.program);
            d.program = 0;
        }
    }
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (d.program) {
        glUseProgram(d.program);
        glUniform1i(glGetUniformLocation(d.program, "picture_linear"), 0);
        glUniform1i(glGetUniformLocation(d.program, "picture_point"), 1);
        GLuint block = glGetUniformBlockIndex(d.program, "Present");
        glUniformBlockBinding(d.program, block, 0);
        glGenVertexArrays(1, &d.vao);
        glGenBuffers(1, &d.ubo);
        glBindBuffer(GL_UNIFORM_BUFFER, d.ubo);
        glBufferData(GL_UNIFORM_BUFFER, sizeof(present_uniforms), nullptr, GL_STREAM_DRAW);
    }
    GLuint samplers[2] = {0, 0};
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
    d.present_mode = -1;
    return true;
}

// OpenGL has no mailbox presentation; swap interval 0 is immediate, 1 waits for vsync.
void apply_present_mode() {
    int wanted = g_present.vsync ? kModeVsync : kModeImmediate;
    if (wanted == d.present_mode) return;
    if (SDL_GL_SetSwapInterval(wanted == kModeVsync ? 1 : 0) == 0) {
        d.present_mode = wanted;
    } else {
        log_once("present mode", "[present] present mode %d refused: %s\n", wanted, SDL_GetError());
    }
}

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
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    return true;
}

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

void draw_picture(GLuint texture, float src_w, float src_h) {
    int w = s_dst.right - s_dst.left, h = s_dst.bottom - s_dst.top;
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
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindSampler(0, 0);
    glBindSampler(1, 0);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace

void reset_gpu() {
    d = present_gpu_state{};
}

bool gpu_failed() {
    return d.failed != 0;
}

bool gpu_frame() {
    char why[192];
    if (!d.device && !create_device(why, sizeof why)) return false;
    if (SDL_GL_GetCurrentContext() != d.device) SDL_GL_MakeCurrent(s_wnd, d.device);
    apply_present_mode();

    s_effective.render_w = s_effective.render_h = 0;
    s_effective.filter = g_present.filter;
    s_effective.out_w = s_dst.right - s_dst.left;
    s_effective.out_h = s_dst.bottom - s_dst.top;
    s_effective.out_x = s_dst.left;
    s_effective.out_y = s_dst.top;

    const uint32_t* rows =
        s_frame.bits == 32 && (s_frame.pitch == 0 || s_frame.pitch == s_frame.width * 4)
            ? static_cast<const uint32_t*>(s_frame.pixels)
            : present_xrgb(&s_frame);
    if (!upload_picture(rows)) {
        glFlush();
        fail("texture", rows ? "texture or upload buffer could not be made" : "out of memory");
        return false;
    }

    int sw = 0, sh = 0;
    SDL_GL_GetDrawableSize(s_wnd, &sw, &sh);
    if (sw > 0 && sh > 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, sw, sh);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_picture(d.picture, float(s_frame.width), float(s_frame.height));
        if (present_title.GameOverlay) {
            glViewport(0, 0, sw, sh);
            present_title.GameOverlay(d.device, nullptr, 0, sw, sh);
        }
        if (s_probe) read_back(sw, sh);
        SDL_GL_SwapWindow(s_wnd);
        GLenum err = glGetError();
        if (err == GL_OUT_OF_MEMORY || err == GL_CONTEXT_LOST) {
            std::snprintf(why, sizeof why, "GL error 0x%x", err);
            fail("submit", why);
            return false;
        }
    }
    if (present_title.GamePresented) present_title.GamePresented();
    if (!g_present.vsync) SDL_Delay(1);
    return true;
}

void release_all() {
    if (present_title.GameOverlayRelease) present_title.GameOverlayRelease();
    if (d.device) {
        SDL_GL_MakeCurrent(s_wnd, d.device);
        glFinish();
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
    int failed = d.failed;
    d = present_gpu_state{};
    d.failed = failed;
}

}  // namespace present_detail

int present_gpu_format() {
    return present_detail::d.device ? int(present_detail::d.format) : 0;
}
