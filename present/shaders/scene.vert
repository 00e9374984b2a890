#version 330 core
// Enhanced scene: a quad in target pixels (y down) from the vertex index. Render targets
// keep their top row at row 0, like every picture the presenter samples.
layout(std140) uniform Draw {
    vec4 quad;
    vec4 dest;
    vec4 win;
    ivec4 clip;
    vec4 scale;
    vec4 enh;
};
out vec2 px;
void main() {
    vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vec2 p = mix(quad.xy, quad.zw, c);
    px = p;
    gl_Position = vec4(p.x / scale.x * 2.0 - 1.0, p.y / scale.y * 2.0 - 1.0, 0.0, 1.0);
}
