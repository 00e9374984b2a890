/*
 * Builds shader programs and textures for passes that already have a context current. A program
 * goes through two compile calls and a link, with the first failing step leaving its message in
 * the shared log; its blocks and samplers are then tied to fixed binding points. Failures come
 * back as 0, with the partly made object deleted.
 */
#include "present/gl_util.h"

#include <cstdio>

namespace {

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

}  // namespace

GLuint gl_program(const char* vert, const char* frag, char* log, int log_size) {
    if (log_size > 0) log[0] = 0;
    GLuint vs = compile(GL_VERTEX_SHADER, vert, log, log_size);
    GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, frag, log, log_size) : 0;
    GLuint program = 0;
    if (vs && fs) {
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            glGetProgramInfoLog(program, log_size, nullptr, log);
            glDeleteProgram(program);
            program = 0;
        }
    }
    // The linked program keeps working without the shader objects, and on failure they would
    // otherwise leak.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return program;
}

void gl_bind_slots(GLuint program, const char* block, const char* const* samplers) {
    // glUniform1i acts on the current program, so it is bound first, and it stays bound on return.
    glUseProgram(program);
    if (block) {
        GLuint index = glGetUniformBlockIndex(program, block);
        if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, 0);
    }
    for (int i = 0; samplers && samplers[i]; ++i) {
        GLint loc = glGetUniformLocation(program, samplers[i]);
        // A sampler the linker removed has location -1 and is skipped, but its unit number is
        // still used up, so later samplers keep their places.
        if (loc >= 0) glUniform1i(loc, i);
    }
}

GLuint gl_texture(GLenum internal, int width, int height, GLenum format, GLenum type,
                  const void* data) {
    // Old errors are drained so that the check after the upload reports this texture alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint t = 0;
    glGenTextures(1, &t);
    if (!t) return 0;
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Rows of narrow formats need not end on a four-byte boundary; the default of 4 is restored
    // afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), width, height, 0, format, type, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &t);
        return 0;
    }
    return t;
}

void gl_error_text(char* out, const char* step, const char* why) {
    std::snprintf(out, 192, "%s (%s)", step, why ? why : "");
}
