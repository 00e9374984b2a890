/*
 * Runs movie frames through OpenGL shader passes whose state lives in one present_video_t. Create
 * builds the programs, a vertex array and a uniform buffer; prepare uploads the pixels and renders
 * into one or two offscreen float textures; finish draws the chosen texture using the rectangle
 * prepare stored. Finish does nothing unless a prepare has succeeded since the last finish. Apart
 * from the error and compile queries, the calls need the GL context that owns these objects to be
 * current.
 */
#include "present/video_passes.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "present/gl_util.h"

extern const char* const k_fullscreen_vert;
extern const char* const k_video_convert_frag;
extern const char* const k_video_smooth_frag;
extern const char* const k_video_deblock_x_frag;
extern const char* const k_video_deblock_y_frag;
extern const char* const k_video_final_frag;

namespace {

char s_error[192];

// Copied byte for byte into the uniform buffer, so the field order and the four 16-byte groups
// must stay in step with the uniform block the shaders read.
struct VideoBlock {
    int32_t src[4];
    float video[4];
    float tune[4];
    float deblock[4];
};
static_assert(sizeof(VideoBlock) == 64);

enum { kConvert, kSmooth, kDeblockX, kDeblockY, kFinal, kPipelines };

// glGetError clears the flag it returns, so this has to run before anything else reads the error.
void set_error(const char* step) {
    char why[64];
    std::snprintf(why, sizeof why, "GL error 0x%x", glGetError());
    gl_error_text(s_error, step, why);
}

}  // namespace

struct present_video_t {
    void* device;
    GLuint program[kPipelines];
    GLuint vao, ubo;
    GLuint source, upload;
    int source_w, source_h;
    GLuint a, fbo_a;
    int a_w, a_h;
    GLuint b, fbo_b;
    int b_w, b_h;
    // Names either a or b and owns neither; nonzero means a prepared picture is waiting for
    // present_video_finish.
    GLuint result;
    VideoBlock block;
};

namespace {

void release_work(GLuint* tex, GLuint* fbo) {
    if (*fbo) glDeleteFramebuffers(1, fbo);
    if (*tex) glDeleteTextures(1, tex);
    *tex = *fbo = 0;
}

// Keeps the texture and framebuffer while the size is unchanged and rebuilds both when it differs.
// After a failure both names are 0, so the next call starts afresh.
bool make_work(GLuint* tex, GLuint* fbo, int* tw, int* th, int w, int h) {
    if (*tex && (*tw != w || *th != h)) release_work(tex, fbo);
    if (*tex) return true;
    *tex = gl_texture(GL_RGBA16F, w, h, GL_RGBA, GL_FLOAT, nullptr);
    if (!*tex) return false;
    glGenFramebuffers(1, fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *tex, 0);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        release_work(tex, fbo);
        return false;
    }
    *tw = w;
    *th = h;
    return true;
}

void draw(present_video_t* v, int pipeline, GLuint input) {
    glUseProgram(v->program[pipeline]);
    glBindVertexArray(v->vao);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input);
    // A sampler object left on unit 0 by other code would override the texture's own filter and
    // wrap settings.
    glBindSampler(0, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, v->ubo);
    // No vertex attributes are set up here, but a core profile still refuses to draw without a
    // bound vertex array.
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

bool picture_pass(present_video_t* v, int pipeline, GLuint input, GLuint fbo, int w, int h) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return false;
    }
    glViewport(0, 0, w, h);
    draw(v, pipeline, input);
    // Framebuffer 0 stays bound after the passes, so a caller with another target must bind it
    // again before present_video_finish.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

}  // namespace

present_video_t* present_video_create(void* device, int /*target_format*/) {
    s_error[0] = 0;
    if (!device) return nullptr;
    // The braces zero every field, which lets present_video_destroy clean up an object that was
    // only partly built.
    auto* v = new (std::nothrow) present_video_t{};
    if (!v) return nullptr;
    v->device = device;
    const char* frags[kPipelines] = {k_video_convert_frag, k_video_smooth_frag,
                                     k_video_deblock_x_frag, k_video_deblock_y_frag,
                                     k_video_final_frag};
    const char* const decoded[] = {"decoded", nullptr};
    const char* const frame[] = {"frame", nullptr};
    char log[192] = "";
    bool ok = true;
    for (int i = 0; i < kPipelines && ok; ++i) {
        v->program[i] = gl_program(k_fullscreen_vert, frags[i], log, sizeof log);
        if (!v->program[i])
            ok = false;
        else
            gl_bind_slots(v->program[i], "Video", i == kConvert ? decoded : frame);
    }
    if (ok) {
        glGenVertexArrays(1, &v->vao);
        glGenBuffers(1, &v->ubo);
        glBindBuffer(GL_UNIFORM_BUFFER, v->ubo);
        glBufferData(GL_UNIFORM_BUFFER, sizeof(VideoBlock), nullptr, GL_STREAM_DRAW);
        ok = v->vao && v->ubo;
    }
    if (!ok) {
        // An empty log means every program was built and the vertex array or uniform buffer is
        // what failed.
        gl_error_text(s_error, "video shader or state", log[0] ? log : "GL object");
        present_video_destroy(v);
        return nullptr;
    }
    return v;
}

