#pragma once

#include <QString>
#include <string_view>

namespace lumaquill::SupportPlatform {

// The values a support message reports about this installation.

// The application version and build number this program was built with.
QString applicationVersion();
QString buildNumber();

// "Linux " and the running kernel's release as three numbers, such as "Linux 6.1.0".
QString operatingSystemVersion();
// The same text for a given kernel release ("6.1.0-18-amd64" gives "Linux 6.1.0"): its first three
// dot-separated numbers, each ending at the first character that is not a digit; a missing number
// is 0.
QString operatingSystemVersion(std::string_view kernelRelease);

// The machine model: the firmware's product name (/sys/class/dmi/id/product_name), else the
// device-tree model (/sys/firmware/devicetree/base/model), else "PC".
QString hardwareModel();
// The same from the two given files. A file's text is taken up to its first zero byte, decoded as
// UTF-8 with invalid sequences replaced, and trimmed; a file that is missing, unreadable or empty
// after trimming is skipped.
QString hardwareModel(const QString& productNamePath, const QString& deviceTreeModelPath);

// The user's locale as language and region, such as "en_US".
QString localeIdentifier();

}  // namespace lumaquill::SupportPlatform
