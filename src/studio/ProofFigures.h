#pragma once

#include <QString>

#include "engine/model/QuillProofMetrics.h"

namespace lumaquill {

// The engine's measured figures as the Audio page shows them: "Voice gain +2.0 dB · Recogniser
// 84.7× real time"; a figure nobody measured reads "—". Signs are a plus or a minus sign (U+2212).
QString proofFiguresText(const QuillProofMetrics& proof);

// A gain in dB to one decimal with one sign: "+2.0 dB", "−0.4 dB" (U+2212); a value that rounds to
// zero reads "+0.0 dB".
QString signedGainText(double gainDB);

}  // namespace lumaquill
