// The shared writer: regular files replaced whole or not at all, devices and FIFOs written where
// they stand, every failed write reported.

#include "platform/outputfile.h"

#include "../common/fulldevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace lanvor;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), contents.size());
}

} // namespace

class TestOutputFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void regularFilesAreReplacedWhole_data()
    {
        QTest::addColumn<bool>("existed");
        QTest::newRow("missing file") << false;
        QTest::newRow("old file") << true;
    }

    void regularFilesAreReplacedWhole()
    {
        QFETCH(bool, existed);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.bin");
        if (existed)
            writeFile(path, QByteArray(4000, 'o'));
        OutputFile file(path);
        QVERIFY(file.open());
        QVERIFY(!file.inPlace());
        QVERIFY(file.write("new "));
        // Nothing shows until the end: the old file (or none) stays meanwhile.
        QCOMPARE(QFile::exists(path), existed);
        QVERIFY(file.write("contents"));
        QVERIFY(file.commit());
        QCOMPARE(readAll(path), QByteArray("new contents"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.bin"});
    }

    // A write that fails (here the file size limit, as a full disk would) is reported, and the
    // old file stays as it was with no temporary file left beside it.
    void failedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("existed");
        QTest::newRow("missing file") << false;
        QTest::newRow("old file") << true;
    }

    void failedWriteKeepsTheOldFile()
    {
        QFETCH(bool, existed);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.bin");
        const QByteArray old("old contents\n");
        if (existed)
            writeFile(path, old);
        QString error;
        {
            FileSizeLimit limit(1024);
            QVERIFY(limit.isSet());
            error = OutputFile::writeAll(path, QByteArray(64 * 1024, 'n'));
        }
        QCOMPARE(error, qt_error_string(EFBIG));
        QCOMPARE(QFile::exists(path), existed);
        if (existed)
            QCOMPARE(readAll(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 existed ? QStringList{"out.bin"} : QStringList{});
    }

    // A FIFO is written into, not replaced by a file of that name.
    void fifoIsWrittenInPlace()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QByteArray received;
        std::thread reader([&] {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            char buffer[4096];
            ssize_t n;
            while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
                received.append(buffer, n);
            if (fd >= 0)
                ::close(fd);
        });
        const QByteArray contents(100000, 'f'); // more than a pipe holds at once
        const QString error = OutputFile::writeAll(path, contents);
        reader.join();
        QCOMPARE(error, QString());
        QCOMPARE(received, contents);
        QVERIFY(QFileInfo(path).exists());
        QVERIFY(!QFileInfo(path).isFile());
    }

    // A FIFO whose reader has gone: the write fails with a reason, the program goes on.
    void fifoWithoutReaderFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const int readEnd =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(readEnd >= 0);
        OutputFile file(path);
        QVERIFY(file.open());
        QVERIFY(file.inPlace());
        ::close(readEnd);
        QVERIFY(!file.write("lost"));
        QCOMPARE(file.errorString(), qt_error_string(EPIPE));
        QVERIFY(!file.commit());
    }

    // /dev/full takes no byte; the device stays a device. It is checked, not assumed.
    void fullDeviceFailsAndStaysADevice()
    {
        if (!isCharacterDevice("/dev/full"))
            QSKIP("/dev/full is not a character device here");
        if (::access("/dev/full", W_OK) != 0)
            QSKIP("/dev/full cannot be opened for writing here");
        QCOMPARE(OutputFile::writeAll("/dev/full", "icon bytes"), qt_error_string(ENOSPC));
        QVERIFY(isCharacterDevice("/dev/full"));
    }

    void folderIsRefused()
    {
        QTemporaryDir dir;
        QCOMPARE(OutputFile::writeAll(dir.path(), "x"), QStringLiteral("it is a folder"));
        QVERIFY(QFileInfo(dir.path()).isDir());
    }

    // "-" and /dev/stdout write to standard output as it stands (here a file the test holds),
    // without replacing anything.
    void standardOutputInItsSpellings_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("-") << "-";
        QTest::newRow("/dev/stdout") << "/dev/stdout";
    }

    void standardOutputInItsSpellings()
    {
        QFETCH(QString, path);
        QTemporaryDir dir;
        const QString target = dir.filePath("stdout.bin");
        std::fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        const int fd = ::open(QFile::encodeName(target).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        QVERIFY(saved >= 0 && fd >= 0);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
        OutputFile file(path);
        const bool opened = file.open();
        const bool inPlace = file.inPlace();
        const bool written = file.write("to standard output") && file.commit();
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        QVERIFY(opened);
        QVERIFY(inPlace);
        QVERIFY(written);
        QCOMPARE(readAll(target), QByteArray("to standard output"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"stdout.bin"});
    }
};

QTEST_GUILESS_MAIN(TestOutputFile)
#include "tst_outputfile.moc"
