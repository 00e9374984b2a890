#version 330 core
// Enhanced sprite build: Catmull-Rom enlargement with contrast-adaptive sharpening into
// a premultiplied RGBA texture.
layout(std140) uniform Draw {
    vec4 quad;
    vec4 dest;
    vec4 win;
    ivec4 clip;
    vec4 scale;
    vec4 enh;
};
in vec2 px;
out vec4 color;
uniform usampler2D indices;
uniform usampler2D shade;
uniform sampler2D palette;

vec4 texel(ivec2 t) {
    ivec2 lo = ivec2(win.xy), hi = ivec2(win.xy + win.zw) - 1;
    t = clamp(t, lo, hi);
    uint v = texelFetch(indices, t, 0).r;
    uint i = texelFetch(shade, ivec2(int(v & 255u), 0), 0).r;
    return vec4(texelFetch(palette, ivec2(int(i), 0), 0).rgb, float((v >> 8) & 1u));
}

vec4 cr_weights(float a) {
    return vec4(((-0.5 * a + 1.0) * a - 0.5) * a, (1.5 * a - 2.5) * a * a + 1.0,
                ((-1.5 * a + 2.0) * a + 0.5) * a, (0.5 * a - 0.5) * a * a);
}

vec4 smooth_texel(vec2 u) {
    vec2 t = u - 0.5;
    vec2 b = floor(t);
    vec2 a = fract(t);
    vec4 wx = cr_weights(a.x), wy = cr_weights(a.y);
    vec3 sum = vec3(0.0), bsum = vec3(0.0), lo = vec3(1e9), hi = vec3(-1e9);
    float weight = 0.0, cover = 0.0;
    ivec2 ib = ivec2(b);
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) {
            vec4 c = texel(ib + ivec2(k - 1, j - 1));
            float w = wx[k] * wy[j] * c.a;
            sum += w * c.rgb;
            weight += w;
            if (j >= 1 && j <= 2 && k >= 1 && k <= 2) {
                float bx = k == 1 ? 1.0 - a.x : a.x, by = j == 1 ? 1.0 - a.y : a.y;
                float bl = bx * by * c.a;
                bsum += bl * c.rgb;
                cover += bl;
                if (c.a > 0.5) {
                    lo = min(lo, c.rgb);
                    hi = max(hi, c.rgb);
                }
            }
        }
    vec3 rgb = weight > 0.5 ? clamp(sum / weight, lo, hi) : bsum / max(cover, 0.00001);
    return vec4(rgb, cover);
}

void main() {
    float f = enh.x;
    vec2 u = px / f;
    float s = 1.0 / f;
    vec4 e = smooth_texel(u);
    if (e.a <= 0.0) {
        color = vec4(0.0);
        return;
    }
    vec4 n[4] = vec4[4](smooth_texel(u + vec2(0.0, -s)), smooth_texel(u + vec2(-s, 0.0)),
                        smooth_texel(u + vec2(s, 0.0)), smooth_texel(u + vec2(0.0, s)));
    vec3 mn = e.rgb, mx = e.rgb, ring = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        vec3 c = n[i].a <= 0.0 ? e.rgb : n[i].rgb;
        mn = min(mn, c);
        mx = max(mx, c);
        ring += c;
    }
    vec3 amp = sqrt(clamp(min(mn, 1.0 - mx) / max(mx, vec3(0.0001)), 0.0, 1.0));
    float peak = -1.0 / mix(8.0, 5.0, enh.w);
    float w = amp.g * peak;
    vec3 rgb = clamp((w * ring + e.rgb) / (1.0 + 4.0 * w), 0.0, 1.0);
    rgb = clamp(rgb, mn, mx);
    color = vec4(rgb * e.a, e.a);
}
