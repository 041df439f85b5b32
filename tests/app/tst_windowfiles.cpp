// The window with files that fail it. Its two saves, the picture dialog's "Save as icon..." and
// the Traffic window's "Save As...", against targets that fail or are not regular files: a
// failure is shown in the error box naming the file and leaves the old file; a device or FIFO is
// written in place. Pictures cut short, or SVG pictures reaching for other files, are refused
// in the error box before anything is sent.

#include "windowfixture.h"

#include "../common/fulldevice.h"

#include "app/picturedialog.h"
#include "app/services.h"
#include "app/trafficwindow.h"
#include "dispatch/trafficrecorder.h"
#include "protocol/actions.h"

#include "../common/picturefixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lanvor;

namespace {

class ScriptedTrafficSave : public TrafficFileDialog
{
public:
    std::optional<QString> chooseSaveFile(QWidget *) override { return answer; }
    std::optional<QString> answer;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

enum class Save { Icon, Traffic };

// Saves with the window named by which to path; returns the bytes it meant to write.
QByteArray save(Save which, const QString &path, RecordingErrors &errors, const QString &folder)
{
    if (which == Save::Icon) {
        ScriptedSaveDialog dialog;
        dialog.answer = path;
        WindowServices services;
        services.errors = &errors;
        services.iconSaveDialog = &dialog;
        PictureDialog pictures(fixtures::wideLogo(), QDir(folder).filePath("logo.png"), {},
                               services);
        QTest::mouseClick(pictures.btnSaveIcon, Qt::LeftButton);
        return titleIconFile(pictures.icon());
    }
    TrafficRecorder recorder;
    TitleIcon icon;
    icon.TitleIconSegments.fill(0x5A);
    const ActionPlan plan = titleIconPlan(Address{"01", "1"}, 2, icon);
    const QDateTime start(QDate(2026, 12, 15), QTime(10, 4, 5), Qt::UTC);
    for (int i = 0; i < plan.lines.size(); ++i)
        recorder.record(logEntryFor(plan, i, "127.0.0.1", 5001, start.addMSecs(1000 * i)));
    ScriptedTrafficSave dialog;
    dialog.answer = path;
    TrafficWindow window(&recorder, &dialog, &errors);
    QTest::mouseClick(window.saveButton(), Qt::LeftButton);
    return recorder.jsonLines();
}

// The error box's text for a save of which to path that failed for reason.
QString saveError(Save which, const QString &path, const QString &reason)
{
    return errorDisplayText(which == Save::Icon
                                ? "Cannot write the icon file \"" + path + "\": " + reason
                                : "Cannot save the traffic to '" + path + "': " + reason);
}

} // namespace

class TestWindowFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void failedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<Save>("which");
        QTest::newRow("Save as icon") << Save::Icon;
        QTest::newRow("Traffic Save As") << Save::Traffic;
    }

    void failedWriteKeepsTheOldFile()
    {
        QFETCH(Save, which);
        QTemporaryDir dir;
        const QString path = dir.filePath("old.out");
        const QByteArray old("what was there before\n");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        RecordingErrors errors;
        {
            FileSizeLimit limit(100);
            QVERIFY(limit.isSet());
            save(which, path, errors, dir.path());
        }
        QCOMPARE(errors.shown, QStringList{saveError(which, path, qt_error_string(EFBIG))});
        QCOMPARE(readAll(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.out"});
    }

    void deviceThatTakesNothing_data() { failedWriteKeepsTheOldFile_data(); }

    void deviceThatTakesNothing()
    {
        QFETCH(Save, which);
        if (!isCharacterDevice("/dev/full"))
            QSKIP("/dev/full is not a character device here");
        if (::access("/dev/full", W_OK) != 0)
            QSKIP("/dev/full cannot be opened for writing here");
        QTemporaryDir dir;
        RecordingErrors errors;
        save(which, "/dev/full", errors, dir.path());
        QCOMPARE(errors.shown, QStringList{saveError(which, "/dev/full", qt_error_string(ENOSPC))});
        QVERIFY(isCharacterDevice("/dev/full"));
    }

    void fifoIsWrittenInPlace_data() { failedWriteKeepsTheOldFile_data(); }

    void fifoIsWrittenInPlace()
    {
        QFETCH(Save, which);
        QTemporaryDir dir;
        const QString path = dir.filePath("pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // The reader is there first, so the save does not wait; what it writes fits the pipe.
        const int fifo =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fifo >= 0);
        RecordingErrors errors;
        const QByteArray meant = save(which, path, errors, dir.path());
        QByteArray received(65536, '\0');
        const ssize_t n = ::read(fifo, received.data(), size_t(received.size()));
        ::close(fifo);
        received.resize(qMax<ssize_t>(n, 0));
        QCOMPARE(errors.shown, QStringList());
        QVERIFY(!meant.isEmpty());
        QCOMPARE(received, meant);
        QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
    }

    // A picture cut short or reaching outside itself: the window says why in the error box and
    // sends nothing, not even the mode line.
    void refusedPicturesSendNothing_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("reason");
        const QByteArray bmp = fixtures::contents("pattern-128x16.bmp");
        const QByteArray jpeg = fixtures::encoded(fixtures::patternPicture(4), "JPEG");
        QTest::newRow("BMP, 100 of its 6144 pixel bytes")
            << bmp.left(54 + 100) << "the picture is cut short or damaged";
        QTest::newRow("JPEG, 10 bytes short")
            << jpeg.left(jpeg.size() - 10) << "the picture is cut short or damaged";
        QTest::newRow("SVG naming a local picture")
            << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                          "xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 128 16\">"
                          "<image width=\"128\" height=\"16\" xlink:href=\"/etc/passwd\"/></svg>")
            << "the SVG picture refers to another file: /etc/passwd";
    }

    void refusedPicturesSendNothing()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, reason);
        FakeController controller;
        WindowFixture f;
        QVERIFY(connectWindow(f, controller));
        f.tone.played.clear();
        const QString path = f.folder.filePath("picture");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        f.dialog.answer = path;
        QTest::mouseClick(f.window->btnIcon, Qt::LeftButton);
        QCOMPARE(f.errors.shown.size(), 1);
        QVERIFY2(f.errors.shown[0].startsWith("Cannot read the picture \"picture\": " + reason),
                 qPrintable(f.errors.shown[0]));
        QVERIFY(!f.window->isActionRunning());
        QCOMPARE(controller.received, QByteArray());
        QCOMPARE(f.tone.played.size(), 0);
    }
};

QTEST_MAIN(TestWindowFiles)
#include "tst_windowfiles.moc"
