// Fragment stage of the compositor. One source, several passes (LQ_PASS, set when the program is
// built) so that every effect is evaluated only where it shows:
//   BACKDROP_FIELD  the wallpaper, evaluated per texel of two small 10-bit textures (about 135
//                texels across the output's shorter side: the wallpaper is smooth), plain and
//                with the window's wide drop shadow applied (that shadow is as smooth)
//   BACKDROP     a band around the window's inner area, as far as its tight contact shadow
//                reaches: the plain field upscaled with one bilinear fetch, both shadows, the
//                dither
//   BACKDROP_FAR the rest of the backdrop: the shaded field and the dither only
//   WINDOW       the window's inner area: one trilinear source fetch per pixel, opaque
//   WINDOW_EDGE  the window's border strips: rounded corners, hairline rim, blended
//   CURSOR_RINGS a square around the cursor: reticle and click pulse
//   CURSOR       a small box around the pointer and its trail: pointer, shadow, motion blur
//   ORIGINAL     the unprocessed source filling the output
//   DIVIDER      the A/B split line and its handle
// Sizes, alphas and colours are the LQ_ constants of the prelude (SpringShading.h), lengths in
// reference pixels. Colours are sRGB, premultiplied. The target stores pixels in memory order
// B, G, R, A, so every pass writes its colour swizzled (.bgra). gl_FragCoord is in top-down output
// pixels.

uniform sampler2D uSource;
uniform sampler2D uField;  // the backdrop field

layout(location = 0) out vec4 fragColor;

float referencePixel() { return frameParams.x; }

vec2 windowCenter() { return 0.5 * (windowRect.xy + windowRect.zw); }
vec2 windowHalfSize() { return 0.5 * (windowRect.zw - windowRect.xy); }

// Signed distance to a rounded rectangle, negative inside.
float sdRoundRect(vec2 p, vec2 center, vec2 halfSize, float radius) {
    vec2 q = abs(p - center) - halfSize + radius;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
}

#if LQ_PASS == LQ_PASS_WINDOW || LQ_PASS == LQ_PASS_WINDOW_EDGE || LQ_PASS == LQ_PASS_ORIGINAL
in vec2 vSourceUv;  // the source seen through the camera viewport (or whole, for the original)
#elif LQ_PASS == LQ_PASS_BACKDROP || LQ_PASS == LQ_PASS_BACKDROP_FAR
in vec2 vFieldUv;
#endif

#if LQ_PASS == LQ_PASS_BACKDROP_FIELD || LQ_PASS == LQ_PASS_BACKDROP

// The window's drop shadow: a wide ambient part and a tight contact part, as the fraction of
// light taken away.
float wideShadow(vec2 frag) {
    float wide = max(sdRoundRect(frag, windowCenter() + vec2(0.0, shadowParams.x), windowHalfSize(),
                                 frameParams.y), 0.0) / shadowParams.y;
    return shadowParams.z * exp(-wide * wide);
}

float tightShadow(vec2 frag) {
    float tight = max(sdRoundRect(frag, windowCenter() + vec2(0.0, LQ_CONTACT_SHADOW_OFFSET * shadowParams.x),
                                  windowHalfSize(), frameParams.y), 0.0) /
                  (LQ_CONTACT_SHADOW_SPREAD * shadowParams.y);
    return LQ_CONTACT_SHADOW_STRENGTH * exp(-tight * tight);
}

#endif

#if LQ_PASS == LQ_PASS_BACKDROP_FIELD

layout(location = 1) out vec4 shadedColor;

// Soft colour fields over a gradient, all mixed from the style's own swatch colours; positions
// are in units of the output's shorter side from the centre, so the look does not depend on size.
vec3 backdrop(vec2 frag) {
    vec2 q = (frag - 0.5 * outputSize) / min(outputSize.x, outputSize.y);
    float t = clamp(0.5 + dot(q, gradient.xy) * gradient.z, 0.0, 1.0);
    vec3 col = mix(palette[0].rgb, palette[1].rgb, t * t * (3.0 - 2.0 * t) * gradient.w);
    for (int i = 0; i < 3; ++i) {
        vec2 d = q - blobs[i].xy;
        col = mix(col, blobColors[i].rgb, blobs[i].w * exp(-dot(d, d) / (blobs[i].z * blobs[i].z)));
    }
    float bandY = band.x + band.y * sin(q.x * band.z + band.w);
    float b = (q.y - bandY) / bandShape.x;
    col = mix(col, bandColor.rgb, bandColor.w * exp(-b * b));
    float vignette = bandShape.y * smoothstep(LQ_VIGNETTE_START, LQ_VIGNETTE_END,
                                              length(q * vec2(LQ_VIGNETTE_ASPECT, 1.0)));
    return mix(col, palette[3].rgb, vignette);
}

void springCompositeFragment() {
    // A field texel's centre stands for the centre of the output area it covers.
    vec2 frag = gl_FragCoord.xy * fieldParams.x;
    vec3 col = backdrop(frag);
    fragColor = vec4(col, 1.0);
    // Where the backdrop pass does not reach, the contact shadow is below a quarter of an 8-bit
    // step and the wide one is all there is.
    shadedColor = vec4(col * (1.0 - min(wideShadow(frag), LQ_SHADOW_CAP)), 1.0);
}

