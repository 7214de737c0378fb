#pragma once

#include <QKeySequence>
#include <QString>
#include <optional>

namespace lumaquill {

// The recording command's own preferences, in QSettings under organisation "Lumaquill" and the
// given file name (default "Recording": ~/.config/Lumaquill/Recording.conf): the target chosen
// last, whether a 3-2-1 countdown runs before recording (on by default), and the global stop
// shortcut (Ctrl+Alt+R by default) and the global pause shortcut (Ctrl+Alt+P by default). Each read and write
// goes to the store at once. Main thread.
class RecordingPreferences {
public:
    explicit RecordingPreferences(QString file = QStringLiteral("Recording"));

    std::optional<QString> lastTarget() const;
    void setLastTarget(const QString& targetID);
    bool countdown() const;
    void setCountdown(bool on);
    QKeySequence stopShortcut() const;
    QKeySequence pauseShortcut() const;

private:
    QString file_;
};

}  // namespace lumaquill
