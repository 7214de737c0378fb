#pragma once

// Movie and audio files the studio tests work on, made once per test program with the ffmpeg tool
// in a scratch folder.

#include <QImage>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/media/MediaTestSupport.h"

namespace lumaquill::test {

class StudioMedia {
public:
    static StudioMedia& shared() {
        static StudioMedia media;
        return media;
    }

    // 3 s at 10 frames per second, 64x48, key frame every 10 frames, B-frames, no audio; frame N is
    // a flat grey with luma 16 + 7N (see frameIndex).
    std::filesystem::path indexed() {
        return make("indexed.mp4", [](const std::filesystem::path& out) {
            runFfmpeg({"-f", "lavfi", "-i", "color=black:s=64x48:r=10:d=3,geq=lum='16+7*N':cb=128:cr=128",
                       "-c:v", "libx264", "-qp", "0", "-g", "10", "-bf", "2", "-pix_fmt", "yuv420p",
                       out.string()});
        });
    }
    // 3 s of black, 320x200 at 30 frames per second, with a white stripe over its whole height
    // from x = 0.45 to 0.55 of its width (pixels 144 ... 175); no audio.
    std::filesystem::path stripe() {
        return make("stripe.mp4", [](const std::filesystem::path& out) {
            runFfmpeg({"-f", "lavfi", "-i",
                       "color=black:s=320x200:r=30:d=3,drawbox=x=144:y=0:w=32:h=200:color=white:t=fill",
                       "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p", out.string()});
        });
    }
    // 2 s of flat red, 64x48 at 30 frames per second, with a 440 Hz tone.
    std::filesystem::path clip() {
        return make("clip.mp4", [](const std::filesystem::path& out) {
            runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x48:r=30:d=2", "-f", "lavfi", "-i",
                       "sine=frequency=440:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                       "aac", "-shortest", out.string()});
        });
    }
    // 3 s of flat blue, 64x48, silent.
    std::filesystem::path blueClip() {
        return make("blue.mp4", [](const std::filesystem::path& out) {
            runFfmpeg({"-f", "lavfi", "-i", "color=c=blue:s=64x48:r=30:d=3", "-c:v", "libx264", "-pix_fmt",
                       "yuv420p", out.string()});
        });
    }
    // 0.1 s (three frames).
    std::filesystem::path tinyClip() {
        return make("tiny.mp4", [](const std::filesystem::path& out) {
            runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x48:r=30:d=0.1", "-c:v", "libx264", "-pix_fmt",
                       "yuv420p", out.string()});
        });
    }
    // Stored as 64x32, left half red and right half blue, with a display matrix of a quarter turn
    // counter-clockwise: upright it is 32x64, blue above red (as ffmpeg's own autorotate shows it).
    std::filesystem::path rotated() {
        return make("rotated.mp4", [this](const std::filesystem::path& out) {
            const auto plain = folder_ / "rotated-plain.mp4";
            runFfmpeg({"-f", "lavfi", "-i",
                       "color=red:s=32x32:r=30:d=1[a];color=blue:s=32x32:r=30:d=1[b];[a][b]hstack", "-c:v",
                       "libx264", "-pix_fmt", "yuv420p", plain.string()});
            runFfmpeg({"-i", plain.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90", out.string()});
        });
    }

    std::filesystem::path path(const std::string& name) const { return folder_ / name; }

private:
    template <typename Make>
    std::filesystem::path make(const std::string& name, Make&& makeFile) {
        const auto out = folder_ / name;
        if (!std::filesystem::exists(out)) makeFile(out);
        return out;
    }

    ScratchFolder scratch_;
    std::filesystem::path folder_ = scratch_.path();
};

// The frame number a picture of StudioMedia::indexed() shows (-1 when it is not flat grey).
inline int frameIndex(const QImage& image) {
    if (image.isNull()) return -1;
    const QRgb pixel = image.pixel(image.width() / 2, image.height() / 2);
    if (std::abs(qRed(pixel) - qGreen(pixel)) > 3 || std::abs(qBlue(pixel) - qGreen(pixel)) > 3) return -1;
    const double luma = qGreen(pixel) * 219.0 / 255.0;  // limited-range luma above 16
    return static_cast<int>(std::lround(luma / 7.0));
}

}  // namespace lumaquill::test
