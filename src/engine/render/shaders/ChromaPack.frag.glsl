// BT.709 limited-range Cb and Cr of a composited frame at half width and half height, each the
// average of a 2x2 block (one bilinear fetch at the block's centre), four samples per texel.
precision highp float;
precision highp int;

uniform sampler2D uFrame;  // linear filtering, stores B, G, R, A
layout(location = 0) out vec4 outU;
layout(location = 1) out vec4 outV;

const vec3 kCbBgr = vec3(0.5, -0.385428, -0.114572);
const vec3 kCrBgr = vec3(-0.045847, -0.454153, 0.5);

vec3 blockAverage(float cx, float cy, vec2 size) {
    vec2 centre = min(vec2(2.0 * cx + 1.0, 2.0 * cy + 1.0), size - 0.5);
    return texture(uFrame, centre / size).rgb;
}

void main() {
    vec2 size = vec2(textureSize(uFrame, 0));
    float cx = floor(gl_FragCoord.x) * 4.0;
    float cy = floor(gl_FragCoord.y);
    vec3 b0 = blockAverage(cx, cy, size);
    vec3 b1 = blockAverage(cx + 1.0, cy, size);
    vec3 b2 = blockAverage(cx + 2.0, cy, size);
    vec3 b3 = blockAverage(cx + 3.0, cy, size);
    outU = (128.0 + 224.0 * vec4(dot(b0, kCbBgr), dot(b1, kCbBgr), dot(b2, kCbBgr), dot(b3, kCbBgr)))
           / 255.0;
    outV = (128.0 + 224.0 * vec4(dot(b0, kCrBgr), dot(b1, kCrBgr), dot(b2, kCrBgr), dot(b3, kCrBgr)))
           / 255.0;
}
