/*
 * Formats the engine's measured proof figures as the short texts the studio shows. Every number is
 * written to one decimal through fixedDecimalText, and a figure nobody measured is shown as a
 * dash.
 */
#include "studio/ProofFigures.h"

#include <cmath>

#include "engine/common/DecimalText.h"

namespace lumaquill {

namespace {

const QString kNotMeasured = QStringLiteral("—");

QString decimal(double value) { return QString::fromStdString(fixedDecimalText(value, 1)); }

}  // namespace

QString proofFiguresText(const QuillProofMetrics& proof) {
    QString gain = kNotMeasured;
    if (proof.snrGainDB) gain = signedGainText(*proof.snrGainDB);
    QString speed = kNotMeasured;
    if (proof.parakeetRTFx) speed = decimal(*proof.parakeetRTFx) + QStringLiteral("× real time");
    return QStringLiteral("Voice gain ") + gain + QStringLiteral(" · Recogniser ") + speed;
}

QString signedGainText(double gainDB) {
    const QString magnitude = decimal(std::abs(gainDB));
    // The sign follows the rounded text, so a gain of -0.04 has magnitude "0.0" and reads "+0.0
    // dB", while -0.06 gives "0.1" and reads "−0.1 dB".
    const bool negative = gainDB < 0 && magnitude != decimal(0.0);
    return (negative ? QStringLiteral("−") : QStringLiteral("+")) + magnitude + QStringLiteral(" dB");
}

}  // namespace lumaquill
