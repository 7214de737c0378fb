// The headless export's --source-image loading on arbitrary bytes as a file: decoded (any format
// Qt's image plugins read, turned upright) and converted to the bitmap the compositor takes, or
// refused.

#include <QImage>
#include <cstdint>

#include "FuzzSupport.h"
#include "app/HeadlessExport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumaquill;
    const auto file = fuzz::writeScratchFile("source-image", data, size);
    const std::optional<QImage> image = decodeSourceImage(file.string());
    if (!image) return 0;
    if (image->isNull()) fuzz::fail("a decoded image that is null");
    const QImage bitmap = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!bitmap.isNull() && bitmap.size() != image->size()) fuzz::fail("conversion changed the size");
    return 0;
}
