#pragma once

// Small pictures for the title icon tests, drawn on the spot: the exact 128 x 16 size and its
// enlargements, a wide logo, transparency, a grey ramp, a colour icon, SVG, and files that are
// neither icons nor pictures. Shapes only, so no font is needed to draw them.

#include "protocol/titleicon.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

namespace fixtures {

// A black and white pattern with no regularity a scaling could hide behind.
inline bool patternBlack(int row, int column)
{
    return (row * 131 + column * 71 + (row * column) % 7) % 5 < 2;
}

inline QImage patternPicture(int scale = 1)
{
    QImage image(lanvor::IconWidth * scale, lanvor::IconHeight * scale, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, patternBlack(y / scale, x / scale) ? 0xFF000000 : 0xFFFFFFFF);
    }
    return image;
}

// A 10:1 logo, wider than the icon: a dark disc with a light ring inside, a bar that fades from
// black to white and three grey blocks, on a transparent ground.
inline QImage wideLogo()
{
    QImage image(1200, 120, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 40, 90));
    painter.drawEllipse(QRectF(5, 5, 110, 110));
    painter.setBrush(QColor(230, 230, 230));
    painter.drawEllipse(QRectF(32, 32, 56, 56));
    painter.setBrush(QColor(20, 40, 90));
    painter.drawEllipse(QRectF(46, 46, 28, 28));
    QLinearGradient fade(140, 0, 1190, 0);
    fade.setColorAt(0, Qt::black);
    fade.setColorAt(1, Qt::white);
    painter.setBrush(fade);
    painter.drawRoundedRect(QRectF(140, 10, 1050, 48), 12, 12);
    const QColor greys[] = {QColor(60, 60, 60), QColor(120, 120, 120), QColor(180, 180, 180)};
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(greys[i]);
        painter.drawRect(QRectF(140 + 356 * i, 70, 338, 44));
    }
    painter.end();
    return image;
}

inline QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QByteArray contents(const QString &name)
{
    if (name == "pattern-128x16.png")
        return encoded(patternPicture(1), "PNG");
    if (name == "pattern-128x16.bmp")
        return encoded(patternPicture(1), "BMP");
    if (name == "pattern-256x32.png")
        return encoded(patternPicture(2), "PNG");
    if (name == "pattern-512x64.png")
        return encoded(patternPicture(4), "PNG");
    if (name == "wide-logo.png")
        return encoded(wideLogo(), "PNG");
    if (name == "transparent-half.png") {
        QImage image(128, 16, QImage::Format_ARGB32);
        image.fill(Qt::black);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 64; ++x)
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
        return encoded(image, "PNG");
    }
    if (name == "grey-ramp.png") {
        QImage image(256, 16, QImage::Format_RGB32);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 256; ++x)
                image.setPixel(x, y, qRgb(x, x, x));
        }
        return encoded(image, "PNG");
    }
    if (name == "colour-32.ico") {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        return encoded(image, "ICO");
    }
    if (name == "logo.svg") {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 800 100\">"
               "<circle cx=\"50\" cy=\"50\" r=\"45\" fill=\"#123\"/>"
               "<rect x=\"120\" y=\"20\" width=\"660\" height=\"60\" fill=\"#444\"/>"
               "<text x=\"140\" y=\"70\" font-size=\"50\" fill=\"white\">ORVEN</text></svg>\n";
    }
    if (name == "truncated.png") {
        const QByteArray png = encoded(patternPicture(1), "PNG");
        return png.left(png.size() / 2);
    }
    if (name == "notes.txt")
        return QByteArray("Main gate, opened at seven.\n").repeated(20);
    if (name == "one-bit.ico") {
        lanvor::IconPixelMatrix pixels{};
        for (int row = 0; row < 16; ++row) {
            for (int column = 0; column < 128; ++column)
                pixels[row][column] = patternBlack(row, column) ? 1 : 0;
        }
        return lanvor::titleIconFile(lanvor::titleIconFromPixels(pixels));
    }
    return {};
}

inline QString write(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(contents(name));
    return path;
}

} // namespace fixtures
