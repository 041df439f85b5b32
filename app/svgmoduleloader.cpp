#include "app/svgmodule.h"

#include "app/ownmodule.h"
#include "protocol/svgpicture.h"

namespace lanvor {

PictureRead drawSvgPicture(const QByteArray &svg)
{
    // Looked for once, by whichever thread reads the first SVG.
    static const auto draw =
        reinterpret_cast<DrawSvgPictureEntry>(ownModuleEntry("lanvorw6-svg", SvgModuleEntry));
    if (!draw)
        return {{}, PictureReading::tr("SVG pictures cannot be drawn in this program")};
    PictureRead drawn;
    draw(svg, &drawn);
    return drawn;
}

} // namespace lanvor
