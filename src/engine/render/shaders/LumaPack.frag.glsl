// BT.709 limited-range luma of a composited frame, four samples packed per output texel so the
// read-back is a plain byte plane. The frame texture stores B, G, R, A in its r, g, b, a channels.
precision highp float;
precision highp int;

uniform sampler2D uFrame;
layout(location = 0) out vec4 fragColor;

const vec3 kLumaBgr = vec3(0.0722, 0.7152, 0.2126);

float luma(ivec2 p, ivec2 size) {
    vec3 bgr = texelFetch(uFrame, min(p, size - 1), 0).rgb;
    return (16.0 + 219.0 * dot(bgr, kLumaBgr)) / 255.0;
}

void main() {
    ivec2 size = textureSize(uFrame, 0);
    ivec2 p = ivec2(gl_FragCoord.xy) * ivec2(4, 1);
    fragColor = vec4(luma(p, size), luma(p + ivec2(1, 0), size), luma(p + ivec2(2, 0), size),
                     luma(p + ivec2(3, 0), size));
}
