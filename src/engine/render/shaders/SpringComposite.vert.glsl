// Vertex stage of the compositor. Each draw covers a few axis-aligned rectangles given in output
// pixels (top-left origin); one instance per rectangle, six vertices (two triangles) each. The
// pass being drawn is chosen with LQ_PASS when the program is built, which selects its rectangles.

layout(std140) uniform SpringUniforms {
    vec2 outputSize;
    vec2 sourceSize;
    vec2 cameraCenter;
    float zoom;
    float padding;
    vec2 cursorPos;
    vec2 cursorVel;
    float clickPulse;
    float cornerRadius;
    float motionBlur;
    int backdropStyle;
    int splitCompare;
    int showReticle;
    float time;
    float splitPos;
};

layout(std140) uniform SpringLayout {
    vec4 windowRect;     // x0, y0, x1, y1 in output pixels
    vec4 viewport;       // source viewport x, y, size (normalised); mip level in the window*
    vec4 frameParams;    // reference pixel scale, corner radius px, split column, pointer size px
    vec4 cursorParams;   // cursor x, y px; blur vector x, y px
    vec4 cursorRings;    // reticle radius px, pulse radius px, pulse strength, blur taps
    vec4 palette[4];     // backdrop colours; [3] is the darkest
    vec4 gradient;       // direction x, y, slope, colour mix from [0] to [1]
    vec4 blobs[3];       // centre x, y (shorter-side units from the frame centre), radius, strength
    vec4 blobColors[3];
    vec4 band;           // centre y, amplitude, frequency, phase
    vec4 bandColor;      // rgb, strength
    vec4 bandShape;      // band half width, vignette strength, mip level of the original*, -
    vec4 shadowParams;   // offset y px, spread px, strength, -
    vec4 fieldParams;    // output px per field texel; field uv per output px x, y; -
    vec4 rects[18];      // rectangles of every pass
};
// * set as the source sampler's minimum and maximum LOD for the passes that sample the source

// Where each pass's rectangles start in `rects`.
#if LQ_PASS == LQ_PASS_BACKDROP
#define LQ_RECT_BASE 0
#elif LQ_PASS == LQ_PASS_BACKDROP_FAR
#define LQ_RECT_BASE 14
#elif LQ_PASS == LQ_PASS_WINDOW
#define LQ_RECT_BASE 4
#elif LQ_PASS == LQ_PASS_WINDOW_EDGE
#define LQ_RECT_BASE 5
#elif LQ_PASS == LQ_PASS_CURSOR
#define LQ_RECT_BASE 9
#elif LQ_PASS == LQ_PASS_ORIGINAL || LQ_PASS == LQ_PASS_BACKDROP_FIELD
#define LQ_RECT_BASE 10
#else
#define LQ_RECT_BASE 11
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
}
