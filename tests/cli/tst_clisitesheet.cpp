// The installer's sheet both ways: a template to start from in the operator's language, a plan
// that shows the texts it sends, the site as built written back as a sheet, and a site file
// under a new name that finds the history of its readers.

#include "../common/fakecontroller.h"
#include "../common/senderprocess.h"
#include "../common/sitefixture.h"

#include "dispatch/sitestate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace lanvor;

namespace {

// The three bytes of the UTF-8 byte order mark. It sits before the first header name, so a
// comparison has to add it or skip it with mid(3).
const QByteArray Bom = "\xEF\xBB\xBF";

// Cuts at CR LF, not at a bare line feed, so the header comparisons also hold the sheet to CR LF
// line ends. A byte order mark stays in the result.
QByteArray firstLine(const QByteArray &bytes)
{
    return bytes.left(bytes.indexOf("\r\n"));
}

// A field whose value is known: the flag is false, where true would make the plan say "unknown".
// The time is fixed, so the planted record does not depend on when the test runs.
SiteFieldState sent(const QString &value)
{
    return SiteFieldState{value, false, QDateTime(QDate(2026, 3, 2), QTime(8, 30), Qt::UTC)};
}

} // namespace

// The tests share no fixture: those that need files make their own temporary folder, so no state
// file of one can turn up beside the site of another.
class TestCliSiteSheet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this first and then runs the test below once per row. Header and group differ
    // by language, while the expected plan text stays English apart from the door's name.
    void templateReadsBackAndPlans_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("cleared"); // the first door's title line
        QTest::addColumn<QString>("group");   // the first two doors'

        QTest::newRow("English") << "en"
                                 << "CP1252"
                                 << "door,host,port,controller,reader,mode,title,install,message,"
                                    "icon,groups,notes"
                                 << "Front door (192.168.1.20:5001 01/1)\n  mode: never sent "
                                    "\u2192 0\n  title: never sent \u2192 cleared\n"
                                 << "@entrances";
        QTest::newRow("Simplified")
            << "zh_CN"
            << "GBK"
            << "门,主机,埠,控制器,读卡机,标题模式,标题,安装位置,讯息,图示,分组,备注"
            << "前门 (192.168.1.20:5001 01/1)\n  mode: never sent \u2192 0\n  title: never sent "
               "\u2192 cleared\n"
            << "@入口";
        QTest::newRow("Traditional")
            << "zh_TW"
            << "BIG5"
            << "門,主機,埠,控制器,讀卡機,標題模式,標題,安裝位置,訊息,圖示,分組,備註"
            << "前門 (192.168.1.20:5001 01/1)\n  mode: never sent \u2192 0\n  title: never sent "
               "\u2192 cleared\n"
            << "@入口";
    }

    // Writes the template in the row's language, then plans it from disk. Nothing was ever applied
    // here, so the values it sends count as "never sent".
    void templateReadsBackAndPlans()
    {
        QFETCH(QString, language);
        QFETCH(QString, codePage);
        QFETCH(QString, header);
        QFETCH(QString, cleared);
        QFETCH(QString, group);
        QTemporaryDir dir;
        const QString path = dir.filePath("site.csv");
        const SenderRun written = runSender({"--lang", language, "site-template", path});
        QCOMPARE(written.exitCode, 0);
        QCOMPARE(written.err, QByteArray());
        const QByteArray bytes = fileBytes(path);
        QVERIFY(bytes.startsWith(Bom));
        QCOMPARE(QString::fromUtf8(firstLine(bytes.mid(3))), header);
        // "-" writes the same sheet to standard output.
        QCOMPARE(runSender({"--lang", language, "site-template", "-"}).out, bytes);

        // No --lang is given, so the translated header names must be recognised from the sheet
        // itself. Empty standard error shows that they were read without complaint.
        const SenderRun plan = runSender({"--codepage", codePage, "plan", path});
        QCOMPARE(plan.err, QByteArray());
        QCOMPARE(plan.exitCode, 0);
        QVERIFY2(plan.out.startsWith(cleared.toUtf8()), plan.out.constData());
        // One door per mode; the third leaves its install, message and icon alone.
        QVERIFY2(plan.out.endsWith(
                     "3 of 3 doors to change: 3 modes, 3 titles, 2 installs, 2 messages\n"),
                 plan.out.constData());
        // The first two doors share a group: it chooses them, and not the third.
        const SenderRun grouped =
            runSender({"--codepage", codePage, "plan", "--only", group, path});
        QCOMPARE(grouped.err, QByteArray());
        QCOMPARE(grouped.exitCode, 0);
        QVERIFY2(grouped.out.startsWith(cleared.toUtf8()), grouped.out.constData());
        // Dropping the third door takes one mode and one title off the totals, 3 to 2 each.
        // Installs and messages stay at 2, since that door had none.
        QVERIFY2(grouped.out.endsWith(
                     "2 of 3 doors to change: 2 modes, 2 titles, 2 installs, 2 messages\n"),
                 grouped.out.constData());
    }

    // A refused language must leave standard output empty, or a caller who redirects "-" into a
    // file would take the error text for a sheet.
    void templateRefusesAnUnknownLanguage()
    {
        const SenderRun run = runSender({"--lang", "fr", "site-template", "-"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith("lanvorw6ctl: --lang takes en, zh_CN or zh_TW\n"),
                 run.err.constData());
        QCOMPARE(run.out, QByteArray());
    }

    // Every line names what goes, a long text cut with its bytes told; --json has old and new.
    void planShowsOldAndNewValues()
    {
        QTemporaryDir dir;
        const QString message = QString("请刷卡进门").repeated(6); // 30 characters, 60 bytes
        // There is no port column, so the doors get port 5001, as the expected plan shows. In the
        // cells, "-" clears a field and an empty one leaves it alone: Gate therefore plans a
        // message and nothing else.
        const QString site = writeSite(dir,
                                       ("door,host,controller,reader,mode,title,install,message\n"
                                        "Lobby,10.0.0.5,01,1,1,Front desk,-," +
                                        message + "\n" + "Gate,10.0.0.5,01,2,,,,请刷卡\n")
                                           .toUtf8(),
                                       {});
        // One case per field: the mode equals the sheet's and must not be listed, the title
        // differs, the install is to be cleared, and the message is unknown. Gate gets no record,
        // which gives the "never sent" case.
        SiteReaderState lobby;
        lobby.field(SiteField::Mode) = sent("1");
        lobby.field(SiteField::Title) = sent("Lobby");
        lobby.field(SiteField::Install) = sent("Hall");
        lobby.field(SiteField::Message) = SiteFieldState{QString(), true, {}};
        // The key must be spelled host:port/controller/reader with the default port filled in, or
        // the plan would not find this record. An empty string back means that it was stored.
        QCOMPARE(storeReaderState(site + ".state.json", "10.0.0.5:5001/01/1", lobby), QString());

        // The code page decides the byte counts: in GBK each of these Chinese characters takes 2
        // bytes, so the three of Gate's message make 6, where UTF-8 would make 9.
        const SenderRun plan = runSender({"--codepage", "GBK", "plan", site});
        QCOMPARE(plan.exitCode, 0);
        // The long message is shown as its first 19 characters and an ellipsis, 20 in all, but the
        // 60 bytes told are those of the whole text.
        QCOMPARE(QString::fromUtf8(plan.out),
                 "Lobby (10.0.0.5:5001 01/1)\n"
                 "  title: \"Lobby\" \u2192 \"Front desk\" (10 bytes)\n"
                 "  install: \"Hall\" \u2192 cleared\n"
                 "  message: unknown \u2192 \"" +
                     message.left(19) +
                     "\u2026\" (60 bytes)\n"
                     "Gate (10.0.0.5:5001 01/2)\n"
                     "  message: never sent \u2192 \"请刷卡\" (6 bytes)\n"
                     "2 of 2 doors to change: 1 title, 1 install, 2 messages\n");

        const SenderRun json = runSender({"--codepage", "GBK", "--json", "plan", site});
        QCOMPARE(json.exitCode, 0);
        // With --json the summary moves to standard error, so standard output holds nothing but
        // one object per line and can be parsed line by line.
        QCOMPARE(json.err, QByteArray("2 of 2 doors to change: 1 title, 1 install, 2 messages\n"));
        // Trimmed first, because the final line end would otherwise add an empty third element.
        const QList<QByteArray> lines = json.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(first.value("door").toString(), QStringLiteral("Lobby"));
        QCOMPARE(first.value("controller").toString(), QStringLiteral("01"));
        const QJsonObject fields = first.value("fields").toObject();
        // QJsonObject returns its keys sorted, hence this order and not the sheet's. The unchanged
        // mode has no entry.
        QCOMPARE(fields.keys(), (QStringList{"install", "message", "title"}));
        QCOMPARE(fields.value("title").toObject(),
                 (QJsonObject{
                     {"old", "Lobby"}, {"new", "Front desk"}, {"why", "changed"}, {"bytes", 10}}));
        // Whole objects are compared, so this also checks that a cleared field carries no "bytes".
        QCOMPARE(fields.value("install").toObject(),
                 (QJsonObject{{"old", "Hall"}, {"new", "-"}, {"why", "changed"}}));
        // "old" is null both here and for Gate below; "why" is what tells an unknown text from one
        // never sent. "new" holds the full message, not the shortened one of the text plan.
        QCOMPARE(fields.value("message").toObject(),
                 (QJsonObject{
                     {"old", QJsonValue()}, {"new", message}, {"why", "unknown"}, {"bytes", 60}}));
        const QJsonObject gate = QJsonDocument::fromJson(lines[1]).object();
        QCOMPARE(gate.value("fields").toObject().value("message").toObject(),
                 (QJsonObject{
                     {"old", QJsonValue()}, {"new", "请刷卡"}, {"why", "never"}, {"bytes", 6}}));
    }

    // What an apply left, as a sheet: read back as the site, it plans nothing.
    void exportsTheSiteAsBuilt()
    {
        FakeController bus;
        QTemporaryDir dir;
        // The quoted message holds a comma and doubled quotes, which must survive the way out and
        // back. The second door mixes empty cells with a "-", two things the export has to keep
        // apart.
        const QString site = writeSite(
            dir,
            "door,host,port,controller,reader,mode,title,install,message,groups,notes\n"
            "Hall,127.0.0.1,@1,01,1,1,Hall,,\"Hello, \"\"you\"\"\",Lobby north,by the lift\n"
            "大厅,127.0.0.1,@1,01,2,,,-,您好,,\n",
            {bus.port()});
        const SenderRun applied = runSender({"--codepage", "GBK", "apply", site});
        QCOMPARE(applied.exitCode, 0);

        const SenderRun exported = runSender({"--codepage", "GBK", "state", site, "--csv", "-"});
        QCOMPARE(exported.err, QByteArray());
        QCOMPARE(exported.exitCode, 0);
        QList<QByteArray> rows = exported.out.split('\n');
        QCOMPARE(rows.size(), 4); // the last after the final line end, empty
        // Splitting at the line feed leaves the carriage return on each row. The text is UTF-8
        // with its mark even under --codepage GBK: the code page does not change the sheet's
        // encoding.
        QCOMPARE(rows[0], Bom + "door,host,port,controller,reader,mode,title,install,message,"
                                "icon,groups,notes,when,result\r");
        const QString port = QString::number(bus.port());
        // The group comes back in lower case and the notes cell empty. The start and the end of
        // the row are checked separately because the time between them changes with each run.
        QVERIFY2(rows[1].startsWith(("Hall,127.0.0.1," + port +
                                     ",01,1,1,Hall,,\"Hello, \"\"you\"\"\",,lobby north,,")
                                        .toUtf8()),
                 rows[1].constData());
        QVERIFY2(rows[1].endsWith(",ok\r"), rows[1].constData());
        QVERIFY2(rows[2].startsWith(("大厅,127.0.0.1," + port + ",01,2,,,-,您好,,,").toUtf8()),
                 rows[2].constData());

        // To a file, in Chinese, and back as a site file against the same state.
        const QString sheet = dir.filePath("as-built.csv");
        const SenderRun toFile =
            runSender({"--codepage", "GBK", "--lang", "zh_TW", "state", "--csv", sheet, site});
        QCOMPARE(toFile.exitCode, 0);
        const QByteArray bytes = fileBytes(sheet);
        QCOMPARE(
            QString::fromUtf8(firstLine(bytes)),
            QString::fromUtf8(Bom) +
                "門,主機,埠,控制器,讀卡機,標題模式,標題,安裝位置,訊息,圖示,分組,備註,時間,結果");
        // The sheet's own name would lead to another state file, so the site's is named. The added
        // time and result columns must be read without complaint, hence the empty standard error.
        const SenderRun plan =
            runSender({"--codepage", "GBK", "--state", site + ".state.json", "plan", sheet});
        QCOMPARE(plan.err, QByteArray());
        QCOMPARE(plan.out, QByteArray("0 of 2 doors to change\n"));
        // The sheet keeps the doors' groups: elsewhere, with no state, a group chooses its door
        // alone.
        QTemporaryDir elsewhere;
        const QString copy = elsewhere.filePath("as-built.csv");
        QVERIFY(QFile::copy(sheet, copy));
        // "@LOBBY" must match the sheet's "lobby north" whatever the case. With no state in this
        // folder, Hall's mode, title and message all count as changes.
        const SenderRun grouped =
            runSender({"--codepage", "GBK", "--only", "@LOBBY", "plan", copy});
        QCOMPARE(grouped.err, QByteArray());
        QCOMPARE(grouped.exitCode, 0);
        QVERIFY2(grouped.out.startsWith("Hall ("), grouped.out.constData());
        QVERIFY2(grouped.out.endsWith("1 of 2 doors to change: 1 mode, 1 title, 1 message\n"),
                 grouped.out.constData());
    }

    // Saved under a new name, the site's readers still have their history in the old state:
    // plan says where it is, apply will not start another without being told.
    void aRenamedSiteFindsItsOldState()
    {
        FakeController bus;
        QTemporaryDir dir;
        const QByteArray text = "door,host,port,controller,reader,message\n"
                                "Hall,127.0.0.1,@1,01,1,Hi\n"
                                "Gate,127.0.0.1,@1,01,2,Yo\n";
        const QString old = writeSite(dir, text, {bus.port()}, "site.csv");
        QCOMPARE(runSender({"apply", old}).exitCode, 0);
        QVERIFY(bus.waitForBytes(2 * 138));
        // The third door is what makes the hint say 2 of 3: Hall and Gate are in the old state,
        // Yard is not.
        const QString renamed =
            writeSite(dir, text + "Yard,127.0.0.1,@1,01,3,Hey\n", {bus.port()}, "site v2.csv");
        const QString hint =
            QStringLiteral("lanvorw6ctl: there is no state file '%1.state.json', but "
                           "'%2.state.json' beside it knows 2 of this site's 3 readers: --state "
                           "%2.state.json goes on with that history, --new-state starts "
                           "another\n")
                .arg(renamed, old);

        // For a plan the hint is a warning: it still exits 0 and, without the old history, counts
        // all three doors as never sent.
        const SenderRun plan = runSender({"plan", renamed});
        QCOMPARE(plan.exitCode, 0);
        QCOMPARE(QString::fromUtf8(plan.err), hint);
        QVERIFY(plan.out.endsWith("3 of 3 doors to change: 3 messages\n"));

        const int connections = bus.connections;
        // The same hint stops an apply with exit 2. No state file may be left either, as it would
        // be the new name's own history in the next run.
        const SenderRun refused = runSender({"apply", renamed});
        QCOMPARE(refused.exitCode, 2);
        QCOMPARE(QString::fromUtf8(refused.err), hint);
        QVERIFY(!QFile::exists(renamed + ".state.json"));
        // Lets the fake controller take in any waiting connection; without this the count could be
        // unchanged just because no event had been handled.
        QCoreApplication::processEvents();
        QCOMPARE(bus.connections, connections);

        // Told which history: only the new door goes.
        const SenderRun carried = runSender({"--state", old + ".state.json", "apply", renamed});
        QCOMPARE(carried.exitCode, 0);
        QCOMPARE(carried.err, QByteArray("1 of 1 doors set; 0 failed\n"));
        // Hall and Gate count as changes again although the old state knows them, and the hint is
        // gone because the choice has been made.
        const SenderRun fresh = runSender({"--new-state", "plan", renamed});
        QCOMPARE(fresh.err, QByteArray());
        QVERIFY(fresh.out.endsWith("3 of 3 doors to change: 3 messages\n"));
    }
};

// Sets up a QCoreApplication without a GUI, which gives the waits and the fake controller their
// event loop. The .moc include must follow because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestCliSiteSheet)
#include "tst_clisitesheet.moc"
