#version 330 core
// One triangle covering the viewport; uv (0,0) at its top-left, (1,1) at its bottom-right.
out vec2 uv;
void main() {
    vec2 t = vec2(float((gl_VertexID * 2) & 2), float(gl_VertexID & 2));
    uv = t;
    gl_Position = vec4(2.0 * t.x - 1.0, 1.0 - 2.0 * t.y, 0.0, 1.0);
}
