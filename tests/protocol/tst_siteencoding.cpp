// What a site file with no BOM is read as, from its bytes: UTF-8, an error when it is UTF-8 but
// for a few bytes, else the code page ICU's detector names that reads it plausibly, whatever the
// locale; and rows that do not fit the header.

#include "protocol/codepage.h"
#include "protocol/sitefile.h"

#include <QTest>

using namespace lanvor;

namespace {

// A door,host,controller,reader,mode,title,message sheet, one door a row.
QString sheet(const QList<QStringList> &doors)
{
    QString text = QStringLiteral("door,host,controller,reader,mode,title,message\r\n");
    int reader = 0;
    for (const QStringList &door : doors)
        text += QStringLiteral("%1,10.0.0.5,01,%2,1,%3,%4\r\n")
                    .arg(door.value(0))
                    .arg(++reader)
                    .arg(door.value(1), door.value(2));
    return text;
}

// "name|title|message" of each door, as read.
QStringList doorsOf(const QList<QStringList> &doors)
{
    QStringList described;
    for (const QStringList &door : doors)
        described.append(door.join(QLatin1Char('|')));
    return described;
}

QStringList describe(const SiteFile &site)
{
    QStringList described;
    for (const SiteDoor &door : site.doors)
        described.append(door.name + QLatin1Char('|') + door.title.text + QLatin1Char('|') +
                         door.message.text);
    return described;
}

QByteArray encoded(const QString &text, const QString &codePage)
{
    const CodePage page(codePage);
    const QByteArray bytes = page.encode(text);
    if (!page.isValid() || !page.unencodable(text).isEmpty())
        qFatal("the test's text does not fit %s", qPrintable(codePage));
    return bytes;
}

// Door names alone in Chinese, the rest in English: the sheet the detector alone reads wrong, the
// few Chinese characters outweighed by the ASCII around them.
const QList<QStringList> ChineseNames{
    {QStringLiteral("大门"), QStringLiteral("Welcome"), QStringLiteral("Show your card")},
    {QStringLiteral("后门"), QStringLiteral("Welcome"), QStringLiteral("Staff only")},
};
// A block and a gate, names as Chinese sites write them.
const QList<QStringList> ChineseBlock{
    {QStringLiteral("A座大门"), QStringLiteral("Hello"), QStringLiteral("")},
    {QStringLiteral("B座1号门"), QStringLiteral("Hello"), QStringLiteral("")},
};
const QList<QStringList> SimplifiedSheet{
    {QStringLiteral("大门"), QStringLiteral("欢迎光临"), QStringLiteral("请刷卡进入")},
    {QStringLiteral("后门"), QStringLiteral("员工通道"), QStringLiteral("请出示工卡")},
    {QStringLiteral("仓库"), QStringLiteral("仓库重地"), QStringLiteral("闲人免进")},
};
const QList<QStringList> TraditionalNames{
    {QStringLiteral("大門"), QStringLiteral("Welcome"), QStringLiteral("Show your card")},
    {QStringLiteral("後門"), QStringLiteral("Welcome"), QStringLiteral("Staff only")},
};
const QList<QStringList> TraditionalSheet{
    {QStringLiteral("大門"), QStringLiteral("歡迎光臨"), QStringLiteral("請刷卡進入")},
    {QStringLiteral("後門"), QStringLiteral("員工通道"), QStringLiteral("請出示工卡")},
    {QStringLiteral("倉庫"), QStringLiteral("倉庫重地"), QStringLiteral("閒人免進")},
};
const QList<QStringList> FrenchGerman{
    {QStringLiteral("Café"), QStringLiteral("Entrée"), QStringLiteral("Présentez votre carte")},
    {QStringLiteral("Büro"), QStringLiteral("Grüße"), QStringLiteral("Karte zeigen")},
};
const QList<QStringList> LoneAccent{
    {QStringLiteral("Hall"), QStringLiteral("Bienvenue à"), QStringLiteral("tous")},
};
const QList<QStringList> SmartQuotes{
    {QStringLiteral("Hall"), QStringLiteral("“Welcome”"), QStringLiteral("Show your card – thanks")},
};

} // namespace

