#pragma once

namespace lumaquill {

// One baked camera state per output frame. The simulation runs in 64-bit floats; zoom, centre,
// cursor and pulse are stored narrowed to 32 bits.
struct CameraFrameState {
    double time = 0;        // output time of the frame, seconds
    double sourceTime = 0;  // position in the source video to show, seconds
    float zoom = 1;
    float centerX = 0.5f;
    float centerY = 0.5f;
    float cursorX = 0.5f;
    float cursorY = 0.5f;
    float cursorVelX = 0;
    float cursorVelY = 0;
    float clickPulse = 0;

    friend bool operator==(const CameraFrameState&, const CameraFrameState&) = default;
};

}  // namespace lumaquill
