// lanvorw6ctl on a site file (plan, apply, state, check), driven as a script would drive it,
// against controllers played by the test.

#include "../common/fakecontroller.h"
#include "../common/senderprocess.h"
#include "../common/sitefixture.h"

#include "dispatch/sitestate.h"
#include "protocol/actions.h"
#include "protocol/titleicon.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lanvor;

namespace {

// Three buses: Hall and 大厅 on the first, Gate on the second, Lift on the third.
const QByteArray ThreeBuses = "door,host,port,controller,reader,mode,title,install,message,notes\n"
                              "Hall,127.0.0.1,@1,01,1,1,Hall,,Welcome,by the lift\n"
                              "大厅,127.0.0.1,@1,01,2,,,-,您好,\n"
                              "Gate,127.0.0.1,@2,02,0,0,-,,,\n"
                              "Lift,127.0.0.1,@3,3,8,,,Lift 2,,\n";

// A listener that accepts nothing, its backlog full: a new attempt is never answered. It listens
// on every address, so 127.0.0.2 and on are more buses on the same port.
class UnansweredBus
{
public:
    UnansweredBus()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_fd, 0);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
        for (auto &filler : m_fillers)
            filler.connectToHost(QHostAddress::LocalHost, port);
    }
    ~UnansweredBus() { ::close(m_fd); }
    // The backlog has taken the first filler, so the next attempt waits unanswered.
    bool isFull()
    {
        return QTest::qWaitFor(
            [this] { return m_fillers[0].state() == QAbstractSocket::ConnectedState; }, 5000);
    }

    quint16 port = 0;

private:
    int m_fd = -1;
    std::array<QTcpSocket, 2> m_fillers;
};

QStringList apply(const QString &site, const QStringList &more = {})
{
    return QStringList{"--codepage", "GBK"} + more + QStringList{"apply", site};
}

QByteArray gbk(const char *utf8)
{
    // 您好 in GBK
    return QByteArray(utf8) == "您好" ? QByteArray("\xC4\xFA\xBA\xC3") : QByteArray(utf8);
}

// Connections of this network under way to port, not yet answered, from any process: the
// system's own table, as ss shows it. Those to 127.0.0.1 are left out.
int connectingTo(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray remote = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int count = 0;
    for (const QByteArray &line : table.readAll().split('\n')) {
        // sl local_address rem_address st ...; 02 is SYN_SENT
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[2].endsWith(remote) && fields[3] == "02" &&
            !fields[2].startsWith("0100007F"))
            ++count;
    }
    return count;
}

// logo.ico beside the site: every pixel white.
QString writeIcon(const QTemporaryDir &dir)
{
    const QString path = dir.filePath("logo.ico");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(titleIconFile(TitleIcon{})) <= 0)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Every line of Hall (01/1, mode 1, title "Hall", logo.ico), as planned from nothing.
QList<QByteArray> hallWithIconLines()
{
    const Address hall{"01", "1"};
    QList<QByteArray> lines{setTitleLine(hall, "Hall"), setModeLine(hall, 1)};
    const ActionPlan upload = titleIconPlan(hall, 1, TitleIcon{});
    for (qsizetype i = 1; i < upload.lines.size(); ++i)
        lines.append(upload.lines[i].bytes);
    return lines;
}

// The reader's record as the state and its journal have it, in the state file's own form.
QJsonObject stateOf(const QString &statePath, const QString &key)
{
    QString why;
    const auto state = loadSiteState(statePath, &why);
    if (!state)
        return {};
    return QJsonDocument::fromJson(stateToJson(*state))
        .object()
        .value("readers")
        .toObject()
        .value(key)
        .toObject();
}

} // namespace

class TestCliSiteFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void badCellsSendNothing()
    {
        FakeController bus;
        QTemporaryDir dir;
        const QString site = writeSite(dir,
                                       "Door;Host;Port;Controller;Reader;Title\n"
                                       "A;127.0.0.1;@1;100;1;x\n"
                                       "B;127.0.0.1;@1;1;1;12345678901234567\n",
                                       {bus.port()});
        const SenderRun result = runSender(apply(site, {"--mode", "1"}));
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(QString::fromUtf8(result.err),
                 QStringLiteral("lanvorw6ctl: %1:2:Controller: '100' is not a number from 0 to 99\n"
                                "lanvorw6ctl: %1:3:Title: 17 bytes in GBK, longer than the "
                                "field's 16\n")
                     .arg(site));
        QCOMPARE(result.out, QByteArray());
        QVERIFY(!QFile::exists(site + ".state.json"));
        // A plan shows nothing of the doors before a bad row either.
        const QString late = writeSite(dir,
                                       "Door;Host;Port;Controller;Reader;Title\n"
                                       "A;127.0.0.1;@1;1;1;x\n"
                                       "B;127.0.0.1;@1;1;2;12345678901234567\n",
                                       {bus.port()});
        const SenderRun plan = runSender({"--codepage", "GBK", "--mode", "1", "plan", late});
        QCOMPARE(plan.exitCode, 2);
        QCOMPARE(plan.out, QByteArray());
        QVERIFY(plan.err.contains(":3:Title: 17 bytes"));
        QCoreApplication::processEvents();
        QCOMPARE(bus.connections, 0);
    }

    // An icon cell must name an icon or a picture of the site's own folder: anything else is an
    // error of its cell, and nothing goes out. "@out" is a folder beside the site's.
    void iconCellsThatAreNotTheSitesIconsSendNothing_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("why"); // after "SITE:2:icon: "
        const QString outside = QStringLiteral("is outside the site file's folder; "
                                               "--icons-anywhere allows it");
        QTest::newRow("text file") << "notes.txt"
                                   << "'@/notes.txt' is neither a whole one-bit icon file nor a "
                                      "picture";
        QTest::newRow("icon cut at 100 bytes")
            << "cut.ico"
            << "'@/cut.ico' is neither a whole one-bit icon file nor a picture";
        QTest::newRow("parent folder") << "../out/logo.ico"
                                       << "'../out/logo.ico' " + outside;
        QTest::newRow("absolute path") << "@out/logo.ico"
                                       << "'@out/logo.ico' " + outside;
        QTest::newRow("symlink leading out") << "link.ico"
                                             << "'link.ico' " + outside;
    }

    void iconCellsThatAreNotTheSitesIconsSendNothing()
    {
        QFETCH(QString, cell);
        QFETCH(QString, why);
        QTemporaryDir top;
        QVERIFY(QDir(top.path()).mkpath("site") && QDir(top.path()).mkpath("out"));
        const QString siteFolder = top.filePath("site");
        const QString outFolder = top.filePath("out");
        QFile logo(outFolder + "/logo.ico");
        QVERIFY(logo.open(QIODevice::WriteOnly));
        logo.write(titleIconFile(TitleIcon{}));
        logo.close();
        QVERIFY(QFile::link(outFolder + "/logo.ico", siteFolder + "/link.ico"));
        QFile notes(siteFolder + "/notes.txt");
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write(QByteArray("Main gate, opened at seven.\n").repeated(20));
        notes.close();
        QFile cut(siteFolder + "/cut.ico");
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(titleIconFile(TitleIcon{}).left(100));
        cut.close();
        cell.replace("@out", outFolder);
        why.replace("@out", outFolder).replace("@", siteFolder);

        FakeController bus;
        const QString site = QDir(siteFolder).filePath("site.csv");
        QFile file(site);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("Door,Host,Port,Controller,Reader,Mode,Icon\n"
                                  "A,127.0.0.1,%1,1,1,2,\"%2\"\n")
                       .arg(bus.port())
                       .arg(cell)
                       .toUtf8());
        file.close();
        const SenderRun refused = runSender(apply(site));
        QCOMPARE(refused.exitCode, 2);
        QCOMPARE(QString::fromUtf8(refused.err),
                 QStringLiteral("lanvorw6ctl: %1:2:Icon: %2\n").arg(site, why));
        QCOMPARE(refused.out, QByteArray());
        QCOMPARE(bus.connections, 0);

        // The operator may let a real icon elsewhere go.
        const SenderRun anywhere =
            runSender({"--icons-anywhere", "--codepage", "GBK", "plan", site});
        if (why.endsWith("allows it")) {
            QCOMPARE(anywhere.err, QByteArray());
            QCOMPARE(anywhere.exitCode, 0);
            QVERIFY2(anywhere.out.contains("icon"), anywhere.out.constData());
        } else {
            QCOMPARE(anywhere.exitCode, 2);
        }
        QCoreApplication::processEvents();
        QCOMPARE(bus.connections, 0);
    }

    // Each door its own lines, byte for byte, the pauses of its actions and the gaps between
    // doors kept; then a second apply has nothing left to send, and one changed cell sends
    // only that field.
    void appliesEachDoorItsOwnLinesThenOnlyWhatChanged()
    {
        FakeController first, second, third;
        QTemporaryDir dir;
        const QString site =
            writeSite(dir, ThreeBuses, {first.port(), second.port(), third.port()});
        const QString report = dir.filePath("run.jsonl");
        const QString log = dir.filePath("traffic.jsonl");
        SenderRun result = runSender(apply(site, {"--report", report, "--log", log}));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(QString::fromUtf8(result.err), QStringLiteral("4 of 4 doors set; 0 failed\n"));

        const Address hall{"01", "1"}, dating{"01", "2"}, gate{"02", "0"}, lift{"03", "8"};
        const QList<QByteArray> firstLines{
            setTitleLine(hall, "Hall"), setModeLine(hall, 1), setMessageLine(hall, "Welcome"),
            clearInstallLine(dating), setMessageLine(dating, gbk("您好"))};
        QVERIFY(first.waitForBytes(firstLines.join().size()));
        QCOMPARE(first.received, firstLines.join());
        const QByteArray secondLines = clearTitleLine(gate) + setModeLine(gate, 0);
        QVERIFY(second.waitForBytes(secondLines.size()));
        QCOMPARE(second.received, secondLines);
        QVERIFY(third.waitForBytes(26));
        QCOMPARE(third.received, setInstallLine(lift, "Lift 2"));

        // The door's name in the report and in the traffic log.
        QFile reportFile(report);
        QVERIFY(reportFile.open(QIODevice::ReadOnly));
        const QList<QByteArray> objects = reportFile.readAll().trimmed().split('\n');
        QCOMPARE(objects.size(), 4);
        QStringList doors;
        for (const QByteArray &line : objects)
            doors.append(QJsonDocument::fromJson(line).object().value("door").toString());
        doors.sort();
        QCOMPARE(doors, (QStringList{"Gate", "Hall", "Lift", "大厅"}));
        QFile logFile(log);
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        const QByteArray logText = logFile.readAll();
        QCOMPARE(logText.count('\n'), 8);
        QVERIFY(
            logText.contains("\"reader\":\"2\",\"door\":\"大厅\",\"command\":\"clear-install\""));
        // When each line arrived, per bus: the title's second, a tone (300 ms) between two
        // actions and between two doors, Clear Title's 800 ms, less the 25 ms a late line may
        // take back and the moment the arrival is noticed. Taken where the lines arrive: a stamp
        // in the sender's log may come late on a loaded machine.
        QCOMPARE(first.chunks.size(), 5);
        const QList<qint64> designed{1000, 300, 300, 300};
        for (int i = 0; i < designed.size(); ++i) {
            const qint64 gap = first.chunks[i + 1].atMs - first.chunks[i].atMs;
            QVERIFY2(gap >= designed[i] - 50,
                     qPrintable(QStringLiteral("line %1: %2 ms").arg(i).arg(gap)));
        }
        QCOMPARE(second.chunks.size(), 2);
        QVERIFY(second.chunks[1].atMs - second.chunks[0].atMs >= 800 - 50);

        // Nothing changed: nothing goes, no bus is even connected.
        const int connectionsBefore = first.connections + second.connections + third.connections;
        result = runSender(apply(site));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(QString::fromUtf8(result.err), QStringLiteral("0 of 4 doors to change\n"));
        QCoreApplication::processEvents();
        QCOMPARE(first.connections + second.connections + third.connections, connectionsBefore);

        // One changed cell: only that field.
        writeSite(dir, QByteArray(ThreeBuses).replace("Welcome", "Hello"),
                  {first.port(), second.port(), third.port()});
        result = runSender({"--codepage", "GBK", "plan", site});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(QString::fromUtf8(result.out),
                 QStringLiteral("Hall (127.0.0.1:%1 01/1)\n"
                                "  message: \"Welcome\" \u2192 \"Hello\" (5 bytes)\n"
                                "1 of 4 doors to change: 1 message\n")
                     .arg(first.port()));
        const qsizetype before = first.received.size();
        result = runSender(apply(site));
        QCOMPARE(result.exitCode, 0);
        const QByteArray hello = setMessageLine(hall, "Hello");
        QVERIFY(first.waitForBytes(before + hello.size()));
        QCOMPARE(first.received.mid(before), hello);
        QCOMPARE(second.received, secondLines);
        QCOMPARE(third.received, setInstallLine(lift, "Lift 2"));
    }

    // Where the lines arrive: the title's second, then a tone (300 ms) and the icon's own second
    // before its first segment, a second after each segment, and after the last one a tone more
    // before the next door. Less 50 ms, as above.
    void anIconAfterATitleKeepsEveryPause()
    {
        FakeController bus;
        QTemporaryDir dir;
        writeIcon(dir);
        const QString site = writeSite(dir,
                                       "door,host,port,controller,reader,mode,title,message,icon\n"
                                       "Hall,127.0.0.1,@1,01,1,1,Hall,,logo.ico\n"
                                       "Gate,127.0.0.1,@1,01,2,,,Hi,\n",
                                       {bus.port()});
        const SenderRun result = runSender(apply(site), 60000);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QByteArray("2 of 2 doors set; 0 failed\n"));
        QList<QByteArray> lines = hallWithIconLines();
        lines.append(setMessageLine({"01", "2"}, "Hi"));
        QVERIFY(bus.waitForBytes(lines.join().size()));
        QCOMPARE(bus.received, lines.join());
        QCOMPARE(bus.chunks.size(), lines.size());
        QList<qint64> designed{1000, 300 + 1000};
        for (int segment = 1; segment < 8; ++segment)
            designed.append(1000);
        designed.append(1000 + 300);
        for (int i = 0; i < designed.size(); ++i) {
            const qint64 gap = bus.chunks[i + 1].atMs - bus.chunks[i].atMs;
            QVERIFY2(gap >= designed[i] - 50,
                     qPrintable(QStringLiteral("line %1: %2 ms").arg(i).arg(gap)));
        }
    }

    void aRefusedBusIsRedoneWithOnlyFailed()
    {
        FakeController up;
        const quint16 down = FakeController::closedPort();
        QTemporaryDir dir;
        const QString site = writeSite(dir,
                                       "door,host,port,controller,reader,message\n"
                                       "Up,127.0.0.1,@1,01,1,Hi\n"
                                       "Down A,127.0.0.1,@2,02,1,Hi\n"
                                       "Down B,127.0.0.1,@2,02,2,Hi\n",
                                       {up.port(), down});
        SenderRun result = runSender(apply(site, {"--connect-timeout", "5"}));
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.startsWith("1 of 3 doors set; 2 failed\n  Down A (127.0.0.1:"),
                 result.err.constData());
        QVERIFY(up.waitForBytes(138));

        result = runSender({"plan", "--only", "failed", site});
        QCOMPARE(QString::fromUtf8(result.out),
                 QStringLiteral(
                     "Down A (127.0.0.1:%1 02/1)\n  message: never sent \u2192 \"Hi\" (2 bytes)\n"
                     "Down B (127.0.0.1:%1 02/2)\n  message: never sent \u2192 \"Hi\" (2 bytes)\n"
                     "2 of 3 doors to change: 2 messages\n")
                     .arg(down));

        // The bus is back.
        FakeController back;
        back.server.close();
        QVERIFY(back.server.listen(QHostAddress::LocalHost, down));
        result = runSender(apply(site, {"--only", "failed"}));
        QCOMPARE(result.exitCode, 0);
        const QByteArray expected =
            setMessageLine({"02", "1"}, "Hi") + setMessageLine({"02", "2"}, "Hi");
        QVERIFY(back.waitForBytes(expected.size()));
        QCOMPARE(back.received, expected);
        QCOMPARE(up.received, setMessageLine({"01", "1"}, "Hi"));
        QCOMPARE(up.connections, 1);
    }

    void onlyPatternsPickDoorsByName()
    {
        QTemporaryDir dir;
        const QString site = writeSite(dir,
                                       "door,host,controller,reader,message\n"
                                       "Lobby east,h1,01,1,Hi\n"
                                       "Lobby west,h1,01,2,Hi\n"
                                       "Gate,h1,01,3,Hi\n"
                                       "Garage,h1,01,4,Hi\n",
                                       {});
        const SenderRun result =
            runSender({"--dry-run", "--only", "Lobby*", "--only", "G?te", "apply", site});
        QCOMPARE(result.exitCode, 0);
        QStringList doors;
        for (const QByteArray &line : result.out.trimmed().split('\n'))
            doors.append(QString::fromUtf8(line.left(line.indexOf(" h1:5001 "))));
        QCOMPARE(doors, (QStringList{"Lobby east", "Lobby west", "Gate"}));
    }

    // A pattern matches as the window's filter does, case aside; one that matches no door is a
    // mistake, refused with the names nearest it, and nothing is sent. "@NAME" chooses a group's
    // doors, case aside; a group no door is in is refused naming the groups there are.
    void onlyPatternsMatchCaseAsideAndMustMatchADoor_data()
    {
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("doors");
        QTest::addColumn<QString>("error");
        QTest::newRow("lower case")
            << QStringList{"lobby*"} << 0 << QStringList{"Lobby east", "Lobby west"} << QString();
        QTest::newRow("upper case") << QStringList{"GATE"} << 0 << QStringList{"Gate"} << QString();
        QTest::newRow("a typing mistake")
            << QStringList{"Gtae"} << 2 << QStringList{}
            << "lanvorw6ctl: --only 'Gtae' matches no door; the nearest: 'Gate', 'Garage', "
               "'Lobby east'\n";
        QTest::newRow("one of two matches nothing")
            << QStringList{"Gate", "Lobby nort"} << 2 << QStringList{}
            << "lanvorw6ctl: --only 'Lobby nort' matches no door; the nearest: 'Lobby east', "
               "'Lobby west', 'Gate'\n";
        QTest::newRow("a group, case aside")
            << QStringList{"@North"} << 0 << QStringList{"Lobby east", "Gate"} << QString();
        QTest::newRow("a group and a pattern")
            << QStringList{"@lobby", "Gate"} << 0 << QStringList{"Lobby east", "Lobby west", "Gate"}
            << QString();
        QTest::newRow("an unknown group")
            << QStringList{"Gate", "@nrth"} << 2 << QStringList{}
            << "lanvorw6ctl: --only '@nrth': no such group; the groups: lobby, north\n";
    }

    void onlyPatternsMatchCaseAsideAndMustMatchADoor()
    {
        QFETCH(QStringList, patterns);
        QFETCH(int, exitCode);
        QFETCH(QStringList, doors);
        QFETCH(QString, error);
        FakeController bus;
        QTemporaryDir dir;
        const QString site = writeSite(dir,
                                       "door,host,port,controller,reader,message,groups\n"
                                       "Lobby east,127.0.0.1,@1,01,1,Hi,north Lobby\n"
                                       "Lobby west,127.0.0.1,@1,01,2,Hi,lobby\n"
                                       "Gate,127.0.0.1,@1,01,3,Hi,NORTH\n"
                                       "Garage,127.0.0.1,@1,01,4,Hi,\n",
                                       {bus.port()});
        QStringList only;
        for (const QString &pattern : patterns)
            only << "--only" << pattern;
        for (const QStringList &command :
             {only + QStringList{"plan", site}, only + QStringList{"--dry-run", "apply", site},
              only + QStringList{"apply", site}}) {
            const SenderRun result = runSender(command);
            QCOMPARE(result.exitCode, exitCode);
            if (exitCode != 0) {
                QCOMPARE(QString::fromUtf8(result.err), error);
                QCOMPARE(result.out, QByteArray());
                continue;
            }
            if (command.contains("apply") && !command.contains("--dry-run"))
                continue; // what it sent is counted below
            for (const QString door : {"Lobby east", "Lobby west", "Gate", "Garage"})
                QVERIFY2(result.out.contains(door.toUtf8()) == doors.contains(door),
                         result.out.constData());
        }
        QCoreApplication::processEvents();
        QCOMPARE(bus.connections, exitCode == 0 ? 1 : 0);
    }

    // State and check send no text: a site whose texts the wire's code page cannot carry is read
    // all the same. A plan names those cells, with a code page that carries them, plans the rest
    // and says by its status that it left some out.
    void textsTheCodePageLacksStopOnlyWhatSends()
    {
        FakeController bus;
        QTemporaryDir dir;
        const QString site = writeSite(dir,
                                       "door,host,port,controller,reader,message\n"
                                       "Hall,127.0.0.1,@1,01,1,Hi\n"
                                       "大厅,127.0.0.1,@1,01,2,您好\n",
                                       {bus.port()});
        const QString hint =
            QString::fromUtf8(
                "lanvorw6ctl: %1:3:message: \"您好\" cannot be sent in windows-1252, which lacks "
                "\"您好\"; --codepage CP936 carries it\n")
                .arg(site);
        const SenderRun state = runSender({"--codepage", "CP1252", "state", site});
        QCOMPARE(state.exitCode, 0);
        QCOMPARE(state.err, QByteArray());
        QVERIFY(state.out.startsWith("DOOR "));
        QVERIFY(state.out.contains("大厅 "));
        const SenderRun check = runSender({"--codepage", "CP1252", "check", site});
        QCOMPARE(check.exitCode, 0);
        QVERIFY(check.out.endsWith("1 of 1 buses reachable\n"));
        const SenderRun plan = runSender({"--codepage", "CP1252", "plan", site});
        QCOMPARE(plan.exitCode, 1);
        QCOMPARE(QString::fromUtf8(plan.err), hint);
        QVERIFY(plan.out.startsWith("Hall ("));
        QVERIFY(!plan.out.contains("大厅"));
        const SenderRun apply = runSender({"--codepage", "CP1252", "apply", site});
        QCOMPARE(apply.exitCode, 2);
        QCOMPARE(QString::fromUtf8(apply.err), hint);
        QCoreApplication::processEvents();
        QCOMPARE(bus.connections, 1); // check's
    }

    // Stopped in the title's pause: the title is unknown, the message never went, and the next
    // plan says so; --only failed takes the interrupted doors, not the one set meanwhile.
    void anInterruptedApplyLeavesATrueState()
    {
        FakeController bus;
        FakeController other;
        QTemporaryDir dir;
        const QString site = writeSite(dir,
                                       "door,host,port,controller,reader,mode,title,message\n"
                                       "Hall,127.0.0.1,@1,01,1,1,Hall,Hi\n"
                                       "Next,127.0.0.1,@1,01,2,,,Hi\n"
                                       "Yard,127.0.0.1,@2,02,1,,,Hi\n",
                                       {bus.port(), other.port()});
        QProcess process;
        prepareSender(process);
        process.setArguments(apply(site));
        process.start();
        QVERIFY(process.waitForStarted());
        QVERIFY(bus.waitForBytes(26, 10000));
        QVERIFY(other.waitForBytes(138, 10000));
        QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(process.exitCode(), 130);
        QCOMPARE(bus.received, setTitleLine({"01", "1"}, "Hall"));

        const QJsonObject hall =
            stateOf(site + ".state.json", "127.0.0.1:" + QString::number(bus.port()) + "/01/1");
        QCOMPARE(hall.value("result").toString(), QStringLiteral("interrupted"));
        QCOMPARE(hall.value("fields").toObject().value("title").toObject().value("unknown"),
                 QJsonValue(true));
        const SenderRun plan = runSender({"plan", site});
        QCOMPARE(QString::fromUtf8(plan.out),
                 QStringLiteral("Hall (127.0.0.1:%1 01/1)\n"
                                "  mode: never sent \u2192 1\n"
                                "  title: unknown \u2192 \"Hall\" (4 bytes)\n"
                                "  message: never sent \u2192 \"Hi\" (2 bytes)\n"
                                "Next (127.0.0.1:%1 01/2)\n"
                                "  message: never sent \u2192 \"Hi\" (2 bytes)\n"
                                "2 of 3 doors to change: 1 mode, 1 title, 2 messages\n")
                     .arg(bus.port()));
        const SenderRun failed = runSender({"plan", "--only", "failed", site});
        QCOMPARE(failed.exitCode, 0);
        QCOMPARE(failed.out, plan.out);
    }

    // A field an apply stopped midway may or may not show: `state` says "unknown" in its cell.
    void stateNamesAnUnknownField_data()
    {
        QTest::addColumn<int>("linesBeforeStop");
        QTest::addColumn<QStringList>("fields"); // mode, title, install, message, icon
        QTest::newRow("in the title's pause")
            << 1 << QStringList{"never", "unknown", "never", "never", "never"};
        QTest::newRow("between two segments of the icon")
            << 3 << QStringList{"1", "Hall", "never", "never", "unknown"};
    }

    void stateNamesAnUnknownField()
    {
        QFETCH(int, linesBeforeStop);
        QFETCH(QStringList, fields);
        FakeController bus;
        QTemporaryDir dir;
        writeIcon(dir);
        const QString site = writeSite(dir,
                                       "door,host,port,controller,reader,mode,title,icon\n"
                                       "Hall,127.0.0.1,@1,01,1,1,Hall,logo.ico\n",
                                       {bus.port()});
        QProcess process;
        prepareSender(process);
        process.setArguments(apply(site));
        process.start();
        QVERIFY(process.waitForStarted());
        const QByteArray expected = hallWithIconLines().mid(0, linesBeforeStop).join();
        QVERIFY(bus.waitForBytes(expected.size(), 10000));
        QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(process.exitCode(), 130);
        QCOMPARE(bus.received, expected);

        const SenderRun state = runSender({"state", site});
        QCOMPARE(state.exitCode, 0);
        const QList<QByteArray> rows = state.out.split('\n');
        QCOMPARE(rows.size(), 3); // the heading, Hall, and the end
        // Two spaces or more part the columns, so a blank cell would leave one out.
        QStringList cells = QString::fromUtf8(rows[1]).split(QRegularExpression("\\s{2,}"));
        QCOMPARE(cells.size(), 9);
        static const QRegularExpression time(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
        QVERIFY2(time.match(cells[7]).hasMatch(), qPrintable(cells[7]));
        cells.removeAt(7);
        QStringList row{"Hall", QStringLiteral("127.0.0.1:%1 01/1").arg(bus.port())};
        row += fields;
        row.append("interrupted");
        QCOMPARE(cells, row);
    }

    // One run of a site at a time: a second says who holds it and sends nothing, or with --wait
    // waits and then sends only what the first left to change, so no line goes out twice.
    void twoAppliesAtOnceSendEachLineOnce()
    {
        FakeController east, west;
        QTemporaryDir dir;
        QByteArray text = "door,host,port,controller,reader,mode,title\n";
        for (int reader = 0; reader < 3; ++reader) {
            text += QStringLiteral("East %1,127.0.0.1,@1,01,%1,1,E\n").arg(reader).toUtf8();
            text += QStringLiteral("West %1,127.0.0.1,@2,02,%1,1,W\n").arg(reader).toUtf8();
        }
        const QString site = writeSite(dir, text, {east.port(), west.port()});
        QProcess a, b;
        for (QProcess *process : {&a, &b})
            prepareSender(*process);
        a.setArguments(apply(site, {"--only", "East*"}));
        a.start();
        QVERIFY(east.waitForBytes(1));

        const SenderRun refused = runSender(apply(site, {"--only", "West*"}));
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(
            refused.err.contains(QStringLiteral("an apply of site.csv runs since ").toUtf8()) &&
                refused.err.contains(QStringLiteral(", pid %1").arg(a.processId()).toUtf8()),
            refused.err.constData());

        b.setArguments(apply(site, {"--wait"}));
        b.start();
        QVERIFY(QTest::qWaitFor([&] { return a.state() == QProcess::NotRunning; }, 30000));
        // What the first run's lines come to, all in before they are compared with what follows.
        qsizetype eastBytes = 0;
        for (const char *reader : {"0", "1", "2"})
            eastBytes +=
                setTitleLine({"01", reader}, "E").size() + setModeLine({"01", reader}, 1).size();
        QVERIFY(east.waitForBytes(eastBytes));
        const QByteArray eastAfterFirst = east.received;
        QVERIFY(QTest::qWaitFor([&] { return b.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        QCOMPARE(east.received, eastAfterFirst);
        QCOMPARE(west.received.size(), east.received.size());
        const SenderRun plan = runSender({"plan", site});
        QCOMPARE(plan.out, QByteArray("0 of 6 doors to change\n"));
        const SenderRun state = runSender({"state", "--json", site});
        QCOMPARE(state.out.count("\"result\":\"ok\""), 6);
    }

    // The readers a report has as not ok, with the same command: targets or a site's doors.
    void redoTakesTheReadersThatFailed()
    {
        FakeController up;
        const quint16 down = FakeController::closedPort();
        QTemporaryDir dir;
        const QString report = dir.filePath("run.jsonl");
        SenderRun result = runSender({"--to", QStringLiteral("127.0.0.1:%1/01/1-2").arg(up.port()),
                                      "--to", QStringLiteral("127.0.0.1:%1/02/3").arg(down),
                                      "--report", report, "message", "Hi"});
        QCOMPARE(result.exitCode, 1);
        QVERIFY(up.waitForBytes(2 * 138));

        FakeController back;
        back.server.close();
        QVERIFY(back.server.listen(QHostAddress::LocalHost, down));
        result = runSender({"--redo", report, "message", "Hi"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QByteArray("1 of 1 readers set; 0 failed\n"));
        QVERIFY(back.waitForBytes(138));
        QCOMPARE(back.received, setMessageLine({"02", "3"}, "Hi"));
        QCOMPARE(up.connections, 1);

        // A site's doors on those readers; the others are left out whatever the state says.
        const QString site = writeSite(dir,
                                       "door,host,port,controller,reader,message\n"
                                       "One,127.0.0.1,@1,01,1,Yo\n"
                                       "Three,127.0.0.1,@2,02,3,Yo\n",
                                       {up.port(), down});
        result = runSender({"--redo", report, "plan", site});
        QCOMPARE(QString::fromUtf8(result.out),
                 QStringLiteral(
                     "Three (127.0.0.1:%1 02/3)\n  message: never sent \u2192 \"Yo\" (2 bytes)\n"
                     "1 of 2 doors to change: 1 message\n")
                     .arg(down));
        // Everything in the report was set: nothing to redo.
        const QString clean = dir.filePath("clean.jsonl");
        QVERIFY(runSender({"--to", QStringLiteral("127.0.0.1:%1/02/3").arg(down), "--report", clean,
                           "message", "Hi"})
                    .exitCode == 0);
        result = runSender({"--redo", clean, "message", "Hi"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(QString::fromUtf8(result.err),
                 QStringLiteral("nothing to redo: every reader in '%1' is ok\n").arg(clean));
    }

    // A bus that never answers holds neither a single reader nor a site longer than asked.
    void connectTimeoutGivesUpOnAnUnansweredBus()
    {
        UnansweredBus bus;
        QVERIFY(bus.isFull());
        SenderRun result = runSender({"--host", "127.0.0.1", "--port", QString::number(bus.port),
                                      "--connect-timeout", "1", "message", "Hi"});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains("error 10060"), result.err.constData());

        QTemporaryDir dir;
        const QString site = writeSite(dir,
                                       "door,host,port,controller,reader,message\n"
                                       "Far,127.0.0.1,@1,01,1,Hi\n",
                                       {bus.port});
        result = runSender(apply(site, {"--connect-timeout", "1"}));
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.startsWith("0 of 1 doors set; 1 failed\n  Far (127.0.0.1:"),
                 result.err.constData());
        QVERIFY2(result.err.contains("error 10060"), result.err.constData());

        // A replay's peers as well.
        FakeController listening;
        const QString log = dir.filePath("sent.jsonl");
        QCOMPARE(runSender({"--host", "127.0.0.1", "--port", QString::number(listening.port()),
                            "--log", log, "message", "Hi"})
                     .exitCode,
                 0);
        result = runSender(
            {"--port", QString::number(bus.port), "--connect-timeout", "1", "replay", log});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains("error 10060"), result.err.constData());
    }

    void checkTellsEachBus()
    {
        FakeController listening;
        const quint16 refused = FakeController::closedPort();
        UnansweredBus full;
        QVERIFY(full.isFull());
        const quint16 fullPort = full.port;

        const SenderRun result =
            runSender({"--connect-timeout", "1", "check", "--to",
                       QStringLiteral("127.0.0.1:%1/01/1").arg(listening.port()), "--to",
                       QStringLiteral("127.0.0.1:%1/01/1").arg(refused), "--to",
                       QStringLiteral("127.0.0.1:%1/01/1").arg(fullPort), "--to",
                       QStringLiteral("nowhere.test:%1/01/1").arg(listening.port())});
        QCOMPARE(result.exitCode, 1);
        const QList<QByteArray> lines = result.out.split('\n');
        QCOMPARE(lines.size(), 6);
        QVERIFY2(lines[0].startsWith(
                     QStringLiteral("127.0.0.1:%1 reachable (").arg(listening.port()).toUtf8()),
                 lines[0].constData());
        QCOMPARE(lines[1], QStringLiteral("127.0.0.1:%1 refused").arg(refused).toUtf8());
        QCOMPARE(lines[2], QStringLiteral("127.0.0.1:%1 timed out").arg(fullPort).toUtf8());
        QCOMPARE(
            lines[3],
            QStringLiteral("nowhere.test:%1 no such host is known").arg(listening.port()).toUtf8());
        QCOMPARE(lines[4], QByteArray("1 of 4 buses reachable"));
        QTRY_COMPARE(listening.connections, 1);
        QCOMPARE(listening.received, QByteArray());
    }

    // A host no one knows, in the same words from check as from apply.
    void checkAndApplyWordAnUnknownHostAlike()
    {
        QTemporaryDir dir;
        const QString site = writeSite(dir,
                                       "door,host,port,controller,reader,message\n"
                                       "Yard,nowhere.test,5001,01,1,Hi\n",
                                       {});
        const SenderRun check = runSender({"check", site});
        QCOMPARE(check.exitCode, 1);
        QCOMPARE(check.out, QByteArray("nowhere.test:5001 no such host is known\n"
                                       "0 of 1 buses reachable\n"));
        const SenderRun applied = runSender(apply(site));
        QCOMPARE(applied.exitCode, 1);
        QCOMPARE(applied.err,
                 QByteArray("0 of 1 doors set; 1 failed\n"
                            "  Yard (nowhere.test:5001 01/1): no such host is known\n"));
    }

    // Five buses no one answers, two at a time: the system's table of connections under way
    // never holds more than two of them.
    void checkConnectsNoMoreBusesAtOnceThanParallel()
    {
        UnansweredBus full;
        QVERIFY(full.isFull());
        QStringList arguments{"--connect-timeout", "1", "check", "--parallel", "2"};
        for (int bus = 2; bus <= 6; ++bus)
            arguments << "--to" << QStringLiteral("127.0.0.%1:%2/01/1").arg(bus).arg(full.port);
        QProcess process;
        prepareSender(process);
        process.setArguments(arguments);
        process.start();
        QVERIFY(process.waitForStarted());
        int most = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The table is not read in one go: a socket closed and the next one opened
                // while it is read can both show. Three at once would last the connect
                // timeout, so they would show in two reads one after the other as well.
                const int seen = connectingTo(full.port);
                most = qMax(most, qMin(seen, connectingTo(full.port)));
                return process.state() == QProcess::NotRunning;
            },
            30000));
        QCOMPARE(process.exitCode(), 1);
        const QByteArray out = process.readAllStandardOutput();
        QCOMPARE(out.count(" timed out\n"), 5);
        QVERIFY2(out.endsWith("0 of 5 buses reachable\n"), out.constData());
        QCOMPARE(most, 2);
    }

    // A targets file is read as a site run reads it: whole or not at all, and never empty.
    void checkReadsTargetsFilesWhole_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("error");
        QTest::newRow("over the 4 MiB limit")
            << QByteArray(4 * 1024 * 1024 - 5, '#') + "\n127.0.0.1/01/1\n"
            << "is larger than 4194304 bytes";
        QTest::newRow("comments only") << QByteArray("# nothing yet\n") << "names no readers";
    }

    void checkReadsTargetsFilesWhole()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath("targets.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(contents), contents.size());
        file.close();
        const SenderRun result = runSender({"check", "--targets", path});
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains(error.toUtf8()), result.err.constData());
        QCOMPARE(result.out, QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestCliSiteFile)
#include "tst_clisitefile.moc"
