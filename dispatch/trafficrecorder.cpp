/*
 * Keeps a bounded run of log entries, serves them as a table model and copies each to a log file
 * when one is set. Entries come in through record(), which drops the oldest row when full, adds
 * the new one, writes the file and then signals. m_entries and m_texts are parallel, so one row
 * number serves both, and they have to change together between the model's begin and end calls. A
 * failing log file does not keep entries out of the table.
 */
#include "dispatch/trafficrecorder.h"

#include "protocol/linedecoder.h"
#include "platform/plainfile.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lanvor {

QString TrafficLogFile::open(const QString &path)
{
    // Lets the object be opened again on another path.
    m_file.close();
    m_path = path;
    QString why;
    const int fd = openPlainFile(path, O_WRONLY | O_CREAT | O_APPEND, 0666, &why);
    // Unbuffered: each entry is one write(2) on a file opened with O_APPEND.
    if (fd >= 0 &&
        !m_file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                     QFileDevice::AutoCloseHandle)) {
        // QFile did not take the descriptor over, so it is still ours to close; the reason is
        // fetched first.
        why = m_file.errorString();
        ::close(fd);
    }
    // Reached with why filled in by whichever of the two steps failed.
    if (!m_file.isOpen()) {
        return QCoreApplication::translate("TrafficLogFile", "cannot open log file '%1': %2")
            .arg(path, why);
    }
    return {};
}

QString TrafficLogFile::append(const LogEntry &entry)
{
    const QByteArray text = logLineText(entry);
    // Written here rather than through QFile, which gives no reason for a short write (a full
    // disk takes part of the entry, then fails the rest).
    const char *next = text.constData();
    qsizetype left = text.size();
    // A write may take only part: if 120 of 200 bytes go out, the next round starts at byte 120
    // with 80 left. A signal that interrupts the call only repeats it.
    while (left > 0) {
        const ssize_t written = ::write(m_file.handle(), next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of 0 bytes sets no errno, so EIO stands in for it; going on instead could
            // loop for ever.
            const int error = written < 0 ? errno : EIO;
            return QCoreApplication::translate("TrafficLogFile", "cannot write log file '%1': %2")
                .arg(m_path, QString::fromLocal8Bit(std::strerror(error)));
        }
        next += written;
        left -= written;
    }
    return {};
}

// At least one row, since record() pops the front once the size reaches the capacity and must not
// do so on an empty deque.
TrafficRecorder::TrafficRecorder(QObject *parent, int capacity)
    : QAbstractTableModel(parent)
    , m_capacity(std::max(1, capacity))
{}

TrafficRecorder::~TrafficRecorder() = default;

QString TrafficRecorder::setLogFile(const QString &path)
{
    auto file = std::make_unique<TrafficLogFile>();
    const QString error = file->open(path);
    // On failure the former file is let go as well. The flag is cleared so that a new file can
    // report its own first error.
    m_logFile = error.isEmpty() ? std::move(file) : nullptr;
    m_logFileFailed = false;
    return error;
}

void TrafficRecorder::record(const LogEntry &entry, const CodePage *codePage)
{
    // Removing one row is enough, as each call adds just one. The remaining rows all move up by
    // one, so a row number held outside the model goes stale here.
    if (int(m_entries.size()) >= m_capacity) {
        beginRemoveRows({}, 0, 0);
        m_entries.pop_front();
        m_texts.pop_front();
        endRemoveRows();
    }
    QString text;
    if (codePage) {
        const QList<DecodedLine> decoded = decodeBurst(entry.line, *codePage);
        // The text stays empty without a code page, and also when the bytes decode to no line or
        // to several.
        if (decoded.size() == 1)
            text = decoded.first().text;
    }
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.push_back(entry);
    m_texts.push_back(text);
    endInsertRows();
    if (m_logFile) {
        const QString error = m_logFile->append(entry);
        // Later entries are still tried after an error, only the report is not repeated. The flag
        // is set before the signal, so a slot that records again cannot raise it twice.
        if (!error.isEmpty() && !m_logFileFailed) {
            m_logFileFailed = true;
            Q_EMIT logFileFailed(error);
        }
    }
    Q_EMIT recorded(entry);
}

QByteArray TrafficRecorder::jsonLines(QList<int> rows) const
{
    QByteArray text;
    // An empty list means everything, so a caller with nothing selected gets the whole table.
    if (rows.isEmpty()) {
        for (const LogEntry &entry : m_entries)
            text += logLineText(entry);
        return text;
    }
    // rows is the function's own copy and free to sort. Numbers outside the table are skipped; one
    // given twice is written twice.
    std::sort(rows.begin(), rows.end());
    for (int row : rows) {
        if (row >= 0 && row < int(m_entries.size()))
            text += logLineText(entry(row));
    }
    return text;
}

int TrafficRecorder::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a cell has no rows or columns below it.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int TrafficRecorder::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrafficRecorder::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_entries.size()))
        return {};
    const LogEntry &line = entry(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case TimeColumn:
            return line.time.toString(QStringLiteral("HH:mm:ss.zzz"));
        case HostColumn:
            return QStringLiteral("%1:%2").arg(line.host).arg(line.port);
        case TextColumn:
            return m_texts.at(std::size_t(index.row()));
        case ReaderColumn:
            return QString::fromLatin1(line.controller + '/' + line.reader);
        case CommandColumn:
            return QString::fromLatin1(commandName(line.command));
        case LineColumn:
            return QString::fromLatin1(escapedLine(line.line));
        }
    } else if (role == Qt::ToolTipRole) {
        return tr("%1, controller %2, reader %3, to %4:%5")
            .arg(QString::fromLatin1(logTimeText(line.time)), QString::fromLatin1(line.controller),
                 QString::fromLatin1(line.reader), line.host, QString::number(line.port));
    }
    return {};
}

QVariant TrafficRecorder::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The Column enum sets the order on screen, not the order of these cases; a new column needs a
    // case here and in data().
    switch (section) {
    case TimeColumn:
        return tr("Time");
    case HostColumn:
        return tr("Host");
    case TextColumn:
        return tr("Text");
    case ReaderColumn:
        return tr("Reader");
    case CommandColumn:
        return tr("Command");
    case LineColumn:
        return tr("Bytes");
    }
    return {};
}

} // namespace lanvor
