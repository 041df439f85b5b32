/*
 * Builds one reader's report as a line of JSON, put together piece by piece, which keeps the keys
 * in the order written where QJsonObject would sort them; every text goes through jsonString() for
 * its quotes and escapes.
 */
#include "dispatch/sitereport.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace lanvor {

namespace {

QByteArray jsonString(const QString &text)
{
    // A one-element array is the shortest way to borrow Qt's escaping.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Dropping the brackets turns ["Hall"], 8 characters, into "Hall" with its quotes, 6.
    return array.mid(1, array.size() - 2);
}

QByteArray jsonTime(const QDateTime &time)
{
    // An invalid time becomes a bare null, not a quoted text.
    if (!time.isValid())
        return "null";
    return jsonString(time.toUTC().toString(Qt::ISODateWithMs));
}

} // namespace

QByteArray
readerReportLine(const ReaderOutcome &outcome, const QString &command, const QString &door)
{
    const bool ok = outcome.result == ReaderOutcome::Result::Set;
    QByteArray line;
    line.reserve(256);
    line += "{\"host\":" + jsonString(outcome.host);
    line += ",\"port\":" + QByteArray::number(outcome.port);
    line += ",\"controller\":" + jsonString(QString::fromLatin1(outcome.address.controller));
    line += ",\"reader\":" + jsonString(QString::fromLatin1(outcome.address.reader));
    if (!door.isEmpty())
        line += ",\"door\":" + jsonString(door);
    line += ",\"command\":" + jsonString(command);
    line += ",\"ok\":" + QByteArray(ok ? "true" : "false");
    // Error text left in an outcome that was set is not reported.
    line += ",\"error\":" + (ok ? QByteArray("null") : jsonString(outcome.error));
    line += ",\"started\":" + jsonTime(outcome.started);
    line += ",\"finished\":" + jsonTime(outcome.finished);
    line += "}\n";
    return line;
}

} // namespace lanvor
