/*
 * Table-driven checks of the support helpers: internet date-time parsing into UTC, the choice
 * between the built-in service address and an override, Linux version text and machine model taken
 * from files, and the topics' raw values and labels. Each row's input is streamed into the failure
 * message so a broken row is named. The model test writes its own files into a temporary folder
 * and passes their paths to the function.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "support/SupportDate.h"
#include "support/SupportPlatform.h"
#include "support/SupportServiceURL.h"
#include "support/SupportTopic.h"

namespace lumaquill {
namespace {

// Builds the expected UTC value; milliseconds default to zero.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

TEST(SupportDate, ReadsInternetDateTimesWithAndWithoutFractionsInAnyOffset) {
    // Fractions are cut to milliseconds (.123456789 gives 123); offsets are subtracted, so
    // 01:30:00.250 at -05:30 gives 07:00:00.250 and +0100 moves midnight back into 30 April.
    // Lowercase t and z are accepted, while a missing zone, 29 February 2023, hour 24, offset 25
    // and an empty fraction give nothing.
    const struct {
        const char* text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2024-05-01T12:00:00Z", utc(2024, 5, 1, 12, 0, 0)},
        {"2024-05-01T12:00:00.5Z", utc(2024, 5, 1, 12, 0, 0, 500)},
        {"2024-05-01T12:00:00.123456789Z", utc(2024, 5, 1, 12, 0, 0, 123)},
        {"2024-05-01T12:00:00+02:00", utc(2024, 5, 1, 10, 0, 0)},
        {"2024-05-01T01:30:00.250-05:30", utc(2024, 5, 1, 7, 0, 0, 250)},
        {"2024-05-01T00:00:00+0100", utc(2024, 4, 30, 23, 0, 0)},
        {"2024-02-29t23:59:59z", utc(2024, 2, 29, 23, 59, 59)},
        {"2024-05-01T12:00:00", std::nullopt},  // no zone
        {"2024-05-01", std::nullopt},
        {"2023-02-29T12:00:00Z", std::nullopt},
        {"2024-05-01T24:00:00Z", std::nullopt},
        {"2024-05-01T12:00:00+25:00", std::nullopt},
        {"2024-05-01T12:00:00.Z", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSupportDate(QString::fromLatin1(c.text)), c.expected) << c.text;
}

// Any https override is kept; plain http is kept only for 127.x.x.x, localhost and [::1], while
// other hosts, a look-alike name, other schemes, unparsable and empty text fall back to the
// built-in address.
TEST(SupportServiceURL, PlainHttpOnlyForLoopbackHosts) {
    const QUrl builtIn(QStringLiteral("https://support.example.com/"));
    const struct {
        std::optional<QString> override;
        QString expected;
    } cases[] = {
        {std::nullopt, builtIn.toString()},
        {QStringLiteral("https://desk.example.org/support/"),
         QStringLiteral("https://desk.example.org/support/")},
        {QStringLiteral("http://127.0.0.1:8787/"), QStringLiteral("http://127.0.0.1:8787/")},
        {QStringLiteral("http://127.3.4.5:9/"), QStringLiteral("http://127.3.4.5:9/")},
        {QStringLiteral("http://localhost:8787"), QStringLiteral("http://localhost:8787")},
        {QStringLiteral("http://[::1]:8787/"), QStringLiteral("http://[::1]:8787/")},
        {QStringLiteral("http://desk.example.org/"), builtIn.toString()},
        {QStringLiteral("http://192.168.1.10:8787/"), builtIn.toString()},
        {QStringLiteral("http://127.0.0.1.example.org/"), builtIn.toString()},
        {QStringLiteral("ftp://127.0.0.1/"), builtIn.toString()},
        {QStringLiteral("file:///tmp/desk"), builtIn.toString()},
        {QStringLiteral("not a url"), builtIn.toString()},
        {QString(), builtIn.toString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(supportServiceURL(builtIn, c.override).toString(), c.expected)
            << c.override.value_or(QStringLiteral("<none>")).toStdString();
    }
    // With no arguments the built-in address must use https.
    EXPECT_EQ(supportServiceURL().scheme(), QStringLiteral("https"));
}

// Keeps up to three leading numbers and pads with zeros: "6.8" gives 6.8.0, "6.1-rc3" gives 6.1.0,
// an empty release 0.0.0, and a fourth number is dropped.
TEST(SupportPlatform, OperatingSystemTextNamesLinuxWithThreeNumbers) {
    const struct {
        const char* release;
        const char* expected;
    } cases[] = {
        {"6.1.0-18-amd64", "Linux 6.1.0"},
        {"5.15.0-91-generic", "Linux 5.15.0"},
        {"6.8", "Linux 6.8.0"},
        {"6.8.12", "Linux 6.8.12"},
        {"4.19.0+", "Linux 4.19.0"},
        {"6.1-rc3", "Linux 6.1.0"},
        {"", "Linux 0.0.0"},
        {"6.10.3.4", "Linux 6.10.3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SupportPlatform::operatingSystemVersion(c.release), QString::fromLatin1(c.expected))
            << c.release;
    }
}

// The product file wins when it holds non-blank text, then the device-tree file, then the fixed
// text PC.
TEST(SupportPlatform, MachineModelFromFirmwareThenDeviceTreeElsePC) {
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString product = write(QStringLiteral("product"), "ThinkPad X1 Carbon Gen 9\n");
    const QString blank = write(QStringLiteral("blank"), " \n");
    // Length 31 keeps the trailing NUL byte after the 30 visible characters; the expected result
    // shows it is stripped.
    const QString tree = write(QStringLiteral("tree"), QByteArray("Raspberry Pi 4 Model B Rev 1.4\0", 31));
    // The byte 0xFF is not valid UTF-8 and comes back as the replacement character, with the
    // newline trimmed.
    const QString invalid = write(QStringLiteral("invalid"), "Board \xff\n");
    const QString missing = dir.filePath(QStringLiteral("missing"));

    EXPECT_EQ(SupportPlatform::hardwareModel(product, tree), QStringLiteral("ThinkPad X1 Carbon Gen 9"));
    EXPECT_EQ(SupportPlatform::hardwareModel(blank, tree), QStringLiteral("Raspberry Pi 4 Model B Rev 1.4"));
    EXPECT_EQ(SupportPlatform::hardwareModel(missing, tree),
              QStringLiteral("Raspberry Pi 4 Model B Rev 1.4"));
    EXPECT_EQ(SupportPlatform::hardwareModel(missing, missing), QStringLiteral("PC"));
    EXPECT_EQ(SupportPlatform::hardwareModel(blank, blank), QStringLiteral("PC"));
    EXPECT_EQ(SupportPlatform::hardwareModel(invalid, missing), QStringLiteral("Board \uFFFD"));
}

TEST(SupportTopic, RawValuesAndLabelsInOrder) {
    const char* raws[] = {"question", "idea", "bug", "billing"};
    const char* labels[] = {"Question", "Feature Idea", "Bug Report", "License & Billing"};
    // Both tables follow the order of allSupportTopics, and each raw value must map back to the
    // same topic.
    for (std::size_t i = 0; i < allSupportTopics.size(); ++i) {
        EXPECT_EQ(rawValue(allSupportTopics[i]), raws[i]);
        EXPECT_EQ(label(allSupportTopics[i]), QString::fromLatin1(labels[i]));
        EXPECT_EQ(supportTopicFromRawValue(raws[i]), allSupportTopics[i]);
    }
    // Raw values match case-sensitively, so the label spelling and empty text give nothing.
    EXPECT_FALSE(supportTopicFromRawValue("Question"));
    EXPECT_FALSE(supportTopicFromRawValue(""));
}

}  // namespace
}  // namespace lumaquill
