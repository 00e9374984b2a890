// The scene GPU layer: the enhanced renderer's pipelines, textures of five kinds, one
// growing upload buffer, passes, draws and read-back, on OpenGL 3.3.
//
// A layer works on the caller's current context (the window's) or on a context of its
// own in a hidden window (headless). Render targets keep their top row at row 0.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>

enum SceneTexKind {
    SCENE_TEX_INDEX = 0,
    SCENE_TEX_LOOKUP = 1,
    SCENE_TEX_PALETTE = 2,
    SCENE_TEX_TARGET = 3,
    SCENE_TEX_ENHANCED = 4,
};
enum ScenePipe { SCENE_PIPE_SCENE = 0, SCENE_PIPE_ENHANCE = 1, SCENE_PIPE_DRAW = 2 };

struct scene_gpu_texture_t {
    GLuint texture;
    GLuint fbo;  // render targets only
    int kind;
    int width;
    int height;
};

// The Draw uniform block shared by the scene programs, 96 bytes.
struct SceneDraw {
    float quad[4];
    float dest[4];
    float win[4];
    int32_t clip[4];
    float scale[4];
    float enh[4];
};
static_assert(sizeof(SceneDraw) == 96);

struct scene_gpu_t;

int scene_gpu_compile();
scene_gpu_t* scene_gpu_create(void* device);
scene_gpu_t* scene_gpu_create_headless();
void scene_gpu_destroy(scene_gpu_t* gpu);
scene_gpu_texture_t* scene_gpu_texture(scene_gpu_t* gpu, int kind, int width, int height,
                                       const void* pixels, int pitch);
void scene_gpu_upload(scene_gpu_t* gpu, scene_gpu_texture_t* texture, const void* pixels,
                      int pitch);
void scene_gpu_release(scene_gpu_t* gpu, scene_gpu_texture_t** texture);
void scene_gpu_begin(scene_gpu_t* gpu, scene_gpu_texture_t* target, int width, int height,
                     int reserved, int clear);
void scene_gpu_draw(scene_gpu_t* gpu, int pipeline, const SceneDraw* uniforms,
                    scene_gpu_texture_t* a, scene_gpu_texture_t* b, scene_gpu_texture_t* c,
                    scene_gpu_texture_t* d);
void scene_gpu_end(scene_gpu_t* gpu);
void scene_gpu_finish(scene_gpu_t* gpu);
int scene_gpu_readback(scene_gpu_t* gpu, scene_gpu_texture_t* texture, int width, int height,
                       uint32_t* out);
GLuint scene_gpu_view(const scene_gpu_texture_t* texture);
// Upload buffer capacity in bytes (0 while there is none).
uint32_t scene_gpu_upload_capacity(const scene_gpu_t* gpu);

// The failure recorder shared with the enhanced renderer: records the text, counts one
// failure and returns 0.
int present_scene_fail(const char* text);
