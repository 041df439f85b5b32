#include "titlepreview.h"

#include <QPainter>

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

} // namespace lanvor
