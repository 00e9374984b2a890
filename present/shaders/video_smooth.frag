#version 330 core
// Movie smoothing: an edge-preserving average that removes single-pixel speckle.
uniform sampler2D frame;
layout(std140) uniform Video {
    ivec4 src;
    vec4 video;
    vec4 tune;
    vec4 deblock;
};
out vec4 color;

vec3 px(ivec2 q) { return texelFetch(frame, clamp(q, ivec2(0), src.xy - 1), 0).rgb; }
float chmax(vec3 v) { return max(v.r, max(v.g, v.b)); }
float luma(vec3 v) { return dot(v, vec3(0.299, 0.587, 0.114)); }
float smooth_weight(vec3 c, vec3 n) {
    return clamp((tune.y - chmax(abs(n - c))) / (tune.y - tune.x), 0.0, 1.0);
}

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec3 c = texelFetch(frame, p, 0).rgb;
    float lc = luma(c);
    vec3 sum = c;
    float total = 1.0;
    ivec2 dirs[4] = ivec2[4](ivec2(1, 0), ivec2(0, 1), ivec2(1, 1), ivec2(1, -1));
    for (int j = 0; j < 4; ++j) {
        float k = j < 2 ? 1.0 / 6.0 : 0.25;
        vec3 a = px(p - dirs[j]), b = px(p + dirs[j]);
        float da = luma(a) - lc, db = luma(b) - lc;
        bool extremum = da * db > 0.0;
        float wa = (extremum || abs(da) < 0.002) ? smooth_weight(c, a) * k : 0.0;
        float wb = (extremum || abs(db) < 0.002) ? smooth_weight(c, b) * k : 0.0;
        sum += a * wa + b * wb;
        total += wa + wb;
    }
    color = vec4(sum / total, 1.0);
}
