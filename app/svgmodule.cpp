/*
 * Hands one SVG drawing result to the caller through an unmangled exported symbol.
 */
#include "app/svgmodule.h"

#include "protocol/svgpicture.h"

extern "C" Q_DECL_EXPORT void lanvorDrawSvgPicture(const QByteArray &svg,
                                                   lanvor::PictureRead *drawn)
{
    *drawn = lanvor::drawSvgPicture(svg);
}
