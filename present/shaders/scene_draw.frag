#version 330 core
// Enhanced sprite draw: the enlarged, premultiplied texture sampled linearly as the sprite.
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
uniform sampler2D enhanced;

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
    float inset = 0.5 / enh.x;
    u = clamp(u, win.xy + inset, win.xy + win.zw - inset);
    vec4 c = textureLod(enhanced, u / enh.yz, 0.0);
    if (c.a <= 0.0) discard;
    color = vec4(clamp(c.rgb / c.a, 0.0, 1.0), clamp((c.a - 0.5) * 1.5 + 0.5, 0.0, 1.0));
}
