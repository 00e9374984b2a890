#version 330 core
// Movie deblocking across the 8-pixel block edges along one direction: the two pixels
// on each side of an edge move toward each other where the jump is small and the blocks
// are calm inside.
uniform sampler2D frame;
layout(std140) uniform Video {
    ivec4 src;
    vec4 video;
    vec4 tune;
    vec4 deblock;
};
out vec4 color;
const ivec2 d = ivec2(0, 1);

vec3 px(ivec2 q) { return texelFetch(frame, clamp(q, ivec2(0), src.xy - 1), 0).rgb; }
int idot(ivec2 a, ivec2 b) { return a.x * b.x + a.y * b.y; }
float chmax(vec3 v) { return max(v.r, max(v.g, v.b)); }
float calm(vec3 a, vec3 b, vec3 c) { return max(chmax(abs(b - a)), chmax(abs(c - b))); }

vec3 jump(ivec2 e) {
    ivec2 along = ivec2(d.y, d.x);
    ivec2 start = e - (idot(e, along) & 7) * along;
    float step_ = 0.0, inner = 0.0, darkest = 1.0;
    for (int k = 0; k < 8; ++k) {
        ivec2 l = start + k * along;
        vec3 p0 = px(l - d), p1 = px(l - 2 * d), p2 = px(l - 3 * d);
        vec3 q0 = px(l), q1 = px(l + d), q2 = px(l + 2 * d);
        step_ = max(step_, chmax(abs(q0 - p0)));
        inner = max(inner, max(calm(p0, p1, p2), calm(q0, q1, q2)));
        darkest = min(darkest, min(chmax(p0), chmax(q0)));
    }
    if (darkest <= 0.0 || step_ <= inner) return vec3(0.0);
    float w = (1.0 - smoothstep(deblock.x, deblock.y, step_)) *
              (1.0 - smoothstep(deblock.z, deblock.w, inner));
    return (px(e) - px(e - d)) * w;
}

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    int i = idot(p, d) & 7;
    int n = idot(src.xy, d);
    ivec2 first = p - i * d;
    vec3 c = px(p);
    if (i < 2 && idot(first, d) > 0) c -= jump(first) * (i == 0 ? 0.375 : 0.125);
    if (i >= 6 && idot(first, d) + 8 < n) c += jump(first + 8 * d) * (i == 7 ? 0.375 : 0.125);
    color = vec4(c, 1.0);
}
