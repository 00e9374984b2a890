/*
 * Draws scenes with OpenGL: it makes textures, streams pixels into them through one shared unpack
 * buffer, draws quads into a framebuffer and reads the result back. scene_gpu_begin sets the
 * target that later draws go to and scene_gpu_end clears it; without a target a draw returns at
 * once. The record carries the open target, the bound program and the recording flag from call to
 * call. Failures are passed as text to present_scene_fail.
 */
#include "present/scene_gpu.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "present/gl_util.h"

extern const char* const k_scene_vert;
extern const char* const k_scene_frag;
extern const char* const k_scene_enhance_frag;
extern const char* const k_scene_draw_frag;

struct scene_gpu_t {
    // The GL context. It is cast back to SDL_GLContext only when the layer has its own window;
    // otherwise it is just stored.
    void* device;
    int owns_device;
    SDL_Window* window;  // headless only
    GLuint pipeline[3];
    GLuint nearest, linear;
    GLuint upload;
    // Stays 0 after a failed allocation, so the next upload tries to allocate again.
    uint32_t upload_capacity;
    GLuint vao, ubo;
    // Set by uploads and passes, cleared by scene_gpu_finish, which flushes only when it is set.
    int recording;
    // Borrowed, and set only between scene_gpu_begin and scene_gpu_end.
    scene_gpu_texture_t* target;
    int target_w, target_h;
    // Index of the program in use, or -1 when the next draw must bind its program again.
    int bound;
};

