// Small OpenGL helpers shared by the presenter's GPU passes.
#pragma once

#include <epoxy/gl.h>

// Compiles and links a program from a vertex and a fragment source. Returns 0 on failure
// and leaves the compiler's or linker's message in `log`.
GLuint gl_program(const char* vert, const char* frag, char* log, int log_size);
// Binds the program's named uniform block to binding point 0 and its named samplers to
// texture units 0, 1, ... in the order given (null ends the list).
void gl_bind_slots(GLuint program, const char* block, const char* const* samplers);
// A 2D texture of one level with the given internal format and size; 0 on failure.
GLuint gl_texture(GLenum internal, int width, int height, GLenum format, GLenum type,
                  const void* data);
// Formats "%s (%s)" of a step name and a reason into a 192-byte error text.
void gl_error_text(char* out, const char* step, const char* why);
