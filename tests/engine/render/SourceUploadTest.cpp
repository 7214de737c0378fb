/*
 * Checks that textures made from raw video frame buffers and from QImages keep their pixels. Each
 * test uploads a known picture to the shared compositor and renders it back unprocessed at its own
 * size. It then compares chosen pixels within one or two levels. The cases cover BGRA with padded
 * rows, updates that keep the texture's size, planar and interleaved YUV under each matrix and
 * range, other QImage formats, and inputs that must be refused.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/RenderTestSupport.h"

namespace lumaquill {
namespace {

using test::channelDistance;
using test::sharedCompositor;

// The unprocessed frame of a texture, at the texture's own size.
QImage originalOf(const SourceTexture& texture) {
    // Mode 2 with a default camera and default settings. A failed render is recorded as a test
    // failure and gives an empty image.
    auto image = sharedCompositor().renderImage(texture, texture.width(), texture.height(), {}, {}, 2);
    EXPECT_TRUE(image);
    return image.value_or(QImage());
}

// A BGRA frame with padded rows: left half one colour, right half another.
struct BgraFrame {
    int width, height, stride;
    std::vector<std::uint8_t> bytes;
    // Each row is 12 bytes longer than its pixels, and the whole buffer starts as 0x5A filler. An
    // upload that ignored the stride would pick up filler bytes and rows shifted by 12 bytes each.
    BgraFrame(int w, int h, QRgb left, QRgb right) : width(w), height(h), stride(w * 4 + 12) {
        bytes.assign(static_cast<std::size_t>(stride) * h, 0x5A);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Columns from w/2 onward take the right colour. For w = 40, columns 0–19 are left
                // and 20–39 are right.
                const QRgb c = x < w / 2 ? left : right;
                std::uint8_t* p = &bytes[static_cast<std::size_t>(y) * stride + 4 * x];
                // Bytes are written in blue, green, red, alpha order, as the bgra format is laid
                // out.
                p[0] = qBlue(c);
                p[1] = qGreen(c);
                p[2] = qRed(c);
                p[3] = 255;
            }
        }
    }
    // The buffer points into bytes, so this BgraFrame must outlive any use of the returned buffer.
    VideoFrameBuffer buffer() const {
        VideoFrameBuffer b;
        b.format = VideoPixelFormat::bgra;
        b.width = width;
        b.height = height;
        b.planes[0] = bytes.data();
        b.strides[0] = stride;
        return b;
    }
};

TEST(SourceUploadTest, BgraFrameWithPaddedRows) {
    BgraFrame frame(40, 24, qRgb(200, 30, 60), qRgb(10, 120, 250));
    auto texture = sharedCompositor().makeTexture(frame.buffer());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 40);
    const QImage out = originalOf(*texture);
    EXPECT_LE(channelDistance(out.pixel(5, 12), qRgb(200, 30, 60)), 1);
    EXPECT_LE(channelDistance(out.pixel(35, 12), qRgb(10, 120, 250)), 1);
}

TEST(SourceUploadTest, UpdateReplacesThePixelsOfTheSameSizeOnly) {
    BgraFrame first(32, 16, qRgb(255, 0, 0), qRgb(255, 0, 0));
    BgraFrame second(32, 16, qRgb(0, 255, 0), qRgb(0, 0, 255));
    auto texture = sharedCompositor().makeTexture(first.buffer());
    ASSERT_TRUE(texture);
    // A frame of the same 32×16 size replaces the pixels: green on the left and blue on the right,
    // where red was before.
    ASSERT_TRUE(sharedCompositor().updateTexture(*texture, second.buffer()));
    QImage out = originalOf(*texture);
    EXPECT_LE(channelDistance(out.pixel(2, 8), qRgb(0, 255, 0)), 1);
    EXPECT_LE(channelDistance(out.pixel(30, 8), qRgb(0, 0, 255)), 1);

    BgraFrame other(16, 16, qRgb(9, 9, 9), qRgb(9, 9, 9));
    // A 16-wide frame does not match the 32-wide texture and is refused. The later render shows
    // the second frame's green is still there.
    EXPECT_FALSE(sharedCompositor().updateTexture(*texture, other.buffer()));
    out = originalOf(*texture);
    EXPECT_LE(channelDistance(out.pixel(2, 8), qRgb(0, 255, 0)), 1);
}

struct YuvCase {
    const char* name;
    VideoPixelFormat format;
    VideoColorMatrix matrix;
    VideoColorRange range;
    int y, u, v;  // one constant sample per plane
    QRgb expected;
};

class YuvUploadTest : public ::testing::TestWithParam<YuvCase> {};

TEST_P(YuvUploadTest, ConvertsWithTheFramesMatrixAndRange) {
    const YuvCase& c = GetParam();
    // The 30×18 luma plane has 9 chroma rows, which is 4:2:0 subsampling. A luma stride of 32 pads
    // each row by 2 bytes.
    const int w = 30, h = 18, ch = 9;
    // NV12 interleaves U and V in one plane, so its 15 chroma pairs need 30 bytes per row and get
    // a stride of 32. The separate yuv420p planes need 15 bytes and get 16.
    const int yStride = 32, cStride = c.format == VideoPixelFormat::nv12 ? 32 : 16;
    std::vector<std::uint8_t> yPlane(yStride * h, static_cast<std::uint8_t>(c.y));
    std::vector<std::uint8_t> uPlane(cStride * ch, static_cast<std::uint8_t>(c.u));
    std::vector<std::uint8_t> vPlane(cStride * ch, static_cast<std::uint8_t>(c.v));
    if (c.format == VideoPixelFormat::nv12) {
        // U goes at even offsets and V at odd offsets across the interleaved plane.
        for (int i = 0; i + 1 < cStride * ch; i += 2) {
            uPlane[i] = static_cast<std::uint8_t>(c.u);
            uPlane[i + 1] = static_cast<std::uint8_t>(c.v);
        }
    }
    VideoFrameBuffer frame;
    frame.format = c.format;
    frame.width = w;
    frame.height = h;
    frame.matrix = c.matrix;
    frame.range = c.range;
    frame.planes = {yPlane.data(), uPlane.data(), vPlane.data()};
    frame.strides = {yStride, cStride, cStride};
    // NV12 has no third plane. With it set to null, V can only come from the interleaved plane.
    if (c.format == VideoPixelFormat::nv12) frame.planes[2] = nullptr;
    auto texture = sharedCompositor().makeTexture(frame);
    ASSERT_TRUE(texture);
    const QImage out = originalOf(*texture);
    // Pixel (7, 9) lies inside the uniform picture. The tolerance of 2 allows for conversion
    // rounding.
    EXPECT_LE(channelDistance(out.pixel(7, 9), c.expected), 2)
        << std::hex << out.pixel(7, 9) << " want " << c.expected;
}

// Each case is named from its name field, so a failure names the format, matrix and range.
INSTANTIATE_TEST_SUITE_P(Formats, YuvUploadTest,
                         ::testing::Values(
                             // BT.709 limited: pure red is Y 63, Cb 102, Cr 240.
                             YuvCase{"yuv420p709", VideoPixelFormat::yuv420p, VideoColorMatrix::bt709,
                                     VideoColorRange::limited, 63, 102, 240, qRgb(255, 0, 0)},
                             YuvCase{"nv12709", VideoPixelFormat::nv12, VideoColorMatrix::bt709,
                                     VideoColorRange::limited, 63, 102, 240, qRgb(255, 0, 0)},
                             // BT.601 limited: pure blue is Y 41, Cb 240, Cr 110.
                             YuvCase{"yuv420p601", VideoPixelFormat::yuv420p, VideoColorMatrix::bt601,
                                     VideoColorRange::limited, 41, 240, 110, qRgb(0, 0, 255)},
                             // Full range grey.
                             YuvCase{"yuv420pFull", VideoPixelFormat::yuv420p, VideoColorMatrix::bt709,
                                     VideoColorRange::full, 128, 128, 128, qRgb(128, 128, 128)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each step breaks one rule: a stride of 16 for 8 four-byte pixels, a null first plane, a planar
// format without chroma planes, and an empty QImage. Each must give no texture.
TEST(SourceUploadTest, MalformedFramesAndImagesGiveNothing) {
    std::vector<std::uint8_t> bytes(64 * 4);
    VideoFrameBuffer frame;
    frame.width = 8;
    frame.height = 8;
    frame.planes[0] = bytes.data();
    frame.strides[0] = 16;  // shorter than a row
    EXPECT_FALSE(sharedCompositor().makeTexture(frame));
    frame.strides[0] = 32;
    frame.planes[0] = nullptr;
    EXPECT_FALSE(sharedCompositor().makeTexture(frame));
    frame.planes[0] = bytes.data();
    frame.format = VideoPixelFormat::yuv420p;  // chroma planes missing
    EXPECT_FALSE(sharedCompositor().makeTexture(frame));
    EXPECT_FALSE(sharedCompositor().makeTexture(QImage()));
}

// RGB888 uses three bytes per pixel, and ARGB32 carries alpha. Both colours must come through the
// upload unchanged.
TEST(SourceUploadTest, ImagesOfOtherFormatsKeepTheirColours) {
    QImage rgb888(20, 10, QImage::Format_RGB888);
    rgb888.fill(QColor(12, 180, 240));
    QImage argb(20, 10, QImage::Format_ARGB32);
    argb.fill(QColor(250, 100, 0));
    for (const auto& [image, colour] : {std::pair{rgb888, qRgb(12, 180, 240)}, {argb, qRgb(250, 100, 0)}}) {
        auto texture = sharedCompositor().makeTexture(image);
        ASSERT_TRUE(texture);
        EXPECT_LE(channelDistance(originalOf(*texture).pixel(10, 5), colour), 1);
    }
}

}  // namespace
}  // namespace lumaquill