class TestSiteEncoding : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The locale's code page is what the reader is given, as the command line and the window
    // give it: C.UTF-8 and en_US.UTF-8 both have windows-1252.
    void detectsTheCodePage_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QStringList>("doors");

        const struct
        {
            const char *name;
            const QList<QStringList> &doors;
            const char *codePage; // the file's, and the wire's
            const char *encoding; // what the file is read as
        } sheets[] = {
            {"GBK names", ChineseNames, "GBK", "GB18030"},
            {"GBK names beside letters", ChineseBlock, "GBK", "GB18030"},
            {"GBK sheet", SimplifiedSheet, "GBK", "GB18030"},
            {"Big5 names", TraditionalNames, "CP950", "CP950"},
            {"Big5 sheet", TraditionalSheet, "CP950", "CP950"},
            {"windows-1252 accents", FrenchGerman, "CP1252", "CP1252"},
            {"windows-1252 lone accent", LoneAccent, "CP1252", "CP1252"},
            {"windows-1252 quotes and dash", SmartQuotes, "CP1252", "CP1252"},
        };
        for (const char *locale : {"C.UTF-8", "en_US.UTF-8", "zh_CN.UTF-8"}) {
            for (const auto &s : sheets) {
                QTest::addRow("%s, %s", s.name, locale)
                    << encoded(sheet(s.doors), QLatin1String(s.codePage)) << locale
                    << s.codePage << s.encoding << doorsOf(s.doors);
            }
        }
        // Traditional Chinese sheets under a Traditional Chinese locale; a few Simplified
        // names there are told from Traditional ones only by the detector (see below).
        for (const auto &s : sheets) {
            if (QByteArray(s.name).startsWith("GBK names"))
                continue;
            QTest::addRow("%s, zh_TW.UTF-8", s.name)
                << encoded(sheet(s.doors), QLatin1String(s.codePage)) << "zh_TW.UTF-8"
                << s.codePage << s.encoding << doorsOf(s.doors);
        }
        QTest::newRow("GBK sheet, semicolons, no line end at the end")
            << encoded(QStringLiteral("door;host;controller;reader;install\n大厅;h1;1;1;-"),
                       QStringLiteral("GBK"))
            << "en_US.UTF-8"
            << "GBK"
            << "GB18030" << QStringList{QStringLiteral("大厅||")};
    }

    void detectsTheCodePage()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, locale);
        QFETCH(QString, wire);
        QFETCH(QString, encoding);
        QFETCH(QStringList, doors);

        QVERIFY(!file.isValidUtf8());
        SiteReadOptions options;
        options.fileName = QStringLiteral("site.csv");
        options.localeEncoding = CodePage::ansiCodePageForLocale(locale);
        options.wireCodePage = wire;
        const SiteFile site = readSiteFile(file, options);
        QCOMPARE(site.errors, QStringList());
        QCOMPARE(site.encoding, encoding);
        QVERIFY(site.encodingConfidence.has_value());
        QVERIFY(*site.encodingConfidence > 0 && *site.encodingConfidence <= 100);
        QCOMPARE(describe(site), doors);
    }

    // A BOM, valid UTF-8 and --site-encoding tell the encoding: nothing is detected.
    void toldEncodingsAreNotDetected_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("fileEncoding");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QStringList>("doors");

        QTest::newRow("UTF-8") << sheet(ChineseNames).toUtf8() << "" << "UTF-8"
                               << doorsOf(ChineseNames);
        QTest::newRow("UTF-8 with a BOM") << "\xEF\xBB\xBF" + sheet(FrenchGerman).toUtf8() << ""
                                          << "UTF-8" << doorsOf(FrenchGerman);
        QTest::newRow("GBK, named") << encoded(sheet(ChineseNames), QStringLiteral("GBK"))
                                    << "GBK"
                                    << "GBK" << doorsOf(ChineseNames);
        // The option overrides the detector, wrong or right.
        const QByteArray gbk = encoded(QStringLiteral("door,host,controller,reader,mode,title\n"
                                                      "大门,h1,1,1,1,Hi\n"),
                                       QStringLiteral("GBK"));
        QTest::newRow("GBK, named windows-1252")
            << gbk << "windows-1252"
            << "WINDOWS-1252" << QStringList{QStringLiteral("´óÃÅ|Hi|")};
    }

    void toldEncodingsAreNotDetected()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, fileEncoding);
        QFETCH(QString, encoding);
        QFETCH(QStringList, doors);

        SiteReadOptions options;
        options.fileName = QStringLiteral("site.csv");
        options.fileEncoding = fileEncoding;
        options.localeEncoding = QStringLiteral("CP1252");
        options.wireCodePage = QStringLiteral("GB18030");
        options.replace = true;
        const SiteFile site = readSiteFile(file, options);
        QCOMPARE(site.errors, QStringList());
        QCOMPARE(site.encoding, encoding);
        QCOMPARE(site.encodingConfidence, std::nullopt);
        QCOMPARE(describe(site), doors);
    }

    // UTF-8 but for a few bytes is an error naming the rows, not a file read in a code page.
    void almostUtf8IsAnError_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("fileEncoding");
        QTest::addColumn<QStringList>("errors");

        const QByteArray header = "door,host,controller,reader,mode,title,message\n";
        QTest::newRow("one stray byte, Café elsewhere")
            << header + "Caf\xC3\xA9,h1,1,1,1,Hi,\nGate,h1,1,2,1,Hi,Bye\xFF\n"
            << ""
            << QStringList{"site.csv:3: not UTF-8 (byte 0xFF at column 21); save the sheet as "
                           "UTF-8 or name its encoding"};
        // A windows-1252 é in a UTF-8 sheet of Chinese, and a cut sequence: each row once, its
        // first bad byte; the column in characters.
        QTest::newRow("windows-1252 bytes in a Chinese sheet")
            << header + QStringLiteral("大门,h1,1,1,1,欢迎,请刷卡\n后门,h1,1,2,1,欢迎,请刷卡\n")
                            .toUtf8() +
                   "Caf\xE9,h1,1,3,1,\xE6\xAC,Caf\xE9\n"
            << ""
            << QStringList{"site.csv:4: not UTF-8 (byte 0xE9 at column 4); save the sheet as "
                           "UTF-8 or name its encoding"};
        // Rows as the reader numbers them: a quoted line break does not start one.
        QTest::newRow("rows past a quoted line break")
            << header + "Caf\xC3\xA9,h1,1,1,1,\"two\nlines\",\nGate\x80,h1,1,2,1,Hi,\n"
            << ""
            << QStringList{"site.csv:3: not UTF-8 (byte 0x80 at column 5); save the sheet as "
                           "UTF-8 or name its encoding"};
        QTest::newRow("two rows")
            << header + "\xC3\x89t\xC3\xA9,h1,1,1,1,\xFE,\nNo\xC3\xABl,h1,1,2,1,Hi,\xC0\xAF\n"
            << ""
            << QStringList{"site.csv:2: not UTF-8 (byte 0xFE at column 14); save the sheet as "
                           "UTF-8 or name its encoding",
                           "site.csv:3: not UTF-8 (byte 0xC0 at column 18); save the sheet as "
                           "UTF-8 or name its encoding"};
        // Named, a code page's bytes it cannot read are named in their cell.
        QTest::newRow("named GBK, a byte GBK lacks")
            << QByteArray("door,host,controller,reader,message\nB,h1,1,2,\xFF\n") << "GBK"
            << QStringList{"site.csv:2:message: bytes that are not valid GBK (see "
                           "--site-encoding)"};
    }

    void almostUtf8IsAnError()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, fileEncoding);
        QFETCH(QStringList, errors);

        for (const char *locale : {"C.UTF-8", "en_US.UTF-8"}) {
            SiteReadOptions options;
            options.fileName = QStringLiteral("site.csv");
            options.fileEncoding = fileEncoding;
            options.localeEncoding = CodePage::ansiCodePageForLocale(QLatin1String(locale));
            options.wireCodePage = QStringLiteral("CP1252");
            options.replace = true;
            const SiteFile site = readSiteFile(file, options);
            QCOMPARE(site.errors, errors);
            QCOMPARE(site.doors.size(), 0);
            QCOMPARE(site.encodingConfidence, std::nullopt);
            // Nor does a run look up the names of a file it cannot read.
            if (fileEncoding.isEmpty())
                QCOMPARE(siteHostNames(file, options), QStringList());
        }
    }

    // A row with a cell past the header, or a last row cut short, is refused; a short row that
    // ends with its line keeps its missing cells empty.
    void rowsFitTheHeader_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QStringList>("doors");

        const QByteArray header = "door,host,controller,reader,mode,title,message\n";
        QTest::newRow("a comma in an unquoted message")
            << header + "Hall,h1,1,1,1,Hi,Hello, World\nGate,h1,1,2,1,Hi,Bye\n"
            << QStringList{"site.csv:2: 8 cells, the header has 7; the first extra is \"World\""}
            << QStringList();
        QTest::newRow("a comma in an unquoted title, the message moved on")
            << header + "Hall,h1,1,1,1,Hello, World,Show your card\n"
            << QStringList{"site.csv:2: 8 cells, the header has 7; the first extra is \"Show "
                           "your card\""}
            << QStringList();
        QTest::newRow("semicolons, the extra past empty ones, every row named")
            << QByteArray("door;host;controller;reader\nA;h1;1;1;;;x\nB;h1;1;2\nC;h1;1;3;y\n")
            << QStringList{"site.csv:2: 7 cells, the header has 4; the first extra is \"x\"",
                           "site.csv:4: 5 cells, the header has 4; the first extra is \"y\""}
            << QStringList();
        QTest::newRow("a long extra, quoted over two lines")
            << header +
                   "Hall,h1,1,1,1,Hi,Hello,\"a note far too long to show whole, in a cell of "
                   "its own\nand a second line\"\n"
            << QStringList{"site.csv:2: 8 cells, the header has 7; the first extra is \"a note "
                           "far too long to show whole, in a\u2026\""}
            << QStringList();
        QTest::newRow("a spreadsheet's empty cells past the header")
            << header + "Hall,h1,1,1,1,Hi,Hello,,,\nGate,h1,1,2,1,Hi,Bye,, ,\n"
            << QStringList() << QStringList{"Hall|Hi|Hello", "Gate|Hi|Bye"};
        QTest::newRow("the last row cut short")
            << header + "Hall,h1,1,1,1,Hi,Hello\nGate,h1,1,2,1,Hi"
            << QStringList{"site.csv:3: the last row is cut short: 6 cells, the header has 7, "
                           "and no line end"}
            << QStringList();
        QTest::newRow("the last row cut short after a separator")
            << header + "Hall,h1,1,1,1,Hi,Hello\nGate,h1,1,2,"
            << QStringList{"site.csv:3: the last row is cut short: 5 cells, the header has 7, "
                           "and no line end"}
            << QStringList();
        QTest::newRow("the last row whole without a line end")
            << header + "Hall,h1,1,1,1,Hi,Hello\nGate,h1,1,2,1,Hi," << QStringList()
            << QStringList{"Hall|Hi|Hello", "Gate|Hi|"};
        QTest::newRow("short rows that end with their line, CRLF at the end")
            << header + "Hall,h1,1,1,1,Hi\r\nGate,h1,1,2\r\n" << QStringList()
            << QStringList{"Hall|Hi|", "Gate||"};
        QTest::newRow("a short row that ends with its line, last")
            << header + "Hall,h1,1,1,1,Hi,Hello\nGate,h1,1,2\n" << QStringList()
            << QStringList{"Hall|Hi|Hello", "Gate||"};
        QTest::newRow("a blank last row without a line end") << header + "Hall,h1,1,1,1,Hi\n,,"
                                                             << QStringList()
                                                             << QStringList{"Hall|Hi|"};
    }

    void rowsFitTheHeader()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, errors);
        QFETCH(QStringList, doors);

        SiteReadOptions options;
        options.fileName = QStringLiteral("site.csv");
        options.localeEncoding = QStringLiteral("CP1252");
        options.wireCodePage = QStringLiteral("CP1252");
        const SiteFile site = readSiteFile(file, options);
        QCOMPARE(site.errors, errors);
        QCOMPARE(describe(site), doors);
    }
};

QTEST_GUILESS_MAIN(TestSiteEncoding)
#include "tst_siteencoding.moc"