#elif LQ_PASS == LQ_PASS_BACKDROP || LQ_PASS == LQ_PASS_BACKDROP_FAR

// Interleaved gradient noise: a cheap, well spread threshold per pixel.
float ditherNoise(vec2 p) {
    return fract(LQ_DITHER_SCALE * fract(dot(p, LQ_DITHER_STEP)));
}

void springCompositeFragment() {
    vec2 frag = gl_FragCoord.xy;
    vec3 col = texture(uField, vFieldUv).rgb;
#if LQ_PASS == LQ_PASS_BACKDROP
    col *= 1.0 - min(wideShadow(frag) + tightShadow(frag), LQ_SHADOW_CAP);
#endif
    // Dithered to 8 bits after the float field, so the smooth gradients show no bands.
    col += (ditherNoise(frag) - 0.5) / 255.0;
    fragColor = vec4(col, 1.0).bgra;
}

#elif LQ_PASS == LQ_PASS_WINDOW

void springCompositeFragment() {
    fragColor = vec4(texture(uSource, vSourceUv).rgb, 1.0).bgra;  // level fixed by the sampler
}

#elif LQ_PASS == LQ_PASS_WINDOW_EDGE

void springCompositeFragment() {
    vec2 frag = gl_FragCoord.xy;
    float s = referencePixel();
    float sd = sdRoundRect(frag, windowCenter(), windowHalfSize(), frameParams.y);
    float coverage = clamp(0.5 - sd, 0.0, 1.0);
    vec3 col = texture(uSource, vSourceUv).rgb;
    // A faint light rim just inside the edge lifts the window off dark backdrops.
    float rim = clamp(1.0 - abs(sd + LQ_RIM_WIDTH * s) / (LQ_RIM_WIDTH * s), 0.0, 1.0);
    col = mix(col, LQ_RIM_COLOR, LQ_RIM_STRENGTH * rim);
    fragColor = vec4(col * coverage, coverage).bgra;
}

#elif LQ_PASS == LQ_PASS_CURSOR || LQ_PASS == LQ_PASS_CURSOR_RINGS

// Puts a layer of colour `c` and coverage `a` on top of the premultiplied `dst`.
void over(inout vec4 dst, vec3 c, float a) {
    dst = vec4(c * a, a) + dst * (1.0 - a);
}

const int kArrowCount = LQ_ARROW_POINTS;
// The pointer's outline, tip at the origin, one unit tall.
const vec2 kArrow[LQ_ARROW_POINTS] = LQ_ARROW;

float sdArrow(vec2 p) {
    float d = dot(p - kArrow[0], p - kArrow[0]);
    float s = 1.0;
    for (int i = 0, j = kArrowCount - 1; i < kArrowCount; j = i, ++i) {
        vec2 e = kArrow[j] - kArrow[i];
        vec2 w = p - kArrow[i];
        vec2 b = w - e * clamp(dot(w, e) / dot(e, e), 0.0, 1.0);
        d = min(d, dot(b, b));
        bvec3 c = bvec3(p.y >= kArrow[i].y, p.y < kArrow[j].y, e.x * w.y > e.y * w.x);
        if (all(c) || all(not(c))) s = -s;
    }
    return s * sqrt(d);
}

// The pointer with its white border, tip at `tip`, premultiplied; `soft` widens the edge ramp
// (in pixels) for the copies that make up the motion trail.
vec4 pointerLayer(vec2 frag, vec2 tip, float soft) {
    float s = referencePixel();
    float size = frameParams.w;
    float sd = sdArrow((frag - tip) / size) * size;
    vec4 layer = vec4(0.0);
    over(layer, LQ_POINTER_BORDER_COLOR, clamp(0.5 - (sd - LQ_POINTER_BORDER * s) / soft, 0.0, 1.0));
    over(layer, LQ_POINTER_INK, clamp(0.5 - sd / soft, 0.0, 1.0));
    return layer;
}

float pointerShadow(vec2 frag, vec2 tip) {
    float s = referencePixel();
    float size = frameParams.w;
    float d = max(sdArrow((frag - tip - vec2(0.0, LQ_POINTER_SHADOW_OFFSET * s)) / size) * size, 0.0) /
              (LQ_POINTER_SHADOW_SPREAD * s);
    return LQ_POINTER_SHADOW_ALPHA * exp(-d * d);
}

// Nothing of the cursor shows outside the window's rounded shape.
float insideWindow(vec2 frag) {
    return clamp(0.5 - sdRoundRect(frag, windowCenter(), windowHalfSize(), frameParams.y), 0.0, 1.0);
}

#if LQ_PASS == LQ_PASS_CURSOR_RINGS

