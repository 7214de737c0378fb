// A decoded YUV frame (three planes, or Y plus interleaved UV when LQ_NV12 is 1) to RGB, with the
// frame's own matrix and range given as three rows: rgb[i] = dot(row[i].xyz, yuv) + row[i].w.
precision highp float;
precision highp int;

uniform sampler2D uPlaneY;
uniform sampler2D uPlaneU;  // interleaved U, V in r, g for NV12
uniform sampler2D uPlaneV;

layout(std140) uniform ColorConversion {
    vec4 rows[3];
};

layout(location = 0) out vec4 fragColor;

void main() {
    vec2 size = vec2(textureSize(uPlaneY, 0));
    vec2 uv = gl_FragCoord.xy / size;
    float y = texelFetch(uPlaneY, ivec2(gl_FragCoord.xy), 0).r;
#if LQ_NV12
    vec2 c = texture(uPlaneU, uv).rg;
#else
    vec2 c = vec2(texture(uPlaneU, uv).r, texture(uPlaneV, uv).r);
#endif
    vec3 yuv = vec3(y, c);
    vec3 rgb = vec3(dot(rows[0].xyz, yuv) + rows[0].w, dot(rows[1].xyz, yuv) + rows[1].w,
                    dot(rows[2].xyz, yuv) + rows[2].w);
    fragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
