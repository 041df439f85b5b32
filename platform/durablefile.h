#pragma once

// Writes that survive a crash or a full disk whole or not at all. A record that must never be
// seen half-written (the site state) is replaced as a whole: the new content goes to a file
// beside it, every write is checked, the file is synced, renamed over the old one and the folder
// synced. A journal is appended to a line at a time, each line synced before the call returns;
// a line that could not be written whole is taken back, so the journal never ends torn.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace lanvor {

// Replaces path with bytes; an empty text when done, else why not (path then as it was).
QString replaceFileDurably(const QString &path, QByteArrayView bytes);

// Appends bytes to path (made when missing) as one synced write, under an exclusive flock of
// the file so that appenders and a reader or folder holding it (see JournalLock) take turns.
QString appendDurably(const QString &path, QByteArrayView bytes);

// Holds a journal's flock: shared to read it beside what it amends, exclusive to fold it.
class JournalLock
{
public:
    enum class Mode { Shared, Exclusive };
    // A missing file is not made (isOpen() false, no error): there is nothing to read or fold.
    JournalLock(const QString &path, Mode mode);
    ~JournalLock();
    JournalLock(const JournalLock &) = delete;
    JournalLock &operator=(const JournalLock &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    QString error() const { return m_error; }
    // Everything in the file up to limit + 1 bytes (see readAtMost()).
    QByteArray readAll(qint64 limit);
    // Empties the file, synced (Exclusive only); an empty text when done.
    QString truncate();

private:
    int m_fd = -1;
    QString m_path;
    QString m_error;
};

// The system's words for errno.
QString systemErrorText(int errorNumber);

} // namespace lanvor
