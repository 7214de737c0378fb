#pragma once

#include <QImage>

namespace lumaquill::bench {

// A screen-recording-like picture (an app window with sidebar, text, cards and a chart) drawn
// with QPainter, used as the source of renders in the benchmark and the gallery.
QImage mockScreen(int width, int height);

}  // namespace lumaquill::bench
