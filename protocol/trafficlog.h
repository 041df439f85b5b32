#pragma once

// The traffic log: every line handed to a controller link, one JSON object per line of text
// (JSON Lines), shared by the window and lanvorw6ctl and read back by the replay:
//   {"time":"2026-12-15T10:04:05.123+08:00","host":"10.0.0.5","port":5001,"controller":"01",
//    "reader":"1","command":"title","line":"RE1-01J1L1Door A\x7F..."}
// A site apply adds "door" after "reader". "line" holds the bytes as --dry-run prints them (see
// escapedLine); inside the JSON text its backslashes are themselves escaped, as JSON wants.

#include "protocol/actions.h"
#include "protocol/commandline.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace lanvor {

struct LogEntry
{
    QDateTime time;
    QString host;
    quint16 port = 0;
    QByteArray controller;
    QByteArray reader;
    Command command = Command::SetMode;
    QByteArray line;   // the bytes on the wire, unescaped
    QString door = {}; // the site file's name of the reader; empty outside a site apply

    bool operator==(const LogEntry &other) const = default;
};

// Printable ASCII as it is, every other byte (and the backslash) as \xHH.
QByteArray escapedLine(const QByteArray &line);
// The reverse, strictly: printable ASCII other than the backslash, or \x and two hexadecimal
// digits. nullopt (with the 0-based position of the fault in errorAt) for anything else.
std::optional<QByteArray> unescapedLine(QByteArrayView escaped, qsizetype *errorAt = nullptr);

// "mode", "title", "clear-title", "install", "clear-install", "message", "clear-message",
// "show", "icon-segment".
QByteArray commandName(Command command);
std::optional<Command> commandFromName(QByteArrayView name);

// Local time with milliseconds and the UTC offset: "2026-12-15T10:04:05.123+08:00".
QByteArray logTimeText(const QDateTime &time);

// The entry for line index of plan, as it goes to host:port at time.
LogEntry logEntryFor(const ActionPlan &plan,
                     int index,
                     const QString &host,
                     quint16 port,
                     const QDateTime &time = QDateTime::currentDateTime());

// One JSON object, with a line feed after it.
QByteArray logLineText(const LogEntry &entry);

// One line of the log (without its line feed). On failure error says why.
std::optional<LogEntry> parseLogLine(QByteArrayView text, QString *error);

struct LogReadResult
{
    QList<LogEntry> entries;
    int errorLine = 0; // 1-based number of the first malformed line; 0 when there is none
    QString error;     // why that line is malformed

    bool ok() const { return errorLine == 0; }
};

// A whole log. A line feed after the last line is optional; a carriage return before a line
// feed is dropped. Any other empty line is malformed.
LogReadResult parseTrafficLog(QByteArrayView contents);

inline constexpr int ReplayGapCapMs = 1000;

// When each entry goes in a replay, in ms after the first: the logged gaps kept, a gap that
// runs backwards taken as none, and none longer than capMs.
QList<qint64> replayOffsets(const QList<LogEntry> &entries, int capMs = ReplayGapCapMs);

} // namespace lanvor
