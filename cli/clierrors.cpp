#include "clierrors.h"

#include <cstdio>

namespace lanvor {

void printError(const QString &message)
{
    std::fputs(qUtf8Printable(QStringLiteral("lanvorw6ctl: %1\n").arg(message)), stderr);
}

int usageError(const QString &message, const char *usage)
{
    printError(message);
    std::fputs(usage, stderr);
    return 2;
}

int inputError(const QString &message)
{
    printError(message);
    return 2;
}

std::optional<int> countOption(const QString &text, int low, int high)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace lanvor
