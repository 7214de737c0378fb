// The uniform blocks both compositor stages read; placed in front of each stage's source.

precision highp float;
precision highp int;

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
    vec4 rects[LQ_RECT_COUNT];  // rectangles of every pass
};
// * set as the source sampler's minimum and maximum LOD for the passes that sample the source
