#version 330 core
// Movie convert: the 8-bit source picture into the floating-point working picture.
uniform sampler2D decoded;
layout(std140) uniform Video {
    ivec4 src;
    vec4 video;
    vec4 tune;
    vec4 deblock;
};
out vec4 color;
void main() {
    color = vec4(texelFetch(decoded, ivec2(gl_FragCoord.xy), 0).rgb, 1.0);
}
