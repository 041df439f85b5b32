#include "app/svgmodule.h"

#include "protocol/svgpicture.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace lanvor {

namespace {

DrawSvgPictureEntry loadSvgModule()
{
    const QDir programs(QCoreApplication::applicationDirPath());
    for (const QString &path :
         {programs.filePath(QStringLiteral("lanvorw6-svg")),
          programs.filePath(QStringLiteral(LANVOR_SVG_MODULE_FROM_BIN "/lanvorw6-svg"))}) {
        QLibrary module(path);
        // Kept loaded for the rest of the run: the drawing's code lives there.
        module.setLoadHints(QLibrary::PreventUnloadHint);
        if (auto draw = reinterpret_cast<DrawSvgPictureEntry>(module.resolve(SvgModuleEntry)))
            return draw;
    }
    return nullptr;
}

} // namespace

PictureRead drawSvgPicture(const QByteArray &svg)
{
    // Looked for once, by whichever thread reads the first SVG.
    static const DrawSvgPictureEntry draw = loadSvgModule();
    if (!draw)
        return {{}, PictureReading::tr("SVG pictures cannot be drawn in this program")};
    PictureRead drawn;
    draw(svg, &drawn);
    return drawn;
}

} // namespace lanvor
