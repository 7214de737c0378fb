#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/CpuFrame.h"
#include "engine/render/CpuSourceImage.h"
#include "engine/render/RenderTestSupport.h"
#include "engine/render/RowPool.h"

namespace lumaquill::render_detail {
namespace {

struct Yuv {
    std::vector<std::uint8_t> y, u, v;
    bool operator==(const Yuv&) const = default;
};

Yuv render(const CpuFrame& frame, RowPool& pool, CpuFrameMemory* memory) {
    const int cw = (frame.width() + 1) / 2, ch = (frame.height() + 1) / 2;
    Yuv out{std::vector<std::uint8_t>(static_cast<std::size_t>(frame.width()) * frame.height()),
            std::vector<std::uint8_t>(static_cast<std::size_t>(cw) * ch),
            std::vector<std::uint8_t>(static_cast<std::size_t>(cw) * ch)};
    frame.renderYUV420P(pool, out.y.data(), frame.width(), out.u.data(), cw, out.v.data(), cw, memory);
    return out;
}

CameraFrameState state(double time, float zoom, float center, float cursorX, float cursorY, float pulse) {
    return test::camera(zoom, center, center, cursorX, cursorY, 0.3f, 0, pulse, time);
}

// A sequence through one memory gives, frame by frame, the bytes of frames made from scratch: at
// rest with the cursor moving and clicking (where the inside is copied), while the camera moves,
// when the picture changes in place, and in the split view. Odd and even output sizes.
TEST(CpuFrameReuseTest, FramesFromMemoryEqualFramesFromScratch) {
    RowPool pool(2);
    for (const auto [width, height] : {std::pair{640, 360}, std::pair{641, 361}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        auto picture = std::make_shared<CpuSourceImage>(800, 500);
        picture->assign(test::noiseImage(800, 500, 1));
        SpringZoomSettings settings;
        CpuFrameMemory memory;
        struct Step {
            CameraFrameState camera;
            std::int32_t compare = 0;
            bool newPicture = false;
            bool reuses = false;
        };
        // A rest is copied from its third frame on (the first shows the view, the second keeps it).
        const Step steps[] = {
            {state(0.00, 1.6f, 0.4f, 0.30f, 0.30f, 0)},
            {state(0.02, 1.6f, 0.4f, 0.32f, 0.31f, 0)},
            {state(0.04, 1.6f, 0.4f, 0.36f, 0.33f, 0.8f), 0, false, true},
            {state(0.06, 1.6f, 0.4f, 0.38f, 0.34f, 0.6f), 0, false, true},
            {state(0.08, 1.7f, 0.4f, 0.38f, 0.34f, 0.5f)},  // the camera moves
            {state(0.10, 1.7f, 0.4f, 0.70f, 0.60f, 0)},
            {state(0.12, 1.7f, 0.4f, 0.70f, 0.60f, 0), 0, false, true},
            {state(0.14, 1.7f, 0.4f, 0.70f, 0.60f, 0), 0, true},  // the picture changes
            {state(0.16, 1.7f, 0.4f, 0.71f, 0.60f, 0)},
            {state(0.18, 1.7f, 0.4f, 0.72f, 0.60f, 0), 0, false, true},
            {state(0.20, 1.7f, 0.4f, 0.72f, 0.60f, 0), 1},  // split view
            {state(0.22, 1.7f, 0.4f, 0.73f, 0.60f, 0)},
            {state(0.24, 1.7f, 0.4f, 0.74f, 0.60f, 0), 0, false, true},
        };
        int index = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE("frame " + std::to_string(index++));
            if (step.newPicture) picture->assign(test::noiseImage(800, 500, 2));  // in place
            const CpuFrame frame(picture, width, height, step.camera, settings, step.compare);
            const Yuv reused = render(frame, pool, &memory);
            EXPECT_TRUE(reused == render(frame, pool, nullptr));
            if (step.reuses) {
                EXPECT_GT(memory.reusedPixels, width * height / 4);
            } else {
                EXPECT_EQ(memory.reusedPixels, 0);
            }
        }
    }
}

}  // namespace
}  // namespace lumaquill::render_detail
