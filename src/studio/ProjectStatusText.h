#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>
#include <vector>

namespace lumaquill {

// A file-system path as Qt text (the file system's own encoding).
inline QString qtPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// " · missing a, b" after a project status line, or nothing when nothing is missing.
inline QString missingSuffix(const std::vector<std::string>& missing) {
    if (missing.empty()) return {};
    QStringList names;
    for (const auto& name : missing) names << QString::fromStdString(name);
    return QStringLiteral(" · missing ") + names.join(QStringLiteral(", "));
}

}  // namespace lumaquill
