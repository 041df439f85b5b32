#pragma once

// Any picture to the 128 x 16 title icon: scaled to fit with its aspect ratio kept, centred on
// white, transparency counting as white, then black wherever the luminance is below the
// threshold (or by error diffusion). The segments come from the same packing as an icon file's.

#include "protocol/iconfile.h"
#include "protocol/pictureoptions.h"
#include "protocol/titleicon.h"

#include <QImage>
#include <QString>

#include <array>
#include <optional>

class QIODevice;

namespace lanvor {

struct PictureRead
{
    QImage image;  // null when the picture could not be read
    QString error; // why not, for the operator
};

// Reads the picture in the format its content shows. An SVG is drawn at four times the icon's
// size, so the scaling below smooths its edges; drawing SVG text takes a QGuiApplication.
// Raster pictures cut short or that their decoder complains of are refused, and an SVG picture
// that refers to any file outside it is refused before it is drawn.
PictureRead readPicture(const QString &path);
// The same from a random-access device, read from its current position.
PictureRead readPicture(QIODevice &device);

// A picture reduced to the icon's pixels by area averaging: each icon pixel is the exact mean of
// the part of the picture it covers, so a 2x or 4x enlargement gives back the same values. The
// sums are kept as integers, luminance in thousandths, in units where one icon pixel of the
// picture weighs 255 * area; pixels of the margin hold nothing (white).
struct FittedPicture
{
    std::array<std::array<qint64, IconWidth>, IconHeight> alpha{};
    std::array<std::array<qint64, IconWidth>, IconHeight> alphaLuminance{};
    qint64 area = 1;
};

FittedPicture fitPicture(const QImage &picture);
// Cheap: what the picture dialog runs on every move of its controls.
TitleIcon convertFittedPicture(const FittedPicture &fitted, const PictureOptions &options);
TitleIcon convertPicture(const QImage &picture, const PictureOptions &options);

// A file chosen for the title icon, read and converted before anything is sent.
struct IconInput
{
    IconFileKind kind = IconFileKind::Unreadable;
    // nullopt when the file cannot be opened, or is a picture that cannot be read
    std::optional<TitleIcon> icon;
    QString pictureError; // set for the picture that cannot be read
};

IconInput readIconInput(const QString &path, const PictureOptions &options);

} // namespace lanvor
