#pragma once

#include <QString>

#include "engine/model/QuillProofMetrics.h"

namespace lumaquill {

// The engine's measured figures as the Audio page shows them: "Voice gain +2.0 dB · Recogniser
// 84.7× real time"; a figure nobody measured reads "—". Signs are a plus or a minus sign (U+2212).
QString proofFiguresText(const QuillProofMetrics& proof);

}  // namespace lumaquill
