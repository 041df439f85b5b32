#pragma once

// The window's SVG drawing, in a module of its own loaded at the first SVG picture: Qt Svg, which
// it links, stays out of the window's start. The module lies beside the program in the build
// tree and in the program's library folder once installed.

#include "protocol/picture.h"

class QByteArray;

namespace lanvor {

// The module's one entry point: extern "C" void lanvorDrawSvgPicture(const QByteArray &,
// PictureRead *).
inline constexpr char SvgModuleEntry[] = "lanvorDrawSvgPicture";
using DrawSvgPictureEntry = void (*)(const QByteArray &svg, PictureRead *drawn);

} // namespace lanvor
