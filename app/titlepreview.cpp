/*
 * Paints a title icon into the caller's image, two by two pixels per icon pixel, and hatches its
 * unknown part on top, so marking has to follow drawing.
 */
#include "titlepreview.h"

#include "protocol/commandline.h"

#include <QPainter>

#include <algorithm>

namespace lanvor {

void drawTitlePreview(QImage &picture, const TitleIcon &icon)
{
    if (picture.isNull()) {
        picture = QImage(PreviewWidth, PreviewHeight, QImage::Format_RGB32);
        picture.fill(Qt::white);
    }
    QPainter painter(&picture);
    // The clearing rectangle reaches past the right edge and stops short of the bottom.
    painter.fillRect(QRect(QPoint(0, 0), QPoint(303, 29)), Qt::white);
    for (int y = 0; y < IconHeight; ++y) {
        for (int x = 0; x < IconWidth; ++x) {
            const QColor colour = icon.TitleIconPixels[y][x] ? Qt::black : Qt::white;
            painter.fillRect(2 * x, 2 * y, 2, 2, colour);
        }
    }
}

void markPreviewUnknown(QImage &picture, int firstUnknown)
{
    if (picture.isNull() || firstUnknown >= SegmentCount)
        return;
    // A segment spans 32 preview pixels: firstUnknown 3 starts at x = 96, a negative one at 0.
    const int left = 2 * 16 * std::max(firstUnknown, 0);
    const QRect unknown(left, 0, 2 * IconWidth - left, 2 * IconHeight);
    QPainter painter(&picture);
    painter.fillRect(unknown, QColor(0xd0, 0xd0, 0xd0));
    // The pattern leaves its gaps unpainted, so the lighter grey shows through.
    painter.fillRect(unknown, QBrush(QColor(0x80, 0x80, 0x80), Qt::BDiagPattern));
}

} // namespace lanvor
