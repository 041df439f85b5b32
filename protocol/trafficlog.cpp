/*
 * Turns log entries into text and back, and works out when a replay sends them. On the way out
 * logEntryFor fills an entry from a planned line and logLineText writes it, escaping the wire
 * bytes first for the log and then for JSON. On the way in parseTrafficLog cuts the text at line
 * feeds and parseLogLine undoes the two escapings in reverse order, checking each field as it
 * goes. The first bad line rejects the whole log.
 */
#include "protocol/trafficlog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace lanvor {

namespace {

// Searched in both directions, so each command and each name may occur only once. The names are
// what log files hold: after a rename, parseLogLine rejects older logs as having an unknown
// command.
const std::array<std::pair<Command, const char *>, 9> CommandNames{{
    {Command::SetMode, "mode"},
    {Command::SetTitle, "title"},
    {Command::ClearTitle, "clear-title"},
    {Command::SetInstall, "install"},
    {Command::ClearInstall, "clear-install"},
    {Command::SetMessage, "message"},
    {Command::ClearMessage, "clear-message"},
    {Command::ShowMessage, "show"},
    {Command::TitleIconSegment, "icon-segment"},
}};

// The value 0 to 15, or -1 for anything else. Lower case is accepted too, although escapedLine
// writes upper case.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A JSON string literal; only the host can hold anything that needs escaping.
QByteArray jsonString(const QByteArray &utf8)
{
    QByteArray out = "\"";
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += '\\' + QByteArray(1, c);
        else if (u < 0x20)
            out += "\\u00" + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out + '"';
}

QString missing(const char *field)
{
    return QStringLiteral("missing field \"%1\"").arg(QLatin1String(field));
}

QString notAString(const char *field)
{
    return QStringLiteral("field \"%1\" is not a string").arg(QLatin1String(field));
}

// True for an empty text as well, so parseLogLine accepts an empty controller or reader.
bool allDigits(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// The backslash itself becomes \x5C, so a backslash in the result can only begin an escape and
// unescapedLine can reverse it without ambiguity.
QByteArray escapedLine(const QByteArray &line)
{
    QByteArray out;
    out.reserve(line.size());
    for (char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '\\')
            out += c;
        else
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
    }
    return out;
}

std::optional<QByteArray> unescapedLine(QByteArrayView escaped, qsizetype *errorAt)
{
    QByteArray out;
    out.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') {
            // Four characters must remain before the next three are read; an escape cut off at the
            // end, such as \x7, is a fault at its backslash.
            const bool whole = escaped.size() - i >= 4 && escaped[i + 1] == 'x';
            const int high = whole ? hexDigit(escaped[i + 2]) : -1;
            const int low = whole ? hexDigit(escaped[i + 3]) : -1;
            if (high < 0 || low < 0) {
                if (errorAt)
                    *errorAt = i;
                return std::nullopt;
            }
            out += char(high * 16 + low);
            // The loop's own step adds the fourth character. In A\x7F the escape starts at 1,
            // gives 7 * 16 + 15 = 127, and reading goes on at 5, the end.
            i += 3;
        } else if (u >= 0x20 && u < 0x7F) {
            out += c;
        } else {
            if (errorAt)
                *errorAt = i;
            return std::nullopt;
        }
    }
    return out;
}

// Empty for a command that CommandNames lacks; parseLogLine would refuse a line written with that
// name.
QByteArray commandName(Command command)
{
    for (const auto &[known, name] : CommandNames) {
        if (known == command)
            return name;
    }
    return {};
}

std::optional<Command> commandFromName(QByteArrayView name)
{
    for (const auto &[command, known] : CommandNames) {
        if (name == known)
            return command;
    }
    return std::nullopt;
}

