#pragma once

class QFileDialog;
class QString;
class QWidget;

namespace lumaquill {

class StudioViewModel;

// The studio's open panel for movies: one file, no folders, QuickTime and MPEG-4 movies
// (.mov, .mp4, .m4v in any case). It opens window-modal over `parent` and returns at once; when
// the user confirms a file, the studio imports it. The panel deletes itself when closed.
QFileDialog* openImportVideoPanel(StudioViewModel& studio, QWidget* parent);

// Whether a file name is a movie the studio imports: extension .mov, .mp4 or .m4v, any case.
bool isImportableMovieName(const QString& fileName);

}  // namespace lumaquill
