#include "studio/ProofFigures.h"

#include "engine/common/DecimalText.h"

namespace lumaquill {

namespace {

const QString kNotMeasured = QStringLiteral("—");

QString decimal(double value) { return QString::fromStdString(fixedDecimalText(value, 1)); }

}  // namespace

QString proofFiguresText(const QuillProofMetrics& proof) {
    QString gain = kNotMeasured;
    if (proof.snrGainDB) {
        const double value = *proof.snrGainDB;
        gain = (value < 0 ? QStringLiteral("−") : QStringLiteral("+")) + decimal(std::abs(value)) +
               QStringLiteral(" dB");
    }
    QString speed = kNotMeasured;
    if (proof.parakeetRTFx) speed = decimal(*proof.parakeetRTFx) + QStringLiteral("× real time");
    return QStringLiteral("Voice gain ") + gain + QStringLiteral(" · Recogniser ") + speed;
}

}  // namespace lumaquill
