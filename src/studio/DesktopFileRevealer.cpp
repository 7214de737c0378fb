#include "studio/DesktopFileRevealer.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>

namespace lumaquill {

namespace {

constexpr int kCallTimeoutMs = 5000;

QUrl fileUrl(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path.string())));
}

void openFolder(const std::filesystem::path& item) {
    // Hands the folder to the desktop's handler (xdg-open is started detached); a missing handler
    // is not reported.
    QDesktopServices::openUrl(fileUrl(DesktopFileRevealer::folderToOpen(item)));
}

}  // namespace

DesktopFileRevealer::DesktopFileRevealer(QDBusConnection bus) : bus_(std::move(bus)) {}

std::filesystem::path DesktopFileRevealer::folderToOpen(const std::filesystem::path& item) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(item, error);
    const std::filesystem::path& path = error ? item : absolute;
    if (std::filesystem::is_directory(path, error)) return path;
    return path.parent_path();
}

void DesktopFileRevealer::reveal(const std::filesystem::path& item) {
    if (!bus_.isConnected() || QCoreApplication::instance() == nullptr) {
        openFolder(item);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{fileUrl(item).toString()} << QString();
    // The watcher belongs to the application object, so it goes away with it even when the bus
    // never answers; it deletes itself once the call has ended.
    auto* watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, item] {
        if (watcher->isError()) openFolder(item);
        watcher->deleteLater();
    });
}

}  // namespace lumaquill
