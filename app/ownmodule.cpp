/*
 * Looks up an entry point by trying two fixed paths in turn, the program's own folder first.
 */
#include "app/ownmodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace lanvor {

QFunctionPointer ownModuleEntry(const char *name, const char *entry)
{
    const QDir programs(QCoreApplication::applicationDirPath());
    const QString file = QString::fromLatin1(name);
    for (const QString &path :
         {programs.filePath(file),
          programs.filePath(QStringLiteral(LANVOR_MODULES_FROM_BIN "/") + file)}) {
        QLibrary module(path);
        // Set before resolve(), since that call is what loads the module and applies the hint.
        module.setLoadHints(QLibrary::PreventUnloadHint);
        if (QFunctionPointer found = module.resolve(entry))
            return found;
    }
    return nullptr;
}

} // namespace lanvor
