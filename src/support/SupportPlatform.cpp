/*
 * Gathers what a support message reports about this machine: version strings fixed at build time,
 * the kernel release from uname cut down to three numbers, the machine model from small sysfs
 * files, and the locale. The overloads that take a release or file paths hold the logic. The
 * overloads without arguments only pass them the live values.
 */
#include "support/SupportPlatform.h"

#include <sys/utsname.h>

#include <QFile>
#include <QLocale>
#include <QStringList>

namespace lumaquill::SupportPlatform {

namespace {

// The first line-free text of a small system file, or empty.
QString systemText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Only the first 4096 bytes are read, and a zero byte ends the text, so "Model X\0junk" gives
    // "Model X".
    QByteArray bytes = file.read(4096);
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0) bytes.truncate(zero);
    return QString::fromUtf8(bytes).trimmed();
}

}  // namespace

QString applicationVersion() { return QStringLiteral(LUMAQUILL_APP_VERSION); }

QString buildNumber() { return QStringLiteral(LUMAQUILL_BUILD_NUMBER); }

QString operatingSystemVersion() {
    utsname name{};
    // A failed uname is parsed as an empty release, which gives "Linux 0.0.0".
    if (uname(&name) != 0) return operatingSystemVersion(std::string_view{});
    return operatingSystemVersion(std::string_view(name.release));
}

QString operatingSystemVersion(std::string_view kernelRelease) {
    QStringList numbers;
    std::size_t at = 0;
    for (int part = 0; part < 3; ++part) {
        unsigned long long value = 0;
        bool any = false;
        while (at < kernelRelease.size() && kernelRelease[at] >= '0' && kernelRelease[at] <= '9') {
            // Once the value reaches 1e9, further digits are still consumed but no longer change
            // it, so it cannot overflow: "12345678901234" yields 1234567890.
            if (value < 1'000'000'000ULL) value = value * 10 + static_cast<unsigned>(kernelRelease[at] - '0');
            any = true;
            ++at;
        }
        numbers << QString::number(any ? value : 0);
        // The next number follows a dot directly; anything else ends the numbers.
        if (any && at < kernelRelease.size() && kernelRelease[at] == '.') {
            ++at;
        } else {
            // Jumping to the end makes every remaining part 0, so "5.15" gives "Linux 5.15.0".
            at = kernelRelease.size();
        }
    }
    return QStringLiteral("Linux ") + numbers.join(QLatin1Char('.'));
}

QString hardwareModel() {
    return hardwareModel(QStringLiteral("/sys/class/dmi/id/product_name"),
                         QStringLiteral("/sys/firmware/devicetree/base/model"));
}

QString hardwareModel(const QString& productNamePath, const QString& deviceTreeModelPath) {
    for (const QString& path : {productNamePath, deviceTreeModelPath}) {
        const QString text = systemText(path);
        if (!text.isEmpty()) return text;
    }
    return QStringLiteral("PC");
}

QString localeIdentifier() { return QLocale().name(); }

}  // namespace lumaquill::SupportPlatform
