#pragma once

#include <QDBusConnection>

#include "studio/FileRevealer.h"

namespace lumaquill {

// Reveals an item through the freedesktop file-manager interface
// (org.freedesktop.FileManager1.ShowItems on the session bus), which opens the item's folder
// with the item selected. The call is asynchronous; when the bus is not connected or the call
// fails (no file manager offers the interface), the folder is opened with the desktop's default
// handler instead (QDesktopServices): the item itself when it is a folder, else its parent.
class DesktopFileRevealer : public FileRevealer {
public:
    explicit DesktopFileRevealer(QDBusConnection bus = QDBusConnection::sessionBus());
    void reveal(const std::filesystem::path& item) override;

    // The folder the fallback opens for `item`.
    static std::filesystem::path folderToOpen(const std::filesystem::path& item);

private:
    QDBusConnection bus_;
};

}  // namespace lumaquill
