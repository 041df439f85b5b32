/*
 * Checks which site options were given and turns two of their values into usable data: a
 * connection timeout in milliseconds and the readers a redo must set again. A report is read
 * whole, then parsed line by line as JSON, and one bad line rejects all of it. runSite() feeds the
 * resulting keys to parseSiteTarget(), as it does --to texts.
 */
#include "siteoptions.h"

#include "protocol/sitefile.h"
#include "platform/plainfile.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <fcntl.h>

namespace lanvor {

namespace {

constexpr qint64 MaxReportBytes = 256 * 1024 * 1024;

} // namespace

bool SiteOptions::anySet(const QCommandLineParser &parser) const
{
    // Held in a local because all() builds a new list per call, and begin() and end() must come
    // from the same one.
    const QList<QCommandLineOption> options = all();
    return std::any_of(options.begin(), options.end(), [&parser](const QCommandLineOption &option) {
        return parser.isSet(option);
    });
}

std::optional<int> connectTimeoutMs(const QString &text)
{
    bool ok = false;
    const double seconds = text.trimmed().toDouble(&ok);
    if (!ok || !(seconds >= 0.001) || seconds > 3600)
        return std::nullopt;
    // Adding 0.5 rounds to the nearest millisecond: 0.0014 gives 1.9, cut to 1.
    return int(seconds * 1000 + 0.5);
}

std::optional<QStringList>
readersToRedo(const QString &reportPath, QString *why, QStringList *doors)
{
    QFile file;
    QString reason;
    if (!openPlainFile(file, reportPath, O_RDONLY, &reason)) {
        *why = QStringLiteral("cannot read report '%1': %2").arg(reportPath, reason);
        return std::nullopt;
    }
    const QByteArray bytes = readAtMost(file, MaxReportBytes);
    // Part of a report would redo part of what failed, and say nothing of the rest.
    if (bytes.size() > MaxReportBytes) {
        *why = QStringLiteral("report '%1' is larger than %2 bytes")
                   .arg(reportPath)
                   .arg(MaxReportBytes);
        return std::nullopt;
    }
    QStringList readers;
    int number = 0;
    for (const QByteArray &line : bytes.split('\n')) {
        ++number;
        if (line.trimmed().isEmpty())
            continue;
        // Broken JSON yields an empty object, which the field check below rejects.
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const QString host = object.value(QStringLiteral("host")).toString();
        const int port = object.value(QStringLiteral("port")).toInt();
        const QString controller = object.value(QStringLiteral("controller")).toString();
        const QString reader = object.value(QStringLiteral("reader")).toString();
        if (host.isEmpty() || port < 1 || port > 65535 || controller.isEmpty() ||
            reader.isEmpty() || !object.value(QStringLiteral("ok")).isBool()) {
            *why = QStringLiteral("%1:%2: not a report object").arg(reportPath).arg(number);
            return std::nullopt;
        }
        if (object.value(QStringLiteral("ok")).toBool())
            continue;
        // The door keys its reader by address; the report names the host as the bus spelt it.
        const QString key = canonicalReaderKey(
            QStringLiteral("%1:%2/%3/%4").arg(host).arg(port).arg(controller, reader));
        const QString door = object.value(QStringLiteral("door")).toString();
        // With doors, one reader under two doors stays twice; without, the key alone decides.
        // doors must arrive empty, since its indexes run parallel to readers.
        bool seen = false;
        for (qsizetype i = 0; i < readers.size() && !seen; ++i)
            seen = readers[i] == key && (!doors || doors->at(i) == door);
        if (seen)
            continue;
        readers.append(key);
        if (doors)
            doors->append(door);
    }
    // An empty list means nothing failed, unlike nullopt.
    return readers;
}

} // namespace lanvor
