// A hidden window with an OpenGL 3.3 core context and a float render target, for testing
// GPU passes directly and reading their results back exactly.
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <vector>

namespace present_test {

// Owns the window, the context and at most one render target. Create it first and check ok()
// before any GL call; objects made with its context must be destroyed before it.
class GlContext {
   public:
    GlContext() {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        // The context attributes have to be set before the window and context are created, or they
        // do not apply to them.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window_ = SDL_CreateWindow("gl", 0, 0, 64, 64, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
        // Each step depends on the one before, so a failure leaves context_ null and ok() false
        // instead of throwing.
        if (window_) context_ = SDL_GL_CreateContext(window_);
        if (context_) SDL_GL_MakeCurrent(window_, context_);
    }
    ~GlContext() {
        // GL objects go first, while their context still exists; then the context, its window and
        // the video subsystem.
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (tex_) glDeleteTextures(1, &tex_);
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool ok() const { return context_ != nullptr; }
    void* device() const { return context_; }

    // Binds a w x h floating-point target cleared to black.
    void target(int w, int h) {
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (tex_) glDeleteTextures(1, &tex_);
        glGenTextures(1, &tex_);
        glBindTexture(GL_TEXTURE_2D, tex_);
        // 32-bit float channels keep values unrounded and outside 0..1, which an 8-bit target
        // would clamp.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_, 0);
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        w_ = w;
        h_ = h;
    }
    // The target's pixels as RGB floats, top row first.
    std::vector<float> read() {
        std::vector<float> rgba(size_t(w_) * h_ * 4), out(size_t(w_) * h_ * 3);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glReadPixels(0, 0, w_, h_, GL_RGBA, GL_FLOAT, rgba.data());
        // OpenGL returns the bottom row first, so output row y is taken from row h_ - 1 - y, and
        // alpha is dropped. With h_ = 200, row 0 comes from row 199.
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                for (int c = 0; c < 3; ++c)
                    out[(size_t(y) * w_ + x) * 3 + c] = rgba[(size_t(h_ - 1 - y) * w_ + x) * 4 + c];
        return out;
    }
    // Makes the target current again after other code has bound a framebuffer; the viewport is
    // left as it is.
    void bind() { glBindFramebuffer(GL_FRAMEBUFFER, fbo_); }

   private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    GLuint fbo_ = 0, tex_ = 0;
    int w_ = 0, h_ = 0;
};

}  // namespace present_test