QByteArray logTimeText(const QDateTime &time)
{
    // The sign is taken from the whole offset and the digits from its magnitude, so that an offset
    // of less than an hour keeps its minus. -12600 seconds gives -210 minutes, written -03:30.
    const int offsetMinutes = time.offsetFromUtc() / 60;
    const int magnitude = std::abs(offsetMinutes);
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")).toLatin1() +
           (offsetMinutes < 0 ? '-' : '+') +
           QByteArray::number(magnitude / 60).rightJustified(2, '0') + ':' +
           QByteArray::number(magnitude % 60).rightJustified(2, '0');
}

// index must be a valid index into plan.lines. The door stays empty, and logLineText then leaves
// that field out; a caller with a door name sets it afterwards.
LogEntry logEntryFor(
    const ActionPlan &plan, int index, const QString &host, quint16 port, const QDateTime &time)
{
    const PlannedLine &line = plan.lines.at(index);
    LogEntry entry;
    entry.time = time;
    entry.host = host;
    entry.port = port;
    entry.controller = plan.address.controller;
    entry.reader = plan.address.reader;
    entry.command = line.command;
    entry.line = line.bytes;
    return entry;
}

// The byte 0x7F of a line becomes \x7F by escapedLine and \\x7F by jsonString.
QByteArray logLineText(const LogEntry &entry)
{
    // Written by hand: the fields keep this order, which a JSON object does not.
    return "{\"time\":" + jsonString(logTimeText(entry.time)) +
           ",\"host\":" + jsonString(entry.host.toUtf8()) +
           ",\"port\":" + QByteArray::number(entry.port) +
           ",\"controller\":" + jsonString(entry.controller) +
           ",\"reader\":" + jsonString(entry.reader) +
           (entry.door.isEmpty() ? QByteArray() : ",\"door\":" + jsonString(entry.door.toUtf8())) +
           ",\"command\":" + jsonString(commandName(entry.command)) +
           ",\"line\":" + jsonString(escapedLine(entry.line)) + "}\n";
}

