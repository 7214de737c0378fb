/*
 * Each getter and setter opens a new QSettings on the same organisation and the file name given at
 * construction, so this object caches nothing and a value written is what the next read returns.
 */
#include "ui/RecordingPreferences.h"

#include <QSettings>

namespace lumaquill {

namespace {

const QString kOrganization = QStringLiteral("Lumaquill");
const QString kLastTarget = QStringLiteral("recording.lastTarget");
const QString kCountdown = QStringLiteral("recording.countdown");
const QString kStopShortcut = QStringLiteral("recording.stopShortcut");
const QString kPauseShortcut = QStringLiteral("recording.pauseShortcut");

// Reads the key as text and parses it as a key sequence; an absent or empty entry parses to an
// empty sequence, which gives the fallback instead.
QKeySequence storedOr(const QString& file, const QString& key, QKeySequence fallback) {
    const QKeySequence stored(QSettings(kOrganization, file).value(key).toString());
    return stored.isEmpty() ? fallback : stored;
}

}  // namespace

RecordingPreferences::RecordingPreferences(QString file) : file_(std::move(file)) {}

std::optional<QString> RecordingPreferences::lastTarget() const {
    const QString id = QSettings(kOrganization, file_).value(kLastTarget).toString();
    // An empty stored ID counts as no choice, so setLastTarget with an empty string clears it.
    if (id.isEmpty()) return std::nullopt;
    return id;
}

void RecordingPreferences::setLastTarget(const QString& targetID) {
    QSettings(kOrganization, file_).setValue(kLastTarget, targetID);
}

bool RecordingPreferences::countdown() const {
    // A missing key reads as true, so the countdown is on until it is switched off.
    return QSettings(kOrganization, file_).value(kCountdown, true).toBool();
}

void RecordingPreferences::setCountdown(bool on) { QSettings(kOrganization, file_).setValue(kCountdown, on); }

QKeySequence RecordingPreferences::stopShortcut() const {
    return storedOr(file_, kStopShortcut, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R));
}

QKeySequence RecordingPreferences::pauseShortcut() const {
    return storedOr(file_, kPauseShortcut, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
}

}  // namespace lumaquill
