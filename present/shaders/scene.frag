#version 330 core
// Enhanced scene: a palette-indexed plane or sprite drawn from its 16-bit texels with the
// nearest, Catmull-Rom, sharp-bilinear or bilinear filter; transparency and the colour
// remap are resolved texel by texel.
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

vec4 bilinear_texel(vec2 u, vec2 grow) {
    vec2 q = u - 0.5;
    vec2 b = floor(q);
    vec2 f = fract(q);
    f = clamp((f - 0.5) * max(grow, vec2(1.0)) + 0.5, 0.0, 1.0);
    ivec2 ib = ivec2(b);
    vec4 a = texel(ib), bb = texel(ib + ivec2(1, 0)), cc = texel(ib + ivec2(0, 1)),
         d = texel(ib + ivec2(1, 1));
    float ca = (1.0 - f.x) * (1.0 - f.y) * a.a, cb = f.x * (1.0 - f.y) * bb.a,
          cc_ = (1.0 - f.x) * f.y * cc.a, cd = f.x * f.y * d.a;
    float total = ca + cb + cc_ + cd;
    vec3 rgb = (ca * a.rgb + cb * bb.rgb + cc_ * cc.rgb + cd * d.rgb) / max(total, 0.00001);
    return vec4(rgb, total);
}

bool source_position(out vec2 u) {
    vec2 logical = px * vec2(320.0, 200.0) / scale.xy;
    ivec2 cell = ivec2(floor(logical));
    if (cell.x < clip.x || cell.y < clip.y || cell.x >= clip.z || cell.y >= clip.w) return false;
    u = (logical - dest.xy) / dest.zw * win.zw;
    if (scale.w > 0.5) u.x = win.z - u.x;
    u += win.xy;
    if (enh.w > 0.5 && (any(lessThan(u, win.xy)) || any(greaterThanEqual(u, win.xy + win.zw))))
        return false;
    return true;
}

void main() {
    vec2 u;
    if (!source_position(u)) discard;
    vec2 grow = (scale.xy / vec2(320.0, 200.0)) * dest.zw / win.zw;
    vec4 r;
    if (scale.z < 0.5) r = texel(ivec2(floor(u)));
    else if (scale.z < 1.5)
        r = min(grow.x, grow.y) >= 1.5 ? smooth_texel(u) : bilinear_texel(u, vec2(1.0));
    else if (scale.z < 2.5) r = bilinear_texel(u, grow);
    else r = bilinear_texel(u, vec2(1.0));
    if (r.a <= 0.0) discard;
    color = r;
}
