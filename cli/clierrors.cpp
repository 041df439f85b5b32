/*
 * Puts the program's complaints on standard error under one prefix and turns usage and input
 * mistakes into status 2 for the caller to return. writeOut reports its own first failure through
 * printError, so a caller only has to stop when it gets false.
 */
#include "clierrors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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

QString unwantedOption(const QCommandLineParser &parser,
                       const char *command,
                       std::initializer_list<QCommandLineOption> options)
{
    for (const QCommandLineOption &option : options) {
        if (parser.isSet(option))
            return QStringLiteral("'%1' takes no --%2")
                .arg(QLatin1String(command), option.names().constFirst());
    }
    return {};
}

bool writeOut(QByteArrayView bytes)
{
    static bool failed = false;
    if (failed)
        return false;
    // The flush makes a full disk or closed pipe fail here, while errno still holds the reason,
    // rather than at exit.
    if (std::fwrite(bytes.data(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()) &&
        std::fflush(stdout) == 0)
        return true;
    failed = true;
    printError(QStringLiteral("cannot write to standard output: %1")
                   .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return false;
}

// Blanks around the number are allowed: " 12 " gives 12, but "", "12x" and "0x10" give nullopt.
std::optional<int> countOption(const QString &text, int low, int high)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace lanvor
