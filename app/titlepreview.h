#pragma once

#include "protocol/titleicon.h"

#include <QImage>

namespace lanvor {

inline constexpr int PreviewWidth = 258;
inline constexpr int PreviewHeight = 36;

// Draws the icon at twice its size into the preview picture, creating it blank white on first
// use. Only rows 0-29 are whitened first, so rows 30-35 keep whatever they held.
void drawTitlePreview(QImage &picture, const TitleIcon &icon);

} // namespace lanvor
