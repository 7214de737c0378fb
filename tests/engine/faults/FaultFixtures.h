#pragma once

// What the write-fault tests share: a scratch folder, folder listings, the GPU compositor of the
// test program and small inputs to write from.

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/demo/GuiApplication.h"
#include "engine/render/SpringCompositor.h"
#include "engine/render/SpringCompositorFactory.h"

namespace lumaquill::test {

namespace fs = std::filesystem;

inline std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Every entry under `folder`, relative, hidden ones included, in name order.
inline std::vector<std::string> treeEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder under the system's temporary directory, removed afterwards.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "lumaquill-faults-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

inline const SpringCompositor& compositor() {
    ensureGuiApplication();
    static const std::shared_ptr<SpringCompositor> instance = makeSpringCompositor();
    return *instance;
}

// Noise compresses badly: every frame made from it is large.
inline QImage noiseImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) line[x] = qRgb(random() & 255, random() & 255, random() & 255);
    }
    return image;
}

}  // namespace lumaquill::test
