#pragma once

// The session's traffic: every line handed to a controller link, as log entries. The recorder
// keeps the last lines in memory as a table (time, reader, command, bytes) for a view, and can
// append each one to a log file as it is recorded.

#include "protocol/trafficlog.h"

#include <QAbstractTableModel>
#include <QFile>

#include <deque>
#include <memory>

namespace lanvor {

class CodePage;

// A log file opened for appending; every entry is written and flushed in one go, so a run
// that is stopped leaves every line it sent, and several writers never interleave within one.
class TrafficLogFile
{
public:
    // Returns an error text when the file cannot be opened (a FIFO or a socket is refused, as
    // it would hold the program until something read it), else an empty text.
    QString open(const QString &path);
    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_path; }
    // Returns an error text when the entry could not be written whole, else an empty text.
    QString append(const LogEntry &entry);

private:
    QFile m_file;
    QString m_path;
};

class TrafficRecorder : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        TimeColumn,
        HostColumn,
        ReaderColumn,
        CommandColumn,
        TextColumn,
        LineColumn,
        ColumnCount
    };
    static constexpr int DefaultCapacity = 10000;

    explicit TrafficRecorder(QObject *parent = nullptr, int capacity = DefaultCapacity);
    ~TrafficRecorder() override;

    // From now on every entry is also appended to path. Returns an error text when the file
    // cannot be opened (the recorder then keeps no file), else an empty text.
    QString setLogFile(const QString &path);

    // Keeps the entry (dropping the oldest beyond the capacity), writes it to the log file,
    // and emits recorded(). codePage, when given, is the one the line's text went out in: the
    // Text column shows it decoded.
    void record(const LogEntry &entry, const CodePage *codePage = nullptr);

    int capacity() const { return m_capacity; }
    const LogEntry &entry(int row) const { return m_entries.at(std::size_t(row)); }
    // The rows (all of them when rows is empty) as JSON Lines, oldest first.
    QByteArray jsonLines(QList<int> rows = {}) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant
    headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    void recorded(const lanvor::LogEntry &entry);
    // Writing to the log file failed; the entry is still kept in memory. Reported once per file.
    void logFileFailed(const QString &errorText);

private:
    int m_capacity;
    std::deque<LogEntry> m_entries;
    std::deque<QString> m_texts; // each entry's text, decoded in its code page
    std::unique_ptr<TrafficLogFile> m_logFile;
    bool m_logFileFailed = false;
};

} // namespace lanvor
