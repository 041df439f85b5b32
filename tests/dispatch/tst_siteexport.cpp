// The site as built, as a sheet: its bytes as a spreadsheet reads them, and the sheet read back
// as a site file against the same state plans nothing.

#include "dispatch/siteexport.h"
#include "dispatch/siteplan.h"
#include "protocol/titleicon.h"

#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace lanvor;

namespace {

const QDateTime Monday(QDate(2026, 3, 2), QTime(8, 30), Qt::UTC);
const QDateTime Tuesday(QDate(2026, 3, 3), QTime(9, 0), Qt::UTC);

// Texts with commas and quotes; a door that manages what was never sent; a reader sent an icon
// this file does not name, and one with no record at all. Two doors in groups, one in none.
const QByteArray Site = "door,host,port,controller,reader,mode,title,install,message,icon,groups\n"
                        "\"Gate \"\"B\"\", north\",10.0.0.5,5001,01,1,1,Hall,,\"Hello, "
                        "\"\"you\"\"\",door.ico,North gates\n"
                        "Lobby,10.0.0.5,5001,01,2,2,,-,,door.ico,north\n"
                        "Yard,h1,5002,02,0,,,,Never,,\n";

SiteFieldState sent(const QString &value, const QDateTime &when)
{
    return SiteFieldState{value, false, when};
}

} // namespace

class TestSiteExport : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_folder; // door.ico
    SiteFile m_site;
    SiteState m_state;

    SiteFile read(const QByteArray &bytes) const
    {
        SiteReadOptions options;
        options.fileName = QStringLiteral("site.csv");
        options.folder = m_folder.path();
        options.wireCodePage = QStringLiteral("CP1252");
        return readSiteFile(bytes, options);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The sheet tells the local time.
        qputenv("TZ", "UTC");
        tzset();
        TitleIcon icon;
        icon.TitleIconPixels[0][0] = 1;
        QFile file(m_folder.filePath("door.ico"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(titleIconFile(titleIconFromPixels(icon.TitleIconPixels)));
        file.close();
        m_site = read(Site);
        QCOMPARE(m_site.errors, QStringList());

        SiteReaderState gate;
        gate.door = m_site.doors[0].name;
        gate.field(SiteField::Mode) = sent("1", Monday);
        gate.field(SiteField::Title) = sent("Hall", Monday);
        gate.field(SiteField::Message) = sent("Hello, \"you\"", Monday);
        gate.field(SiteField::Icon) = sent(QString::fromLatin1(m_site.doors[0].iconHash), Monday);
        gate.result = "ok";
        gate.when = Monday;
        m_state.readers.insert(m_site.doors[0].readerKey(), gate);
        SiteReaderState lobby;
        lobby.door = "Lobby";
        lobby.field(SiteField::Mode) = sent("2", Tuesday);
        lobby.field(SiteField::Title) = SiteFieldState{QString(), true, Tuesday};
        lobby.field(SiteField::Install) = sent("-", Tuesday);
        lobby.field(SiteField::Icon) = sent("sha256:abcdef12" + QString(56, '0'), Monday);
        lobby.result = "failed";
        lobby.error = "connection refused\nafter 3 tries";
        lobby.when = Tuesday;
        m_state.readers.insert(m_site.doors[1].readerKey(), lobby);
    }

    void writesTheSheetSpreadsheetsRead()
    {
        const QByteArray sheet = asBuiltSheet(m_site.doors, m_state, 0);
        QCOMPARE(
            sheet,
            QByteArray("\xEF\xBB\xBF"
                       "door,host,port,controller,reader,mode,title,install,message,icon,"
                       "groups,notes,when,result\r\n"
                       "\"Gate \"\"B\"\", north\",10.0.0.5,5001,01,1,1,Hall,,\"Hello, "
                       "\"\"you\"\"\",door.ico,north gates,,2026-03-02 08:30:00,ok\r\n"
                       "Lobby,10.0.0.5,5001,01,2,2,,-,,,north,unknown after a failure: title; a "
                       "picture the site file does not name: icon abcdef12,"
                       "2026-03-03 09:00:00,\"failed: connection refused\nafter 3 "
                       "tries\"\r\n"
                       "Yard,h1,5002,02,0,,,,,,,never sent: message,,\r\n"));
    }

    void headerInTheSheetsLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("yardNotes");
        QTest::newRow("Simplified")
            << 1 << "门,主机,埠,控制器,读卡机,标题模式,标题,安装位置,讯息,图示,分组,备注,时间,结果"
            << "从未传送: 讯息";
        QTest::newRow("Traditional")
            << 2 << "門,主機,埠,控制器,讀卡機,標題模式,標題,安裝位置,訊息,圖示,分組,備註,時間,結果"
            << "從未傳送: 訊息";
    }

    void headerInTheSheetsLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, header);
        QFETCH(QString, yardNotes);
        const QByteArray sheet = asBuiltSheet(m_site.doors, m_state, language);
        QVERIFY(sheet.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(sheet.mid(3)).split("\r\n");
        QCOMPARE(lines.first(), header);
        QVERIFY2(lines.value(3).startsWith("Yard,h1,5002,02,0,,,,,,," + yardNotes + ","),
                 qPrintable(lines.value(3)));
    }

    // What the readers show, read back as the site: nothing to send, in any language.
    void readsBackAsASiteThatPlansNothing_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("English") << 0;
        QTest::newRow("Simplified") << 1;
        QTest::newRow("Traditional") << 2;
    }

    void readsBackAsASiteThatPlansNothing()
    {
        QFETCH(int, language);
        const SiteFile back = read(asBuiltSheet(m_site.doors, m_state, language));
        QCOMPARE(back.errors, QStringList());
        QCOMPARE(back.doors.size(), m_site.doors.size());
        for (int i = 0; i < back.doors.size(); ++i) {
            const SiteDoor &door = back.doors[i];
            QCOMPARE(door.readerKey(), m_site.doors[i].readerKey());
            QCOMPARE(door.name, m_site.doors[i].name);
            QCOMPARE(door.groups, m_site.doors[i].groups);
            const SiteDoorPlan plan = planDoor(door, i, m_state.reader(door), false);
            QVERIFY2(plan.isEmpty(), qPrintable(door.name));
        }
        // What was sent is managed again: the same sheet against no state sends it all.
        QCOMPARE(planDoor(back.doors[0], 0, nullptr, false).changes.size(), 4);
    }

    // A title or icon whose mode is not known cannot stand in a site file without one: it is
    // left out and said, and the sheet still reads back as a site that plans nothing.
    void aTitleWithoutAKnownModeIsLeftOut()
    {
        SiteState state = m_state;
        SiteReaderState yard;
        yard.door = "Yard";
        yard.field(SiteField::Mode) = SiteFieldState{QString(), true, Tuesday};
        yard.field(SiteField::Title) = sent("Yard", Monday);
        yard.field(SiteField::Message) = sent("Never", Monday);
        yard.result = "failed";
        yard.when = Tuesday;
        state.readers.insert(m_site.doors[2].readerKey(), yard);
        const QByteArray sheet = asBuiltSheet(m_site.doors, state, 0);
        QVERIFY2(sheet.contains("\r\nYard,h1,5002,02,0,,,,Never,,,unknown after a failure: mode; "
                                "left out as the title mode is unknown: title,"),
                 sheet.constData());
        const SiteFile back = read(sheet);
        QCOMPARE(back.errors, QStringList());
        QCOMPARE(back.doors.size(), 3);
        QVERIFY(planDoor(back.doors[2], 2, state.reader(back.doors[2]), false).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSiteExport)
#include "tst_siteexport.moc"
