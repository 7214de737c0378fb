// The headless export's --source-image loading on arbitrary bytes as a file: decoded (any format
// Qt's image plugins read, turned upright) and converted to the bitmap the compositor takes, or
// refused.

#include <QHashFunctions>
#include <QImage>
#include <QImageReader>
#include <bit>
#include <cstdint>

#include "FuzzSupport.h"
#include "app/HeadlessExport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumaquill;
    const auto file = fuzz::writeScratchFile("source-image", data, size);
    const std::optional<QImage> image = decodeSourceImage(file.string());
    // The plugins that read pictures lie outside the instrumented code: what they made of the
    // input (the format they took it for, the picture's kind and rough size) tells inputs apart.
    const std::uint64_t format = qHash(QImageReader::imageFormat(QString::fromStdString(file.string()))) % 61;
    fuzz::noteKind(format);
    if (!image) return 0;
    const auto bits = [](int n) {
        return static_cast<std::uint64_t>(std::bit_width(static_cast<unsigned>(n)));
    };
    fuzz::noteKind(64 + format * 64 + static_cast<std::uint64_t>(image->format()));
    fuzz::noteKind(4096 + format * 1024 + bits(image->width()) * 32 + bits(image->height()));
    if (image->isNull()) fuzz::fail("a decoded image that is null");
    const QImage bitmap = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!bitmap.isNull() && bitmap.size() != image->size()) fuzz::fail("conversion changed the size");
    return 0;
}
