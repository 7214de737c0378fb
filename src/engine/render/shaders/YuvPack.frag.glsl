// BT.709 limited-range Y, Cb and Cr of a composited frame in one pass. Each fragment covers a
// block of 16 x 2 frame pixels: it writes the 16 luma samples of each of the two rows (one byte
// per sample, four per 32-bit word, first sample in the lowest byte) and the 8 Cb and 8 Cr
// samples of the block, each the average of a 2x2 group of the same fetches. Pixels past the
// frame's right or bottom edge repeat the last column or row, so a half block at an odd edge
// averages the pixels that exist. The frame texture stores B, G, R, A in its r, g, b, a channels.
precision highp float;
precision highp int;

uniform highp sampler2D uFrame;
layout(location = 0) out uvec4 outLumaEven;  // row 2y
layout(location = 1) out uvec4 outLumaOdd;   // row 2y + 1
layout(location = 2) out uvec4 outChroma;    // Cb 0..3, Cb 4..7, Cr 0..3, Cr 4..7

const vec3 kLumaBgr = vec3(0.0722, 0.7152, 0.2126);
const vec3 kCbBgr = vec3(0.5, -0.385428, -0.114572);
const vec3 kCrBgr = vec3(-0.045847, -0.454153, 0.5);

uint lumaByte(vec3 bgr) { return uint(16.5 + 219.0 * dot(bgr, kLumaBgr)); }
uint chromaByte(vec3 bgr, vec3 weights) {
    return uint(clamp(128.5 + 224.0 * dot(bgr, weights), 0.0, 255.0));
}

void main() {
    ivec2 last = textureSize(uFrame, 0) - 1;
    ivec2 origin = ivec2(gl_FragCoord.xy) * ivec2(16, 2);
    int row0 = min(origin.y, last.y);
    int row1 = min(origin.y + 1, last.y);
    uvec4 even = uvec4(0u);
    uvec4 odd = uvec4(0u);
    uvec4 chroma = uvec4(0u);
    for (int word = 0; word < 4; ++word) {
        for (int pair = 0; pair < 2; ++pair) {
            int x0 = min(origin.x + 4 * word + 2 * pair, last.x);
            int x1 = min(origin.x + 4 * word + 2 * pair + 1, last.x);
            vec3 a = texelFetch(uFrame, ivec2(x0, row0), 0).rgb;
            vec3 b = texelFetch(uFrame, ivec2(x1, row0), 0).rgb;
            vec3 c = texelFetch(uFrame, ivec2(x0, row1), 0).rgb;
            vec3 d = texelFetch(uFrame, ivec2(x1, row1), 0).rgb;
            int shift = 16 * pair;
            even[word] |= (lumaByte(a) << uint(shift)) | (lumaByte(b) << uint(shift + 8));
            odd[word] |= (lumaByte(c) << uint(shift)) | (lumaByte(d) << uint(shift + 8));
            vec3 average = 0.25 * (a + b + c + d);
            // Chroma sample 2 * word + pair: word word / 2, byte (word % 2) * 2 + pair.
            uint chromaShift = uint(8 * ((word % 2) * 2 + pair));
            chroma[word / 2] |= chromaByte(average, kCbBgr) << chromaShift;
            chroma[2 + word / 2] |= chromaByte(average, kCrBgr) << chromaShift;
        }
    }
    outLumaEven = even;
    outLumaOdd = odd;
    outChroma = chroma;
}
