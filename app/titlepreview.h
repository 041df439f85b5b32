#pragma once

#include "protocol/titleicon.h"

#include <QImage>

namespace lanvor {

inline constexpr int PreviewWidth = 258;
inline constexpr int PreviewHeight = 36;

// Draws the icon at twice its size into the preview picture, creating it blank white on first
// use. Only rows 0-29 are whitened first, so rows 30-35 keep whatever they held.
void drawTitlePreview(QImage &picture, const TitleIcon &icon);

// Marks the icon's columns from segment firstUnknown on as unknown (hatched grey): an upload
// that stopped there left the reader with the new segments before it and who knows what after.
void markPreviewUnknown(QImage &picture, int firstUnknown);

} // namespace lanvor
