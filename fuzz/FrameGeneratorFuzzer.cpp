// The preview's frame generator on arbitrary bytes as a file: pictures at a few times (forward,
// back, past the end, not a number), each the stream's picture turned upright, or a MediaError.

#include <QImage>
#include <cmath>
#include <cstdint>
#include <limits>

#include "FuzzSupport.h"
#include "engine/media/MediaError.h"
#include "engine/media/VideoFrameGenerator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumaquill;
    const auto file = fuzz::writeScratchFile("movie", data, size);
    try {
        (void)VideoFrameGenerator::containerDuration(file);
        VideoFrameGenerator generator(file);
        const double duration = generator.duration();
        const double end = std::isfinite(duration) ? duration : 1.0;
        for (const double t :
             {0.0, 0.05, end * 0.5, 0.02, end + 1.0, std::numeric_limits<double>::quiet_NaN(), 1e12}) {
            try {
                const QImage image = generator.copyImage(t);
                if (image.isNull()) fuzz::fail("a null picture");
            } catch (const MediaError&) {
            }
        }
    } catch (const MediaError&) {
    }
    return 0;
}