int present_video_prepare(present_video_t* v, void* /*command_buffer*/, const uint32_t* pixels,
                          int w, int h, int mode, int vivid, int x, int y, int ow, int oh) {
    if (!v || !pixels || w < 1 || w > 4096 || h < 1 || h > 4096 || ow <= 0 || oh <= 0) {
        std::snprintf(s_error, sizeof s_error, "video frame outside the supported sizes");
        return 0;
    }
    if (!make_work(&v->a, &v->fbo_a, &v->a_w, &v->a_h, w, h)) {
        set_error("video texture");
        return 0;
    }
    // Mode 0 only converts, so the second work texture is not created until a mode needs it.
    if (mode != 0 && !make_work(&v->b, &v->fbo_b, &v->b_w, &v->b_h, w, h)) {
        set_error("video texture");
        return 0;
    }
    if (v->source && (v->source_w != w || v->source_h != h)) {
        glDeleteTextures(1, &v->source);
        v->source = 0;
    }
    if (!v->source) {
        // The upload buffer is sized for exactly one w by h frame, so it is replaced together with
        // the source texture.
        if (v->upload) glDeleteBuffers(1, &v->upload);
        v->upload = 0;
        v->source = gl_texture(GL_RGBA8, w, h, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        if (!v->source) {
            set_error("video texture");
            return 0;
        }
        glGenBuffers(1, &v->upload);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, v->upload);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(w) * h * 4, nullptr, GL_STREAM_DRAW);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        if (!v->upload || glGetError() != GL_NO_ERROR) {
            set_error("video upload buffer");
            return 0;
        }
        v->source_w = w;
        v->source_h = h;
    }
    size_t bytes = size_t(w) * size_t(h) * 4;
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, v->upload);
    // Invalidating the buffer lets the driver hand out new storage instead of waiting for the
    // previous frame's upload to finish.
    void* map = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, GLsizeiptr(bytes),
                                 GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (!map) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        set_error("video upload map");
        return 0;
    }
    std::memcpy(map, pixels, bytes);
    glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    glBindTexture(GL_TEXTURE_2D, v->source);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
    // While an unpack buffer is bound, the null pointer means offset 0 in that buffer.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Left bound, this buffer would make later texture uploads treat their client pointers as
    // offsets into it.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

    v->block = VideoBlock{{w, h, vivid, 0},
                          {float(x), float(y), float(ow), float(oh)},
                          {16.0f / 255, 28.0f / 255, 0, 0},
                          {12.0f / 255, 32.0f / 255, 4.0f / 255, 10.0f / 255}};
    glBindBuffer(GL_UNIFORM_BUFFER, v->ubo);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof v->block, &v->block);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);

    // The passes alternate between a and b, so none reads the texture it is writing. Deblocking
    // goes a to b and back to a, leaving the picture in a with or without it; smoothing then ends
    // in b. Mode 3 therefore runs source to a, a to b, b to a, a to b.
    GLuint result = v->a;
    bool ok = picture_pass(v, kConvert, v->source, v->fbo_a, w, h);
    if (ok && (mode & VIDEO_DEBLOCK))
        ok = picture_pass(v, kDeblockX, v->a, v->fbo_b, w, h) &&
             picture_pass(v, kDeblockY, v->b, v->fbo_a, w, h);
    if (ok && (mode & VIDEO_SMOOTH)) {
        ok = picture_pass(v, kSmooth, v->a, v->fbo_b, w, h);
        result = v->b;
    }
    if (!ok) {
        set_error("video render pass");
        return 0;
    }
    v->result = result;
    return 1;
}

void present_video_finish(present_video_t* v, void*, int target_height) {
    if (!v || !v->result) return;
    const float* r = v->block.video;
    // GL counts rows from the bottom while the stored rectangle counts from the top. With a target
    // 960 high, y 100 and height 600, the viewport starts at 960 - 100 - 600 = 260.
    glViewport(int(r[0]), target_height - int(r[1]) - int(r[3]), int(r[2]), int(r[3]));
    draw(v, kFinal, v->result);
    v->result = 0;
}

void present_video_destroy(present_video_t* v) {
    if (!v) return;
    release_work(&v->a, &v->fbo_a);
    release_work(&v->b, &v->fbo_b);
    if (v->source) glDeleteTextures(1, &v->source);
    if (v->upload) glDeleteBuffers(1, &v->upload);
    for (GLuint p : v->program)
        if (p) glDeleteProgram(p);
    if (v->vao) glDeleteVertexArrays(1, &v->vao);
    if (v->ubo) glDeleteBuffers(1, &v->ubo);
    delete v;
}

// Points at one buffer shared by all instances: the next failure overwrites it, and a successful
// prepare does not clear it.
const char* present_video_error() {
    return s_error;
}
int present_video_compile() {
    return 1;
}