std::optional<LogEntry> parseLogLine(QByteArrayView text, QString *error)
{
    // Lets each check below set the reason and return in one statement; error may be null.
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (text.trimmed().isEmpty())
        return fail(QStringLiteral("empty line"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("not JSON (%1)").arg(parseError.errorString()));
    if (!document.isObject())
        return fail(QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    // Presence and type are checked first because toString() gives an empty string for a missing
    // or wrongly typed value, which would blur the reasons reported below. The port is a number
    // and has its own check.
    for (const char *field : {"time", "host", "port", "controller", "reader", "command", "line"}) {
        if (!object.contains(QLatin1String(field)))
            return fail(missing(field));
        if (qstrcmp(field, "port") != 0 && !object.value(QLatin1String(field)).isString())
            return fail(notAString(field));
    }

    LogEntry entry;
    const QString timeText = object.value(QLatin1String("time")).toString();
    // The pattern insists on a UTC offset or Z, without which Qt would read the text as local
    // time. The pattern alone would let month 13 through; isValid() catches that.
    static const QRegularExpression timeForm(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,3})?(Z|[+-]\d\d:\d\d)$)"));
    entry.time = QDateTime::fromString(timeText, Qt::ISODateWithMs);
    if (!timeForm.match(timeText).hasMatch() || !entry.time.isValid())
        return fail(QStringLiteral("bad time \"%1\"").arg(timeText));

    entry.host = object.value(QLatin1String("host")).toString();
    if (entry.host.isEmpty())
        return fail(QStringLiteral("empty host"));

    const QJsonValue port = object.value(QLatin1String("port"));
    // JSON numbers arrive as doubles, so 5001.5 has to be refused before the cast to quint16 would
    // cut it to 5001.
    const double portNumber = port.toDouble(-1);
    if (!port.isDouble() || portNumber != std::floor(portNumber) || portNumber < 1 ||
        portNumber > 65535) {
        // A JSON document holds only an array or an object, so the value is wrapped in an array to
        // print it and the two brackets are cut off: [5001.5] is shown as 5001.5.
        const QByteArray shown = QJsonDocument(QJsonArray{port}).toJson(QJsonDocument::Compact);
        return fail(
            QStringLiteral("bad port %1").arg(QString::fromUtf8(shown.mid(1, shown.size() - 2))));
    }
    entry.port = quint16(portNumber);

    // A character outside Latin-1 turns into "?" here, which is no digit, so the check still
    // refuses it; the message shows the original text.
    entry.controller = object.value(QLatin1String("controller")).toString().toLatin1();
    if (entry.controller.size() > 2 || !allDigits(entry.controller))
        return fail(QStringLiteral("bad controller \"%1\"")
                        .arg(object.value(QLatin1String("controller")).toString()));
    entry.reader = object.value(QLatin1String("reader")).toString().toLatin1();
    if (entry.reader.size() > 1 || !allDigits(entry.reader))
        return fail(QStringLiteral("bad reader \"%1\"")
                        .arg(object.value(QLatin1String("reader")).toString()));

    // Optional: an absent door reads as an empty string, the same as an entry outside a site
    // apply.
    const QJsonValue door = object.value(QLatin1String("door"));
    if (!door.isUndefined() && !door.isString())
        return fail(notAString("door"));
    entry.door = door.toString();

    const QString name = object.value(QLatin1String("command")).toString();
    const auto command = commandFromName(name.toUtf8());
    if (!command)
        return fail(QStringLiteral("unknown command \"%1\"").arg(name));
    entry.command = *command;

    const QString lineText = object.value(QLatin1String("line")).toString();
    // Anything beyond ASCII is no part of an escaped line; toLatin1 would hide it as "?".
    const auto notAscii =
        std::find_if(lineText.begin(), lineText.end(), [](QChar c) { return c.unicode() >= 0x80; });
    // Starts as the position of the first character beyond ASCII; without one, unescapedLine
    // overwrites it on failure. It counts from 0 after JSON unescaping, and the message counts
    // from 1.
    qsizetype errorAt = notAscii - lineText.begin();
    const auto bytes =
        notAscii == lineText.end() ? unescapedLine(lineText.toLatin1(), &errorAt) : std::nullopt;
    if (!bytes)
        return fail(QStringLiteral("bad escape in \"line\" at character %1").arg(errorAt + 1));
    if (bytes->isEmpty())
        return fail(QStringLiteral("empty \"line\""));
    entry.line = *bytes;
    return entry;
}

LogReadResult parseTrafficLog(QByteArrayView contents)
{
    LogReadResult result;
    qsizetype start = 0;
    int number = 0;
    // A final line feed puts start at the size and ends the loop, so no empty last line is parsed.
    while (start < contents.size()) {
        ++number;
        qsizetype end = contents.indexOf('\n', start);
        if (end < 0)
            end = contents.size();
        QByteArrayView text = contents.sliced(start, end - start);
        if (text.endsWith('\r'))
            text.chop(1);
        QString error;
        auto entry = parseLogLine(text, &error);
        if (!entry) {
            // The entries read so far are dropped, so a caller never gets part of a log.
            result.entries.clear();
            result.errorLine = number;
            result.error = error;
            return result;
        }
        result.entries.append(std::move(*entry));
        start = end + 1;
    }
    return result;
}

// One offset per entry, the first 0. With a cap of 1000, entries logged at 0, 300, 5300 and 5000
// ms have gaps of 300, 5000 and -300, taken as 300, 1000 and 0, so they go at 0, 300, 1300 and
// 1300.
QList<qint64> replayOffsets(const QList<LogEntry> &entries, int capMs)
{
    QList<qint64> offsets;
    offsets.reserve(entries.size());
    qint64 at = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            const qint64 gap = entries[i - 1].time.msecsTo(entries[i].time);
            // capMs must not be negative: std::clamp needs its lower bound to be no greater than
            // its upper.
            at += std::clamp<qint64>(gap, 0, capMs);
        }
        offsets.append(at);
    }
    return offsets;
}

} // namespace lanvor