void springCompositeFragment() {
    vec2 frag = gl_FragCoord.xy;
    float s = referencePixel();
    float dist = length(frag - cursorParams.xy);
    vec4 dst = vec4(0.0);

    float pulse = cursorRings.z;
    if (pulse > LQ_PULSE_VISIBLE) {
        float r = cursorRings.y;
        over(dst, LQ_PULSE_COLOR, LQ_PULSE_FILL_ALPHA * pulse * (1.0 - smoothstep(0.0, r, dist)));
        float ring = abs(dist - r) - (LQ_PULSE_RING_WIDTH + LQ_PULSE_RING_WIDTH_GROWTH * pulse) * s;
        over(dst, LQ_PULSE_COLOR, LQ_PULSE_RING_ALPHA * pulse * clamp(0.5 - ring, 0.0, 1.0));
    }
    if (showReticle == 1) {
        float ring = abs(dist - cursorRings.x);
        over(dst, LQ_RETICLE_HALO_COLOR,
             LQ_RETICLE_HALO_ALPHA * clamp(LQ_RETICLE_HALO_WIDTH * s + 0.5 - ring, 0.0, 1.0));
        over(dst, LQ_RETICLE_LINE_COLOR,
             LQ_RETICLE_LINE_ALPHA * clamp(LQ_RETICLE_LINE_WIDTH * s + 0.5 - ring, 0.0, 1.0));
    }
    fragColor = (dst * insideWindow(frag)).bgra;
}

#else

void springCompositeFragment() {
    vec2 frag = gl_FragCoord.xy;
    vec2 cursor = cursorParams.xy;
    vec4 dst = vec4(0.0);

    // Motion blur: a fading trail of soft copies back along the frame's motion, under the crisp
    // pointer at its current position.
    int taps = int(cursorRings.w);
    if (taps > 1) {
        vec2 blur = cursorParams.zw;
        float soft = max(1.0, length(blur) / float(taps - 1));
        vec4 trail = vec4(0.0);
        float total = 0.0;
        for (int i = 1; i < taps; ++i) {
            float f = float(i) / float(taps - 1);
            float weight = 1.0 - LQ_TRAIL_FADE * f;
            trail += weight * pointerLayer(frag, cursor - blur * f, soft);
            total += weight;
        }
        trail *= LQ_TRAIL_ALPHA / total;
        dst = trail;
    }
    over(dst, vec3(0.0), pointerShadow(frag, cursor));
    vec4 pointer = pointerLayer(frag, cursor, 1.0);
    dst = pointer + dst * (1.0 - pointer.a);
    fragColor = (dst * insideWindow(frag)).bgra;
}

#endif

#elif LQ_PASS == LQ_PASS_ORIGINAL

void springCompositeFragment() {
    fragColor = vec4(texture(uSource, vSourceUv).rgb, 1.0).bgra;  // the level is fixed by the sampler
}

#else  // LQ_PASS_DIVIDER

void over(inout vec4 dst, vec3 c, float a) {
    dst = vec4(c * a, a) + dst * (1.0 - a);
}

float sdSegment(vec2 p, vec2 a, vec2 b) {
    vec2 pa = p - a;
    vec2 ba = b - a;
    return length(pa - ba * clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0));
}

void springCompositeFragment() {
    vec2 frag = gl_FragCoord.xy;
    float s = referencePixel();
    vec2 knob = vec2(frameParams.z, 0.5 * outputSize.y);
    float dx = abs(frag.x - frameParams.z);
    vec4 dst = vec4(0.0);
    float glow = LQ_DIVIDER_GLOW_SPREAD * s;
    over(dst, vec3(0.0), LQ_DIVIDER_GLOW_ALPHA * exp(-(dx * dx) / (glow * glow)));
    over(dst, LQ_DIVIDER_LINE_COLOR,
         LQ_DIVIDER_LINE_ALPHA * clamp(max(LQ_DIVIDER_LINE_WIDTH * s, 1.0) + 0.5 - dx, 0.0, 1.0));

    float r = LQ_KNOB_RADIUS * s;
    float d = length(frag - knob);
    float shadow = max(length(frag - knob - vec2(0.0, LQ_KNOB_SHADOW_OFFSET * s)) - r, 0.0) /
                   (LQ_KNOB_SHADOW_SPREAD * s);
    over(dst, vec3(0.0), LQ_KNOB_SHADOW_ALPHA * exp(-shadow * shadow));
    over(dst, LQ_KNOB_COLOR, clamp(r + 0.5 - d, 0.0, 1.0));
    vec2 p = frag - knob;
    vec2 end = vec2(LQ_CHEVRON_INSET, LQ_CHEVRON_HALF_HEIGHT) * s;
    vec2 tip = vec2(LQ_CHEVRON_TIP, 0.0) * s;
    float chevrons =
        min(min(sdSegment(p, vec2(-end.x, -end.y), -tip), sdSegment(p, -tip, vec2(-end.x, end.y))),
            min(sdSegment(p, vec2(end.x, -end.y), tip), sdSegment(p, tip, end)));
    over(dst, LQ_CHEVRON_COLOR, clamp(LQ_CHEVRON_WIDTH * s + 0.5 - chevrons, 0.0, 1.0));
    fragColor = dst.bgra;
}

#endif
