#version 330 core
// Presentation pass: the picture drawn into the viewport with sharp, linear or point
// sampling, optionally with the vivid look. Row 0 of the picture texture is its top row.
in vec2 uv;
out vec4 color;
uniform sampler2D picture_linear;
uniform sampler2D picture_point;
layout(std140) uniform Present {
    vec2 src;
    vec2 dst;
    int mode;
    int look;
    ivec2 pad;
};

vec2 sharp(vec2 p) {
    vec2 scale = max(dst / src, vec2(1.0));
    vec2 texel = p * src;
    vec2 base = floor(texel);
    vec2 c = fract(texel) - 0.5;
    vec2 range = 0.5 - 0.5 / scale;
    vec2 f = (c - clamp(c, -range, range)) * scale + 0.5;
    return (base + f) / src;
}

void main() {
    vec3 c;
    if (mode == 0) c = texture(picture_linear, sharp(uv)).rgb;
    else if (mode == 1) c = texture(picture_linear, uv).rgb;
    else c = texture(picture_point, uv).rgb;
    if (look == 1) {
        float l = dot(c, vec3(0.299, 0.587, 0.114));
        c = vec3(l) + 1.3 * (c - vec3(l));
        c = (c - 0.5) * 1.08 + 0.5;
        c = clamp(c, 0.0, 1.0);
    }
    color = vec4(clamp(c, 0.0, 1.0), 1.0);
}
