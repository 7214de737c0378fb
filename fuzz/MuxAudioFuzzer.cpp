// The audio side of the audio/video mux on arbitrary bytes as the sound file, with a small valid
// rendered video. The mux either writes the output (and nothing else) or fails with a MediaError
// or a file-system error, leaving the earlier file at the output path as it was and no temporary
// file behind.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "engine/media/AudioVideoMux.h"
#include "engine/media/MediaError.h"
#include "engine/media/Mp4VideoWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace lumaquill;

const std::string kEarlier = "the earlier mux output";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Half a second of 32 x 32 video at 30 frames per second, written by the product's own writer.
fs::path renderedVideo() {
    static const fs::path path = [] {
        const fs::path file = fuzz::scratchFolder() / "rendered.mp4";
        constexpr int kSize = 32;
        std::vector<std::uint8_t> y(kSize * kSize), c(kSize * kSize / 4, 128);
        Mp4VideoWriter writer(file, kSize, kSize, 30);
        for (int i = 0; i < 15; ++i) {
            std::fill(y.begin(), y.end(), static_cast<std::uint8_t>(16 + i * 12));
            writer.writeYuv420p({y.data(), c.data(), c.data(), kSize, kSize / 2, kSize / 2}, i);
        }
        writer.finish();
        return file;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    renderedVideo();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path video = renderedVideo();
    const fs::path audio = fuzz::writeScratchFile("sound", data, size);
    const fs::path folder = fuzz::scratchFolder() / "out";
    fs::create_directories(folder);
    const fs::path output = folder / "muxed.mp4";
    {
        std::ofstream earlier(output, std::ios::binary | std::ios::trunc);
        earlier << kEarlier;
    }
    bool written = false;
    try {
        muxVideoAndAudio(video, audio, output);
        written = true;
    } catch (const MediaError&) {
    } catch (const fs::filesystem_error&) {
    }
    if (fuzz::folderEntries(folder) != std::vector<std::string>{"muxed.mp4"}) {
        fuzz::fail("the mux left something beside its output");
    }
    if (!written && readFile(output) != kEarlier) fuzz::fail("a failed mux changed the earlier file");
    if (written && readFile(output) == kEarlier) fuzz::fail("a mux that succeeded left the earlier file");
    return 0;
}
