/*
 * Checks rotatedFrame by building small frames whose pixels are letters, turning them, and reading
 * the letters back. This shows that every plane turned clockwise with width and height swapped as
 * needed, and that pts and the colour tag came along. Untagged frames keep the colour matrix
 * implied by their size before turning.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/media/FFmpegHandles.h"
#include "engine/media/FrameRotation.h"

namespace lumaquill {
namespace {

// A frame of the given size whose pixels (in every plane) are letters row by row: "abc/def".
FramePtr letterFrame(AVPixelFormat format, int width, int height) {
    FramePtr frame = makeFrame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    // BGRA is a single packed plane of 4 bytes per pixel. YUV 4:2:0 has three planes of one byte
    // each.
    const int planes = format == AV_PIX_FMT_BGRA ? 1 : 3;
    for (int plane = 0; plane < planes; ++plane) {
        // Chroma sizes round up, so a width of 3 gives 2 chroma columns and a height of 2 gives 1
        // row.
        const int w = plane == 0 ? width : (width + 1) / 2;
        const int h = plane == 0 ? height : (height + 1) / 2;
        const int bytes = format == AV_PIX_FMT_BGRA ? 4 : 1;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int b = 0; b < bytes; ++b) {
                    // The value is 'a' + y·w + x, so 3 x 2 luma reads "abc/def" and 2 x 1 chroma
                    // reads "ab". All four bytes of a BGRA pixel get the same letter.
                    frame->data[plane][y * frame->linesize[plane] + x * bytes + b] =
                        static_cast<std::uint8_t>('a' + y * w + x);
                }
            }
        }
    }
    return frame;
}

// A plane's letters, rows separated by '/' (the first byte of each pixel).
std::string letters(const AVFrame& frame, int plane, int width, int height, int bytes) {
    std::string text;
    for (int y = 0; y < height; ++y) {
        if (y) text += '/';
        for (int x = 0; x < width; ++x)
            text += static_cast<char>(frame.data[plane][y * frame.linesize[plane] + x * bytes]);
    }
    return text;
}

TEST(FrameRotation, TurnsEveryPlaneClockwise) {
    // Luma 3 x 2 "abc/def"; chroma 2 x 1 "ab".
    const struct {
        int degrees;
        const char* luma;
        const char* chroma;
    } cases[] = {
        {0, "abc/def", "ab"},
        {90, "da/eb/fc", "a/b"},
        {180, "fed/cba", "ba"},
        {270, "cf/be/ad", "b/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const FramePtr source = letterFrame(AV_PIX_FMT_YUV420P, 3, 2);
        source->pts = 42;
        source->colorspace = AVCOL_SPC_BT709;
        const FramePtr turned = rotatedFrame(*source, c.degrees);
        // Quarter turns of 90 and 270 degrees swap width and height, and so do the chroma sizes: 2
        // x 1 becomes 1 x 2.
        const bool swap = c.degrees == 90 || c.degrees == 270;
        ASSERT_EQ(turned->width, swap ? 2 : 3);
        ASSERT_EQ(turned->height, swap ? 3 : 2);
        EXPECT_EQ(turned->pts, 42);
        EXPECT_EQ(turned->colorspace, AVCOL_SPC_BT709);
        EXPECT_EQ(letters(*turned, 0, turned->width, turned->height, 1), c.luma);
        for (int plane = 1; plane <= 2; ++plane) {
            EXPECT_EQ(letters(*turned, plane, swap ? 1 : 2, swap ? 2 : 1, 1), c.chroma);
        }
    }

    const FramePtr bgra = letterFrame(AV_PIX_FMT_BGRA, 3, 2);
    const FramePtr turned = rotatedFrame(*bgra, 90);
    EXPECT_EQ(letters(*turned, 0, 2, 3, 4), "da/eb/fc");
    // Row 1, pixel 1 of the turned picture is 'b'. Its last byte at offset 4 + 3 must also be 'b',
    // which shows the pixel moved as a whole.
    EXPECT_EQ(turned->data[0][turned->linesize[0] + 4 + 3], 'b');  // all four bytes move together
}

// An untagged SD picture keeps the BT.601 matrix its size implied before it was turned upright.
TEST(FrameRotation, UntaggedPicturesKeepTheMatrixOfTheirStoredSize) {
    // Neither frame sets a colorspace. After a 90-degree turn, 720 x 480 must still get SMPTE 170M
    // and 1920 x 1080 must get BT.709.
    for (const auto& [width, height, matrix] :
         {std::tuple{720, 480, AVCOL_SPC_SMPTE170M}, {1920, 1080, AVCOL_SPC_BT709}}) {
        const FramePtr source = letterFrame(AV_PIX_FMT_YUV420P, width, height);
        EXPECT_EQ(rotatedFrame(*source, 90)->colorspace, matrix) << width;
    }
}

}  // namespace
}  // namespace lumaquill
