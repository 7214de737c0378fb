#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>

#include "engine/media/ExportFormat.h"
#include "engine/model/AspectPreset.h"

namespace lumaquill {

struct ExportChoice;
struct ExportControl;
class FilePanels;
class FileRevealer;
class StudioViewModel;

// The studio's exports: one video with the active language's sound, one video per dub language,
// and the step guide. A child of the studio state object, which forwards its export commands
// here; it reads the project from the studio and reports through the studio's observable fields
// (isExporting, exportProgress, statusLabel).
//
// Contract: main thread only. A video export runs on a worker thread from copies of the project
// (SingleVideoExport, NineLanguageExport); at most one runs at a time (a second request while one
// runs is ignored), and none starts without a compositor. Its progress comes back in steps of
// 1/200; cancelExport() stops it at its next frame or step with "Export cancelled" and leaves the
// chosen file as it was. Every outcome ends in one status line. Destroying this object cancels a
// running export.
class StudioExports : public QObject {
    Q_OBJECT

public:
    explicit StudioExports(StudioViewModel& studio);
    ~StudioExports() override;

    void exportCurrentMP4(std::optional<bool> force4K);
    // The same with the user's choice of format, frame rate, quality and size.
    void exportAs(const ExportChoice& choice);
    void exportAllNineLanguages();
    // Synchronous: the guide is written before this returns.
    void exportSOPMarkdown();
    // Synchronous: asks for a folder and writes "<project>.<lang>.srt" and ".vtt" there for each
    // language with captions, in the exported video's times (cuts removed).
    void exportCaptions();
    // Asks for a SubRip or WebVTT file and makes its captions the active language's script (one
    // undo step, "Imported <n> captions for <Language>"). A file that cannot be read is refused with
    // "Cannot import <file name>: <reason>" and the captions stay as they were.
    void importCaptions();
    void cancelExport();

    // The panels default to Qt file dialogs, the revealer to the desktop's file manager.
    void setFilePanels(std::unique_ptr<FilePanels> panels);
    void setFileRevealer(std::unique_ptr<FileRevealer> revealer);
    FilePanels& filePanels();
    FileRevealer& fileRevealer();

private:
    // Asks for the file ("Pelliwick-<language>-<w>x<h>" with the format's extension) and runs one
    // video export of the active language to it; `fps` none: the timeline's own rate.
    void exportVideo(PixelSize size, VideoEncoding encoding, std::optional<int> fps, const QString& status);
    // Marks a video export as started and returns its control; progress reports of earlier
    // exports are ignored from now on.
    std::shared_ptr<ExportControl> beginExport(const QString& status);
    void endExport(bool succeeded, QString status);
    // An export's result; or, when it failed or was cancelled, nothing, after ending the export
    // with the error's text or "Export cancelled".
    template <class Result>
    std::optional<Result> outcome(std::future<Result>& result);

    StudioViewModel& studio_;
    std::shared_ptr<ExportControl> control_;  // of the running video export
    std::uint64_t generation_ = 0;
    std::unique_ptr<FilePanels> panels_;
    std::unique_ptr<FileRevealer> revealer_;
};

}  // namespace lumaquill
