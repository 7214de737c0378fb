#pragma once

#include "MonoAudio.h"

namespace lumaquill::engine {

// Speech played faster or slower with its pitch kept: FFmpeg's atempo filter (libavfilter), for
// `tempo` from 0.5 to 2 (2 plays in half the time). The result has the input's sample rate and
// about samples / tempo samples. Throws EngineError::engine when the filter cannot be set up or
// fails, EngineError::usage for a tempo outside 0.5 ... 2.
MonoAudio changeTempo(const MonoAudio& audio, double tempo);

}  // namespace lumaquill::engine
