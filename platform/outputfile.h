#pragma once

// Where a program writes a file the operator named. A regular file, or a missing one, is
// replaced at once when everything is written (a failed write leaves the old file as it was);
// a device, a FIFO or "-" (standard output, also spelt /dev/stdout) is written in place, never
// replaced by a regular file. Every write is checked, and so is the end.

#include <QByteArrayView>
#include <QString>

#include <memory>

class QSaveFile;

namespace lanvor {

class OutputFile
{
public:
    explicit OutputFile(const QString &path);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // False when the file cannot be opened; errorString() says why.
    bool open();
    // False once any write has failed; later writes do nothing.
    bool write(QByteArrayView bytes);
    // Puts a regular file in place, or closes a device; false (and the old file kept) when
    // anything failed on the way.
    bool commit();

    // Written in place rather than replaced (known after open()).
    bool inPlace() const { return m_inPlace; }
    QString errorString() const { return m_error; }

    // The whole of bytes to path; an empty string when done, otherwise why not.
    static QString writeAll(const QString &path, QByteArrayView bytes);

private:
    bool fail(const QString &reason);

    QString m_path;
    std::unique_ptr<QSaveFile> m_saveFile;
    int m_fd = -1;
    bool m_ownsFd = false;
    bool m_inPlace = false;
    bool m_failed = false;
    QString m_error;
};

} // namespace lanvor
