// lanvorw6ctl with hostile pictures and failing writes: make-icon writes where it is told without
// replacing devices or FIFOs and says when a write fails; pictures cut short, or SVG pictures
// that reach for other files, send nothing; the picture helper is bounded in time and dies with
// the sender.

#include "../common/fakecontroller.h"
#include "../common/fulldevice.h"
#include "../common/picturefixtures.h"
#include "../common/senderprocess.h"

#include "protocol/titleicon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &contents)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
    return path;
}

QByteArray whitePng()
{
    QImage image(256, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    return fixtures::encoded(image, "PNG");
}

// A copy of the sender with a stand-in helper beside it that writes its process id and then
// sleeps, as a conversion that never ends would; the sender looks for its helper beside itself.
QString installWithSleepingHelper(const QTemporaryDir &dir)
{
    const QString sender = dir.filePath("lanvorw6ctl");
    if (!QFile::copy(senderProgram(), sender))
        return {};
    const QString helper = writeFile(dir, "lanvorw6-picture",
                                     "#!/bin/sh\n"
                                     "echo $$ > \"$(dirname \"$0\")/helper.pid.part\"\n"
                                     "mv \"$(dirname \"$0\")/helper.pid.part\" "
                                     "\"$(dirname \"$0\")/helper.pid\"\n"
                                     "exec sleep 600\n");
    const auto executable =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (!QFile::setPermissions(sender, executable) || !QFile::setPermissions(helper, executable))
        return {};
    return sender;
}

// The stand-in helper's process id, once it has written it.
pid_t helperPid(const QTemporaryDir &dir)
{
    const QString path = dir.filePath("helper.pid");
    if (!QTest::qWaitFor([&] { return QFile::exists(path); }, 20000))
        return -1;
    return pid_t(readAll(path).trimmed().toInt());
}

// Running, or stopped; a zombie no one has reaped yet counts as gone.
bool isAlive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line[close + 2] != 'Z';
}

} // namespace

class TestCliFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Standard output in both spellings, and a FIFO: the icon is written into them, nothing is
    // put in their place.
    void makeIconWritesInPlace_data()
    {
        QTest::addColumn<QString>("out");
        QTest::newRow("-") << "-";
        QTest::newRow("/dev/stdout") << "/dev/stdout";
        QTest::newRow("FIFO") << "@fifo";
    }

    void makeIconWritesInPlace()
    {
        QFETCH(QString, out);
        QTemporaryDir dir;
        const QString in = fixtures::write(dir, "one-bit.ico");
        int fifo = -1;
        if (out == "@fifo") {
            out = dir.filePath("pipe");
            QCOMPARE(::mkfifo(QFile::encodeName(out).constData(), 0600), 0);
            // Open for reading first, so the sender's open finds a reader; 582 bytes fit.
            fifo = ::open(QFile::encodeName(out).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            QVERIFY(fifo >= 0);
        }
        const SenderRun run = runSender({"make-icon", in, out});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        QByteArray written = run.out;
        if (fifo >= 0) {
            QCOMPARE(run.out, QByteArray());
            written.resize(lanvor::TitleIconFileSize + 1);
            const ssize_t n = ::read(fifo, written.data(), size_t(written.size()));
            ::close(fifo);
            written.resize(qMax<ssize_t>(n, 0));
            QVERIFY(QFileInfo(out).exists() && !QFileInfo(out).isFile());
        }
        QCOMPARE(written, readAll(in));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System),
                 QStringList{"one-bit.ico"} + (fifo >= 0 ? QStringList{"pipe"} : QStringList{}));
    }

    // A write that fails exits 1 naming the file; a device stays a device.
    void makeIconToAFullDevice()
    {
        if (!isCharacterDevice("/dev/full"))
            QSKIP("/dev/full is not a character device here");
        if (::access("/dev/full", W_OK) != 0)
            QSKIP("/dev/full cannot be opened for writing here");
        QTemporaryDir dir;
        const SenderRun run =
            runSender({"make-icon", fixtures::write(dir, "one-bit.ico"), "/dev/full"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, "lanvorw6ctl: cannot write icon file '/dev/full': " +
                              qt_error_string(ENOSPC).toUtf8() + ".\n");
        QVERIFY(isCharacterDevice("/dev/full"));
    }

    // A regular file that cannot be written whole (the sender may write no file larger than
    // 100 bytes, as on a full disk): exit 1, the old icon stays, no temporary file is left.
    void makeIconFailedWriteKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString in = fixtures::write(dir, "wide-logo.png");
        const QString out = dir.filePath("old.ico");
        const QByteArray old = fixtures::contents("one-bit.ico");
        writeFile(dir, "old.ico", old);

        QProcess process;
        prepareSender(process);
        process.setArguments({"make-icon", in, out});
        process.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 100;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        process.start();
        QVERIFY(process.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(process.readAllStandardError(),
                 "lanvorw6ctl: cannot write icon file '" + out.toUtf8() +
                     "': " + qt_error_string(EFBIG).toUtf8() + ".\n");
        QCOMPARE(readAll(out), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 (QStringList{"old.ico", "wide-logo.png"}));
    }

    // A conversion to one colour only warns, and still goes through: the operator may mean it.
    // An icon file is sent as it is, blank or not, without the warning.
    void blankIconWarns_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("warns");
        QTest::newRow("white picture") << whitePng() << QStringList{} << true;
        QTest::newRow("white picture inverted: all black")
            << whitePng() << QStringList{"--invert"} << true;
        QTest::newRow("white picture, threshold 0")
            << whitePng() << QStringList{"--threshold", "0"} << true;
        QTest::newRow("logo") << fixtures::contents("wide-logo.png") << QStringList{} << false;
        QTest::newRow("blank one-bit icon file")
            << lanvor::titleIconFile(lanvor::TitleIcon{}) << QStringList{} << false;
    }

    void blankIconWarns()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, options);
        QFETCH(bool, warns);
        QTemporaryDir dir;
        const QString in = writeFile(dir, "in.bin", contents);
        const QByteArray warning =
            warns ? "lanvorw6ctl: warning: the icon is blank: try Invert or another threshold\n"
                  : "";
        const SenderRun sent = runSender(options + QStringList{"--dry-run", "icon", in});
        QCOMPARE(sent.exitCode, 0);
        QCOMPARE(sent.err, warning);
        QCOMPARE(sent.out.count('\n'), 9); // the mode line and eight segments
        const SenderRun made = runSender(options + QStringList{"make-icon", in, "-"});
        QCOMPARE(made.exitCode, 0);
        QCOMPARE(made.err, warning);
        QCOMPARE(made.out.size(), lanvor::TitleIconFileSize);
    }

    // SVG pictures that name files outside them: FIFOs and the helper's own standard streams,
    // which would wait for ever, a local picture, and a missing name the renderer would try
    // with picture endings (this very file among them, until the stack ran out). Refused at
    // once; were the check gone, the helper's time limit would still end each run.
    void hostileSvgsSendNothing_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::newRow("FIFO") << "@dir/fifo";
        QTest::newRow("/dev/stdin") << "/dev/stdin";
        QTest::newRow("/proc/self/fd/1") << "/proc/self/fd/1";
        QTest::newRow("absolute path to a local picture") << "@dir/local.png";
        QTest::newRow("missing name, tried as this file") << "@dir/hostile";
    }

    void hostileSvgsSendNothing()
    {
        QFETCH(QString, reference);
        QTemporaryDir dir;
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
        writeFile(dir, "local.png", fixtures::contents("pattern-128x16.png"));
        reference.replace("@dir", dir.path());
        const QString in = writeFile(
            dir, "hostile.svg",
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
            " viewBox=\"0 0 128 16\"><image width=\"128\" height=\"16\" xlink:href=\"" +
                QFile::encodeName(reference) + "\"/></svg>\n");
        const QByteArray error =
            "lanvorw6ctl: cannot read picture '" + in.toUtf8() +
            "': the SVG picture refers to another file: " + reference.toUtf8() + ".\n";

        const SenderRun sent = runSender({"--dry-run", "icon", in});
        QCOMPARE(sent.err, error);
        QCOMPARE(sent.exitCode, 1);
        QCOMPARE(sent.out, QByteArray());
        const SenderRun made = runSender({"make-icon", in, dir.filePath("made.ico")});
        QCOMPARE(made.err, error);
        QCOMPARE(made.exitCode, 1);
        QVERIFY(!QFile::exists(dir.filePath("made.ico")));
        // A site run reads the picture once, before any reader: none gets anything.
        const SenderRun site = runSender({"--dry-run", "--to", "127.0.0.1/00/1,2", "icon", in});
        QCOMPARE(site.exitCode, 2);
        QCOMPARE(site.out, QByteArray());
        QVERIFY2(site.err.contains("the SVG picture refers to another file: " + reference.toUtf8()),
                 site.err.constData());
    }

    // Pictures cut short send nothing and make no icon file.
    void picturesCutShortSendNothing_data()
    {
        QTest::addColumn<QByteArray>("contents");
        const QByteArray jpeg = fixtures::encoded(fixtures::patternPicture(4), "JPEG");
        const QByteArray bmp = fixtures::contents("pattern-128x16.bmp");
        QTest::newRow("JPEG, 10 bytes short") << jpeg.left(jpeg.size() - 10);
        QTest::newRow("BMP, 100 of its 6144 pixel bytes") << bmp.left(54 + 100);
    }

    void picturesCutShortSendNothing()
    {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        const QString in = writeFile(dir, "short.pic", contents);
        const QByteArray error = "lanvorw6ctl: cannot read picture '" + in.toUtf8() +
                                 "': the picture is cut short or damaged";
        const SenderRun sent = runSender({"--dry-run", "icon", in});
        QCOMPARE(sent.exitCode, 1);
        QVERIFY2(sent.err.startsWith(error), sent.err.constData());
        QCOMPARE(sent.out, QByteArray());
        const SenderRun made = runSender({"make-icon", in, dir.filePath("made.ico")});
        QCOMPARE(made.exitCode, 1);
        QVERIFY2(made.err.startsWith(error), made.err.constData());
        QVERIFY(!QFile::exists(dir.filePath("made.ico")));
    }

    // A helper that never finishes (a stand-in that sleeps, beside a copy of the sender) is
    // ended after 10 s: the run fails with the reason and the helper is gone.
    void slowConversionIsEnded()
    {
        QTemporaryDir dir;
        const QString sender = installWithSleepingHelper(dir);
        QVERIFY(!sender.isEmpty());
        const QString in = fixtures::write(dir, "pattern-128x16.png");
        QProcess process;
        prepareSender(process);
        process.setProgram(sender);
        process.setArguments({"--dry-run", "icon", in});
        process.start();
        QVERIFY(process.waitForStarted());
        const pid_t helper = helperPid(dir);
        QVERIFY(helper > 0);
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(process.readAllStandardError(), "lanvorw6ctl: cannot read picture '" +
                                                     in.toUtf8() +
                                                     "': conversion took too long.\n");
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        QVERIFY(QTest::qWaitFor([&] { return !isAlive(helper); }, 10000));
    }

    // A sender killed outright takes its helper with it.
    void helperDiesWithTheSender()
    {
        QTemporaryDir dir;
        const QString sender = installWithSleepingHelper(dir);
        QVERIFY(!sender.isEmpty());
        const QString in = fixtures::write(dir, "pattern-128x16.png");
        QProcess process;
        prepareSender(process);
        process.setProgram(sender);
        process.setArguments({"make-icon", in, dir.filePath("made.ico")});
        process.start();
        QVERIFY(process.waitForStarted());
        const pid_t helper = helperPid(dir);
        QVERIFY(helper > 0);
        QVERIFY(isAlive(helper));
        process.kill();
        QVERIFY(process.waitForFinished(10000));
        const bool gone = QTest::qWaitFor([&] { return !isAlive(helper); }, 10000);
        if (!gone)
            ::kill(helper, SIGKILL); // leave nothing behind
        QVERIFY(gone);
    }
};

QTEST_GUILESS_MAIN(TestCliFiles)
#include "tst_clifiles.moc"
