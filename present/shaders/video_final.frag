#version 330 core
// Movie final pass: Catmull-Rom enlargement held within the four nearest texels, into
// the output rectangle (window pixels, origin top-left), with the optional vivid look.
layout(origin_upper_left) in vec4 gl_FragCoord;
uniform sampler2D frame;
layout(std140) uniform Video {
    ivec4 src;
    vec4 video;
    vec4 tune;
    vec4 deblock;
};
out vec4 color;

vec3 px(ivec2 q) { return texelFetch(frame, clamp(q, ivec2(0), src.xy - 1), 0).rgb; }
float luma(vec3 v) { return dot(v, vec3(0.299, 0.587, 0.114)); }
vec4 weights(float a) {
    return vec4(((-0.5 * a + 1.0) * a - 0.5) * a, (1.5 * a - 2.5) * a * a + 1.0,
                ((-1.5 * a + 2.0) * a + 0.5) * a, (0.5 * a - 0.5) * a * a);
}

void main() {
    vec2 s = (gl_FragCoord.xy - video.xy) * vec2(src.xy) / video.zw;
    vec2 t = s - 0.5;
    vec2 f = floor(t);
    vec2 a = t - f;
    ivec2 b = ivec2(f);
    vec4 wx = weights(a.x), wy = weights(a.y);
    vec3 sum = vec3(0.0), lo = vec3(1e9), hi = vec3(-1e9);
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) {
            vec3 v = px(b + ivec2(k - 1, j - 1));
            sum += v * wx[k] * wy[j];
            if (j >= 1 && j <= 2 && k >= 1 && k <= 2) {
                lo = min(lo, v);
                hi = max(hi, v);
            }
        }
    vec3 c = clamp(clamp(sum, lo, hi), 0.0, 1.0);
    if (src.z == 1) {
        float l = luma(c);
        c = clamp(l + (c - l) * 1.3, 0.0, 1.0);
        c = clamp((c - 0.5) * 1.08 + 0.5, 0.0, 1.0);
    }
    color = vec4(c, 1.0);
}