namespace {

// How pixels of one texture kind are stored and handed over; bytes is the size of one pixel and
// turns a pitch into a row length.
struct KindInfo {
    GLenum internal, format, type;
    int bytes;
};
// Indexed by SceneTexKind, so the order must follow that enum. The first two are integer formats,
// which OpenGL cannot filter linearly. GL_BGRA matches 0xAARRGGBB words in little-endian memory.
const KindInfo k_kinds[5] = {
    {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 2},
    {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 1},
    {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4},
    {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4},
};

// Reports SDL's message if there is one; otherwise it reads the GL error, which also clears that
// error flag.
void fail_step(const char* step) {
    char text[192], why[64];
    const char* sdl = SDL_GetError();
    if (sdl && *sdl) {
        gl_error_text(text, step, sdl);
    } else {
        std::snprintf(why, sizeof why, "GL error 0x%x", glGetError());
        gl_error_text(text, step, why);
    }
    present_scene_fail(text);
}

// Switches context only for a layer with its own window. With a caller's context the caller must
// have made it current before any call here.
void make_current(scene_gpu_t* g) {
    if (g->window && SDL_GL_GetCurrentContext() != g->device)
        SDL_GL_MakeCurrent(g->window, static_cast<SDL_GLContext>(g->device));
}

// Stops compiling at the first failed program but still creates the other objects. On false the
// partly built record is left as it is, and scene_gpu_destroy deletes whatever is non-zero.
bool build(scene_gpu_t* g) {
    char log[192] = "";
    // The order must match ScenePipe, because scene_gpu_draw uses the pipeline number as the
    // index.
    const char* frags[3] = {k_scene_frag, k_scene_enhance_frag, k_scene_draw_frag};
    // Sampler names in the order in which scene_gpu_draw binds a, b and c to texture units 0 to 2.
    const char* const three[] = {"indices", "shade", "palette", nullptr};
    const char* const one[] = {"enhanced", nullptr};
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
        g->pipeline[i] = gl_program(k_scene_vert, frags[i], log, sizeof log);
        if (!g->pipeline[i])
            ok = false;
        else
            gl_bind_slots(g->pipeline[i], "Draw", i == SCENE_PIPE_DRAW ? one : three);
    }
    GLuint s[2] = {0, 0};
    glGenSamplers(2, s);
    g->nearest = s[0];
    g->linear = s[1];
    for (int i = 0; i < 2; ++i) {
        if (!s[i]) continue;
        GLint f = i == 0 ? GL_NEAREST : GL_LINEAR;
        glSamplerParameteri(s[i], GL_TEXTURE_MIN_FILTER, f);
        glSamplerParameteri(s[i], GL_TEXTURE_MAG_FILTER, f);
        glSamplerParameteri(s[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(s[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(s[i], GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        glSamplerParameterf(s[i], GL_TEXTURE_MAX_LOD, 1000.0f);
    }
    // No vertex attributes are set up, but a core profile context refuses to draw without a bound
    // vertex array.
    glGenVertexArrays(1, &g->vao);
    glGenBuffers(1, &g->ubo);
    if (g->ubo) {
        glBindBuffer(GL_UNIFORM_BUFFER, g->ubo);
        glBufferData(GL_UNIFORM_BUFFER, sizeof(SceneDraw), nullptr, GL_STREAM_DRAW);
    }
    if (!ok || !g->nearest || !g->linear || !g->vao || !g->ubo) {
        char text[192];
        gl_error_text(text, "scene shader or state", log[0] ? log : "GL object");
        present_scene_fail(text);
        return false;
    }
    return true;
}

// Also called in the middle of a pass, to restore the target after scene_gpu_texture has bound
// another framebuffer.
void bind_target(scene_gpu_t* g) {
    glBindFramebuffer(GL_FRAMEBUFFER, g->target ? g->target->fbo : 0);
    glViewport(0, 0, g->target_w, g->target_h);
}

}  // namespace

int scene_gpu_compile() {
    return 1;
}

// The context must already be current: window is still null here, so make_current does nothing
// during build. The record is zeroed first, which lets scene_gpu_destroy handle a build that
// stopped halfway.
scene_gpu_t* scene_gpu_create(void* device) {
    if (!device) return nullptr;
    auto* g = new (std::nothrow) scene_gpu_t{};
    if (!g) return nullptr;
    g->device = device;
    g->bound = -1;
    if (!build(g)) {
        scene_gpu_destroy(g);
        return nullptr;
    }
    return g;
}

scene_gpu_t* scene_gpu_create_headless() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (!SDL_GetHint("SDL_VIDEO_DRIVER")) SDL_SetHint("SDL_VIDEO_DRIVER", "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            char text[192];
            gl_error_text(text, "SDL video for a GPU without a window", SDL_GetError());
            present_scene_fail(text);
            return nullptr;
        }
    }
    // SDL reads these attributes when it creates the window and context, so they must be set
    // first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* w = SDL_CreateWindow("scene", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    SDL_GLContext ctx = w ? SDL_GL_CreateContext(w) : nullptr;
    if (!ctx || SDL_GL_MakeCurrent(w, ctx) != 0) {
        char text[192];
        gl_error_text(text, "SDL GPU device", SDL_GetError());
        present_scene_fail(text);
        if (ctx) SDL_GL_DeleteContext(ctx);
        if (w) SDL_DestroyWindow(w);
        return nullptr;
    }
    // If this fails, owns_device was still 0 when the record was destroyed, so the context and
    // window are still alive and are freed here exactly once.
    scene_gpu_t* g = scene_gpu_create(ctx);
    if (!g) {
        SDL_GL_DeleteContext(ctx);
        SDL_DestroyWindow(w);
        return nullptr;
    }
    g->owns_device = 1;
    g->window = w;
    return g;
}

// Textures are not tracked by the layer; release them first, since scene_gpu_release needs this
// record. A caller's context is left alone, while an owned one is detached before it is deleted.
void scene_gpu_destroy(scene_gpu_t* g) {
    if (!g) return;
    make_current(g);
    for (GLuint p : g->pipeline)
        if (p) glDeleteProgram(p);
    if (g->nearest) glDeleteSamplers(1, &g->nearest);
    if (g->linear) glDeleteSamplers(1, &g->linear);
    if (g->upload) glDeleteBuffers(1, &g->upload);
    if (g->vao) glDeleteVertexArrays(1, &g->vao);
    if (g->ubo) glDeleteBuffers(1, &g->ubo);
    if (g->owns_device) {
        SDL_GL_MakeCurrent(g->window, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(g->device));
        SDL_DestroyWindow(g->window);
    }
    delete g;
}

// Kind indexes k_kinds unchecked, so it must be 0 to 4. With null pixels the storage is allocated
// but not filled, and pitch is ignored. Target and enhanced kinds also get a framebuffer, so they
// can be drawn into.
scene_gpu_texture_t* scene_gpu_texture(scene_gpu_t* g, int kind, int width, int height,
                                       const void* pixels, int pitch) {
    make_current(g);
    auto* t = new (std::nothrow) scene_gpu_texture_t{};
    if (!t) return nullptr;
    const KindInfo& k = k_kinds[kind];
    t->texture = gl_texture(k.internal, width, height, k.format, k.type, nullptr);
    if (t->texture && (kind == SCENE_TEX_TARGET || kind == SCENE_TEX_ENHANCED)) {
        glGenFramebuffers(1, &t->fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
        bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (!complete) {
            glDeleteFramebuffers(1, &t->fbo);
            glDeleteTextures(1, &t->texture);
            t->texture = 0;
        }
        // Creating a texture may happen inside a pass, so the pass's framebuffer and viewport are
        // put back; otherwise later draws would land elsewhere.
        if (g->target)
            bind_target(g);
        else
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    if (!t->texture) {
        delete t;
        fail_step("scene texture");
        return nullptr;
    }
    t->kind = kind;
    t->width = width;
    t->height = height;
    if (pixels) scene_gpu_upload(g, t, pixels, pitch);
    return t;
}

// Copies height * pitch bytes, so pixels must hold that many. A 320x200 index picture with pitch
// 640 takes 128000 bytes and has a row length of 640 / 2 = 320 pixels.
void scene_gpu_upload(scene_gpu_t* g, scene_gpu_texture_t* t, const void* pixels, int pitch) {
    make_current(g);
    g->recording = 1;
    uint32_t bytes = uint32_t(t->height) * uint32_t(pitch);
    // The buffer only grows, from a minimum of 1048576 bytes, so small uploads share one
    // allocation.
    if (g->upload_capacity < bytes) {
        if (g->upload) glDeleteBuffers(1, &g->upload);
        g->upload = 0;
        uint32_t size = bytes <= 1048576 ? 1048576 : bytes;
        glGenBuffers(1, &g->upload);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, g->upload);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, size, nullptr, GL_STREAM_DRAW);
        g->upload_capacity = g->upload && glGetError() == GL_NO_ERROR ? size : 0;
        if (!g->upload_capacity) {
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
            fail_step("scene upload buffer");
            return;
        }
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, g->upload);
    // Invalidating lets the driver hand out fresh memory instead of waiting for earlier uploads
    // that still read the old contents.
    void* map = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, GLsizeiptr(bytes),
                                 GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (!map) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        fail_step("scene upload map");
        return;
    }
    std::memcpy(map, pixels, bytes);
    glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    const KindInfo& k = k_kinds[t->kind];
    glBindTexture(GL_TEXTURE_2D, t->texture);
    // With alignment 1 the row length alone sets the stride, so pitch must be a multiple of the
    // pixel size.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / k.bytes);
    // With an unpack buffer bound, the null pointer means offset 0 in that buffer.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width, t->height, k.format, k.type, nullptr);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Left bound, it would make later texture uploads in this context take their pointers for
    // buffer offsets.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // OpenGL needs no pass to be closed around an upload; the pipeline is bound afresh
    // after it all the same, as after any pass boundary.
    g->bound = -1;
}

// Clears the caller's pointer, so a second release does nothing. Do not release the target of an
// open pass: the layer would still point to it.
void scene_gpu_release(scene_gpu_t* g, scene_gpu_texture_t** t) {
    if (!*t) return;
    make_current(g);
    if ((*t)->fbo) glDeleteFramebuffers(1, &(*t)->fbo);
    if ((*t)->texture) glDeleteTextures(1, &(*t)->texture);
    delete *t;
    *t = nullptr;
}

// A missing target is recorded as a failure and leaves no pass open, so the draws that follow are
// skipped.
void scene_gpu_begin(scene_gpu_t* g, scene_gpu_texture_t* target, int width, int height, int,
                     int clear) {
    make_current(g);
    g->recording = 1;
    if (!target || !target->fbo) {
        present_scene_fail("scene render pass (no render target)");
        g->target = nullptr;
        return;
    }
    g->target = target;
    g->target_w = width;
    g->target_h = height;
    bind_target(g);
    // glClear obeys the scissor rectangle, so the test has to be off for the whole target to be
    // cleared.
    glDisable(GL_SCISSOR_TEST);
    if (clear) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    g->bound = -1;
}

// The draw pipeline reads only d, filtered linearly; the others read a, b and c with nearest
// sampling and need all three non-null. The caller may pass null for those its pipeline does not
// read.
void scene_gpu_draw(scene_gpu_t* g, int pipeline, const SceneDraw* u, scene_gpu_texture_t* a,
                    scene_gpu_texture_t* b, scene_gpu_texture_t* c, scene_gpu_texture_t* d) {
    if (!g->target) return;
    if (pipeline != g->bound) {
        glUseProgram(g->pipeline[pipeline]);
        g->bound = pipeline;
    }
    // The enhance pass replaces what is in its target. The others blend colour by source alpha and
    // store the source alpha itself.
    if (pipeline == SCENE_PIPE_ENHANCE) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    }
    if (pipeline == SCENE_PIPE_DRAW) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, d->texture);
        glBindSampler(0, g->linear);
    } else {
        scene_gpu_texture_t* t[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            glActiveTexture(GLenum(GL_TEXTURE0 + i));
            glBindTexture(GL_TEXTURE_2D, t[i]->texture);
            glBindSampler(GLuint(i), g->nearest);
        }
    }
    glBindBuffer(GL_UNIFORM_BUFFER, g->ubo);
    // Respecifying the whole block gives each draw its own data without waiting for earlier draws
    // that still use the old block.
    glBufferData(GL_UNIFORM_BUFFER, sizeof *u, u, GL_STREAM_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, g->ubo);
    glBindVertexArray(g->vao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void scene_gpu_end(scene_gpu_t* g) {
    if (g->target) {
        glDisable(GL_BLEND);
        // A bound sampler overrides a texture's own parameters, so leaving one would change later
        // drawing by others in a shared context.
        for (int i = 0; i < 3; ++i) glBindSampler(GLuint(i), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    g->target = nullptr;
}

// Closes an open pass and submits the work; glFlush does not wait for it to complete.
void scene_gpu_finish(scene_gpu_t* g) {
    scene_gpu_end(g);
    if (g->recording) glFlush();
    g->recording = 0;
}

// Ends any open pass, then waits for the pixels. The out array must hold width * height values,
// starting with row 0.
int scene_gpu_readback(scene_gpu_t* g, scene_gpu_texture_t* t, int width, int height,
                       uint32_t* out) {
    scene_gpu_finish(g);
    make_current(g);
    if (!t || !t->fbo) {
        present_scene_fail("scene readback (not a render target)");
        return 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (glGetError() != GL_NO_ERROR) {
        fail_step("scene readback");
        return 0;
    }
    // Drops alpha, so 0xFF102030 becomes 0x00102030. The 64-bit count keeps the product from
    // overflowing int.
    for (int64_t i = 0; i < int64_t(width) * height; ++i) out[i] &= 0x00FFFFFF;
    return 1;
}

// The texture still belongs to its record; the name is valid until scene_gpu_release.
GLuint scene_gpu_view(const scene_gpu_texture_t* t) {
    return t ? t->texture : 0;
}

uint32_t scene_gpu_upload_capacity(const scene_gpu_t* g) {
    return g->upload_capacity;
}
