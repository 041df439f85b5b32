/*
 * Draws an SVG onto a transparent image that keeps its proportions and fits within four times the
 * icon's size.
 */
#include "protocol/svgpicture.h"

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

namespace lanvor {

PictureRead drawSvgPicture(const QByteArray &svg)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {{}, PictureReading::tr("not a valid SVG picture")};
    QSizeF size = renderer.viewBoxF().size();
    if (!(size.width() > 0 && size.height() > 0))
        size = renderer.defaultSize();
    if (!(size.width() > 0 && size.height() > 0))
        return {{}, PictureReading::tr("the SVG picture has no size")};
    // The smaller ratio makes both sides fit 512x64: a 100x100 drawing gets 0.64 and becomes
    // 64x64.
    const double scale = std::min(4.0 * IconWidth / size.width(), 4.0 * IconHeight / size.height());
    // A very flat drawing could round to 0 pixels.
    const QSize target(std::max(1, qRound(size.width() * scale)),
                       std::max(1, qRound(size.height() * scale)));
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(target)));
    // Painting must end before the image is moved out.
    painter.end();
    return {std::move(image), {}};
}

} // namespace lanvor
