#pragma once

// SVG pictures drawn for the picture reader. Two builds of the drawing: one that links Qt Svg
// (svgpicture.cpp), and the window's, which loads it from a module at the first SVG so that the
// window starts without Qt Svg. Each program links one of them.

#include "protocol/picture.h"

#include <QCoreApplication>

class QByteArray;

namespace lanvor {

// Why a picture cannot be read, in the operator's language where the window has one.
class PictureReading
{
    Q_DECLARE_TR_FUNCTIONS(lanvor::PictureReading)
};

// An SVG picture already checked to refer to nothing outside it, drawn at four times the icon's
// size; or why it cannot be.
PictureRead drawSvgPicture(const QByteArray &svg);

} // namespace lanvor
