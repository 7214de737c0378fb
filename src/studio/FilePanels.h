#pragma once

#include <QString>
#include <filesystem>
#include <optional>

#include "engine/media/ExportFormat.h"

namespace lumaquill {

// The file panels the studio's export commands ask the user with. Called on the main thread; each
// call is modal and returns the user's choice, or nothing when the user cancels.
class FilePanels {
public:
    virtual ~FilePanels() = default;

    // A save panel for one exported video of `format` (an MPEG-4 movie, a WebM video, an animated
    // GIF or WebP), proposing `defaultName`; a name typed without an extension gets the format's.
    virtual std::optional<std::filesystem::path> chooseExportFile(const QString& defaultName,
                                                                  ExportFormat format) = 0;
    // A panel for choosing one folder (folders only, new folders allowed) whose accept button reads
    // `buttonTitle`.
    virtual std::optional<std::filesystem::path> chooseFolder(const QString& buttonTitle) = 0;
    // An open panel for one SubRip (.srt) or WebVTT (.vtt) file, titled `title`.
    virtual std::optional<std::filesystem::path> chooseCaptionFile(const QString& title) = 0;
};

}  // namespace lumaquill
