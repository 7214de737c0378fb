// Vertex stage of the compositor. Each draw covers a few axis-aligned rectangles given in output
// pixels (top-left origin); one instance per rectangle, six vertices (two triangles) each. The
// pass being drawn is chosen with LQ_PASS when the program is built, which selects its rectangles.

// Where each pass's rectangles start in `rects`.
#if LQ_PASS == LQ_PASS_BACKDROP
#define LQ_RECT_BASE LQ_RECTS_BACKDROP
#elif LQ_PASS == LQ_PASS_BACKDROP_FAR
#define LQ_RECT_BASE LQ_RECTS_BACKDROP_FAR
#elif LQ_PASS == LQ_PASS_WINDOW
#define LQ_RECT_BASE LQ_RECTS_WINDOW
#elif LQ_PASS == LQ_PASS_WINDOW_EDGE
#define LQ_RECT_BASE LQ_RECTS_WINDOW_EDGE
#elif LQ_PASS == LQ_PASS_CURSOR
#define LQ_RECT_BASE LQ_RECT_CURSOR
#elif LQ_PASS == LQ_PASS_CURSOR_RINGS
#define LQ_RECT_BASE LQ_RECT_CURSOR_RINGS
#elif LQ_PASS == LQ_PASS_ORIGINAL || LQ_PASS == LQ_PASS_BACKDROP_FIELD
#define LQ_RECT_BASE LQ_RECT_ORIGINAL
#else
#define LQ_RECT_BASE LQ_RECTS_DIVIDER
#endif

// Texture coordinates are affine in the output pixel, so they are computed here per vertex and
// interpolated exactly, leaving the fragment stages no per-pixel arithmetic for them.
#if LQ_PASS == LQ_PASS_WINDOW || LQ_PASS == LQ_PASS_WINDOW_EDGE || LQ_PASS == LQ_PASS_ORIGINAL
out vec2 vSourceUv;
#elif LQ_PASS == LQ_PASS_BACKDROP || LQ_PASS == LQ_PASS_BACKDROP_FAR
out vec2 vFieldUv;
#endif

void springCompositeVertex() {
    vec4 r = rects[LQ_RECT_BASE + gl_InstanceID];
    int v = gl_VertexID;
    vec2 corner = vec2((v == 1 || v == 3 || v == 4) ? 1.0 : 0.0,
                       (v == 2 || v == 4 || v == 5) ? 1.0 : 0.0);
    vec2 p = mix(r.xy, r.zw, corner);
    // Output pixel row 0 lands on framebuffer row 0, which is the first row read back: the
    // framebuffer holds the picture top row first, and gl_FragCoord is in top-down pixels.
    gl_Position = vec4(p / outputSize * 2.0 - 1.0, 0.0, 1.0);
#if LQ_PASS == LQ_PASS_WINDOW || LQ_PASS == LQ_PASS_WINDOW_EDGE
    vSourceUv = viewport.xy + (p - windowRect.xy) / (windowRect.zw - windowRect.xy) * viewport.z;
#elif LQ_PASS == LQ_PASS_ORIGINAL
    vSourceUv = p / outputSize;
#elif LQ_PASS == LQ_PASS_BACKDROP || LQ_PASS == LQ_PASS_BACKDROP_FAR
    vFieldUv = p * fieldParams.yz;
#endif
}
