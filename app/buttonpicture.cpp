#include "app/buttonpicture.h"

#include <QAbstractButton>
#include <QImageReader>
#include <QPixmap>

namespace lanvor {

namespace {

// Our own pictures, whose format we know: a reader left to guess it (as QImage and QIcon given
// only a file name do) has every image plugin loaded, and libjpeg with them, all before the
// window's first paint.
QImage ownPicture(const QString &resourcePath, const char *format)
{
    QImageReader reader(resourcePath, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

struct Glyphs
{
    QImage normal;
    QImage disabled;
};

Glyphs loadGlyphs(const QString &resourcePath, int glyphCount)
{
    // The transparent colour is that of the whole picture's bottom-left pixel, for every glyph.
    const QImage picture = transparentPicture(ownPicture(resourcePath, "bmp"));
    if (picture.isNull())
        return {};
    if (glyphCount < 1 || picture.width() % glyphCount != 0)
        glyphCount = 1;
    const int width = picture.width() / glyphCount;
    Glyphs glyphs;
    glyphs.normal = picture.copy(0, 0, width, picture.height());
    if (glyphCount >= 2)
        glyphs.disabled = picture.copy(width, 0, width, picture.height());
    return glyphs;
}

} // namespace

QImage transparentPicture(const QImage &picture)
{
    if (picture.isNull())
        return QImage();
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == transparent)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return image;
}

QIcon buttonPicture(const QString &resourcePath, int glyphCount)
{
    const Glyphs glyphs = loadGlyphs(resourcePath, glyphCount);
    QIcon icon;
    if (glyphs.normal.isNull())
        return icon;
    icon.addPixmap(QPixmap::fromImage(glyphs.normal), QIcon::Normal);
    if (!glyphs.disabled.isNull())
        icon.addPixmap(QPixmap::fromImage(glyphs.disabled), QIcon::Disabled);
    return icon;
}

void setButtonPicture(QAbstractButton *button, const QString &resourcePath, int glyphCount)
{
    const QIcon icon = buttonPicture(resourcePath, glyphCount);
    button->setIcon(icon);
    if (!icon.isNull())
        button->setIconSize(icon.availableSizes().value(0));
}

namespace {

QPixmap pngPicture(const QString &resourcePath)
{
    return QPixmap::fromImage(ownPicture(resourcePath, "png"));
}

} // namespace

QIcon windowIcon()
{
    return QIcon(pngPicture(QString::fromLatin1(WindowIconPicture)));
}

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(pngPicture(QStringLiteral(":/pictures/programicon-%1.png").arg(size)));
    return icon;
}

} // namespace lanvor
