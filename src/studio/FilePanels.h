#pragma once

#include <QString>
#include <filesystem>
#include <optional>

namespace lumaquill {

// The file panels the studio's export commands ask the user with. Called on the main thread; each
// call is modal and returns the user's choice, or nothing when the user cancels.
class FilePanels {
public:
    virtual ~FilePanels() = default;

    // A save panel for one MPEG-4 movie, proposing `defaultName`.
    virtual std::optional<std::filesystem::path> chooseMovieFile(const QString& defaultName) = 0;
    // A panel for choosing one folder (folders only, new folders allowed) whose accept button reads
    // `buttonTitle`.
    virtual std::optional<std::filesystem::path> chooseFolder(const QString& buttonTitle) = 0;
    // An open panel for one SubRip (.srt) or WebVTT (.vtt) file, titled `title`.
    virtual std::optional<std::filesystem::path> chooseCaptionFile(const QString& title) = 0;
};

}  // namespace lumaquill
