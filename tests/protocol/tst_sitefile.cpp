// The site file as spreadsheets save it: encodings, separators, quoting, notes columns, and
// every bad cell named by its row and column.

#include "protocol/codepage.h"
#include "protocol/sitefile.h"
#include "protocol/trafficlog.h"

#include <QTemporaryDir>
#include <QTest>

using namespace lanvor;

namespace {

// Gives a text cell as a short string for the expected rows below. A set text is shown by its wire
// bytes, not its Unicode text, so a test also proves the conversion: 大厅 sent in GBK reads
// \xB4\xF3\xCC\xFC.
QString describe(const SiteText &text)
{
    switch (text.kind) {
    case SiteText::Kind::Unmanaged:
        return QStringLiteral("~");
    case SiteText::Kind::Clear:
        return QStringLiteral("-");
    case SiteText::Kind::Set:
        // A set text leaves the switch for the return below, the one case that has bytes to show.
        break;
    }
    return QString::fromLatin1(escapedLine(text.wire));
}

// "Hall 10.0.0.5:5001/01/1 m1 t=Welcome i=~ s=-": ~ not managed, - cleared, texts as wire bytes.
QString describe(const SiteDoor &door)
{
    // The arguments go in with one call, which replaces the markers in a single pass, so a percent
    // sign in a door name or text is not taken for a marker. The icon part is empty when the door
    // has none, so rows without icons need not mention it.
    return QStringLiteral("%1 %2 m%3 t=%4 i=%5 s=%6%7")
        .arg(door.name, door.readerKey(),
             door.mode ? QString::number(*door.mode) : QStringLiteral("~"), describe(door.title),
             describe(door.install), describe(door.message),
             door.icon.isEmpty() ? QString() : QStringLiteral(" icon=") + door.icon);
}

QByteArray utf16le(const QString &text)
{
    // The byte order mark FF FE comes first, since it is what tells the reader that the rest is
    // UTF-16LE.
    QByteArray bytes("\xFF\xFE");
    // The size counts UTF-16 units, so the byte count is twice that. The length has to be given:
    // ASCII characters have a zero byte in each unit, and a copy that stops at a zero would end
    // after the first one.
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

} // namespace

// Qt Test runs the private slots. A slot whose name ends in _data fills a table, and the slot of
// the same name without the ending runs once for each row, fetching the columns by name. The two
// folders are the state the tests share: initTestCase fills them and the tests after it just read
// them, so no test depends on another having run.
class TestSiteFile : public QObject
{
    Q_OBJECT
private:
    // Passed as the options' folder where icons are read, so a relative icon cell such as door.ico
    // is looked up here. Both folders are deleted with their contents when the test object goes.
    QTemporaryDir m_folder;  // door.ico beside the site
    QTemporaryDir m_outside; // elsewhere.ico, which out.ico beside the site leads to

private Q_SLOTS:
    // Runs once before the tests. If a check in here fails, Qt Test runs none of them, so a
    // missing icon file does not show up as a string of misleading failures.
    void initTestCase()
    {
        TitleIcon icon;
        // One pixel is set so that door.ico differs from the blank elsewhere.ico.
        // iconsAnywhereReadsIconsElsewhere needs the two to hash differently.
        icon.TitleIconPixels[0][0] = 1;
        QFile file(m_folder.filePath("door.ico"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(titleIconFile(titleIconFromPixels(icon.TitleIconPixels)));
        file.close();
        QFile elsewhere(m_outside.filePath("elsewhere.ico"));
        QVERIFY(elsewhere.open(QIODevice::WriteOnly));
        elsewhere.write(titleIconFile(TitleIcon{}));
        elsewhere.close();
        // The first argument is the target and the second the link. The link's own name lies
        // inside the site's folder and its target outside, so a check of the path's spelling alone
        // would let it through.
        QVERIFY(QFile::link(elsewhere.fileName(), m_folder.filePath("out.ico")));
        QFile notes(m_folder.filePath("notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        // 28 bytes repeated 20 times make 560, longer than the 318 of cut.ico, so this file has to
        // be refused for what it holds and not for being short.
        notes.write(QByteArray("Main gate, opened at seven.\n").repeated(20));
        notes.close();
        QFile cut(m_folder.filePath("cut.ico"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        // Keeps the first 318 bytes of a real icon file, so the start is right and just the end is
        // missing. A reader that looked no further than the start would accept it.
        cut.write(titleIconFile(TitleIcon{}).left(318));
    }

    // The column names and types must match the QFETCH lines in readsDoors. The fileEncoding
    // column does double duty: empty leaves the encoding to be found, a name is passed on, and the
    // word "replace" turns on the replace option instead.
    void readsDoors_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("wireCodePage");
        QTest::addColumn<QString>("fileEncoding");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QStringList>("doors");

        const QString gbkHall = QStringLiteral("大厅"); // B4 F3 CC FC in GBK
        // Encodings
        QTest::newRow("UTF-8, no BOM")
            << QByteArray("door,host,controller,reader,title\nHall,10.0.0.5,1,1,Welcome\n")
            << "CP1252"
            << ""
            << "UTF-8" << QStringList{"Hall 10.0.0.5:5001/01/1 m~ t=Welcome i=~ s=~"};
        // One argument fills both %1 markers, so the same word is door name and title. The name is
        // expected back as Unicode and the title as GBK bytes, since the title is what goes on the
        // wire.
        QTest::newRow("UTF-8 BOM, Chinese door and title in GBK")
            << ("\xEF\xBB\xBF" + QStringLiteral("door,host,controller,reader,mode,title\n"
                                                "%1,10.0.0.5,01,2,1,%1\n")
                                     .arg(gbkHall)
                                     .toUtf8())
            << "GBK"
            << ""
            << "UTF-8"
            << QStringList{gbkHall + " 10.0.0.5:5001/01/2 m1 t=\\xB4\\xF3\\xCC\\xFC i=~ s=~"};
        // The mark has to be taken off before the row is split. Left on, it would stand before the
        // opening quote, and the first cell would be neither quoted nor equal to door.
        QTest::newRow("UTF-8 BOM before a quoted header cell")
            << QByteArray("\xEF\xBB\xBF\"door\",\"host\",\"controller\",\"reader\",\"title\"\n"
                          "Hall,10.0.0.5,1,1,Welcome\n")
            << "CP1252"
            << ""
            << "UTF-8" << QStringList{"Hall 10.0.0.5:5001/01/1 m~ t=Welcome i=~ s=~"};
        // Also covers a capitalised header, reader 0, which is a valid number, and a controller
        // written 3 that the reader key shows as 03.
        QTest::newRow("UTF-16 BOM, tabs (a spreadsheet's Unicode text)")
            << utf16le(QStringLiteral("Door\tHost\tController\tReader\tMessage\r\n"
                                      "%1\th1\t3\t0\t%1\r\n")
                           .arg(gbkHall))
            << "GBK"
            << ""
            << "UTF-16LE"
            << QStringList{gbkHall + " h1:5001/03/0 m~ t=~ i=~ s=\\xB4\\xF3\\xCC\\xFC"};
        // A named encoding is reported under the name given, GBK, whereas the same kind of bytes
        // in the detected row below are reported as GB18030.
        QTest::newRow("GBK file, no BOM, by --site-encoding")
            << QByteArray("door;host;controller;reader;install\n"
                          "\xB4\xF3\xCC\xFC;h1;1;1;\xB4\xF3\xCC\xFC\n")
            << "GBK"
            << "GBK"
            << "GBK" << QStringList{gbkHall + " h1:5001/01/1 m~ t=~ i=\\xB4\\xF3\\xCC\\xFC s=~"};
        // Found from the bytes by the detector, GBK read as the GB18030 that holds it whole.
        QTest::newRow("GBK file, no BOM, detected")
            << QByteArray("door,host,controller,reader,install\n"
                          "\xB4\xF3\xCC\xFC,h1,1,1,-\n")
            << "GBK"
            << ""
            << "GB18030" << QStringList{gbkHall + " h1:5001/01/1 m~ t=~ i=- s=~"};
        // Separators and quoting
        QTest::newRow("semicolons, quoted separator and doubled quotes")
            << QByteArray("door;host;port;controller;reader;message\n"
                          "\"Gate; north\";h1;5002;7;8;\"Say \"\"hi\"\"; then go\"\n")
            << "CP1252"
            << ""
            << "UTF-8" << QStringList{"Gate; north h1:5002/07/8 m~ t=~ i=~ s=Say \"hi\"; then go"};
        // The header alone says the separator, however many commas the texts below hold.
        QTest::newRow("semicolons, commas in the messages")
            << QByteArray("door;host;controller;reader;message\n"
                          "Hall;h1;1;1;a,b,c,d,e,f,g,h,i,j,k,l\n"
                          "Gate;h1;1;2;one, two, three, four\n")
            << "CP1252"
            << ""
            << "UTF-8"
            << QStringList{"Hall h1:5001/01/1 m~ t=~ i=~ s=a,b,c,d,e,f,g,h,i,j,k,l",
                           "Gate h1:5001/01/2 m~ t=~ i=~ s=one, two, three, four"};
        // The line break inside quotes must not end row A, and the notes cell must not shift the
        // title after it. Title "-" on A means clear, shown as -, while the empty title on B means
        // leave alone, shown as ~.
        QTest::newRow("quoted line break in a notes column, CRLF")
            << QByteArray("door,host,controller,reader,notes,title\r\n"
                          "A,h1,1,1,\"two\r\nlines\",-\r\n"
                          "B,h1,1,2,,\r\n")
            << "CP1252"
            << ""
            << "UTF-8"
            << QStringList{"A h1:5001/01/1 m~ t=- i=~ s=~", "B h1:5001/01/2 m~ t=~ i=~ s=~"};
        QTest::newRow("Unicode spaces around names and numbers, quoted Chinese with quotes")
            << QStringLiteral("door,host,controller,reader,mode,title\n"
                              "\u3000%1\u00A0, h1 ,\u00A0 07 ,\u00A02,1,\"\"\"%1\"\"\"\n")
                   .arg(gbkHall)
                   .toUtf8()
            << "GBK"
            << ""
            << "UTF-8"
            << QStringList{gbkHall + " h1:5001/07/2 m1 t=\"\\xB4\\xF3\\xCC\\xFC\" i=~ s=~"};
        // Columns
        QTest::newRow("any order, any case, notes ignored, blank rows skipped")
            << QByteArray("Notes,READER,Title,Mode,Controller,Host,Door,Icon\n"
                          "lift,0,Lobby,2,99,H1,Lobby,door.ico\n"
                          ",,,,,,,\n"
                          "just a note,,,,,,,\n")
            << "CP1252"
            << ""
            << "UTF-8" << QStringList{"Lobby h1:5001/99/0 m2 t=Lobby i=~ s=~ icon=door.ico"};
        // Controllers run from 0 to 99 and readers from 0 to 8, nine numbers and not eight.
        // Folding them into controller * 8 + reader would give 8 for both 00/8 and 01/0 and make a
        // false duplicate; the three rows must stay three doors.
        QTest::newRow("last reader of one controller, first of the next, on one bus")
            << QByteArray("door,host,controller,reader\nA,h1,00,8\nB,h1,01,0\nC,h1,99,8\n")
            << "CP1252"
            << ""
            << "UTF-8"
            << QStringList{"A h1:5001/00/8 m~ t=~ i=~ s=~", "B h1:5001/01/0 m~ t=~ i=~ s=~",
                           "C h1:5001/99/8 m~ t=~ i=~ s=~"};
        // The first title is exactly 16 bytes, the longest that fits; reportsEveryBadCell has the
        // 17-byte one. In the second, 大 becomes a single ?, one for the character. The word
        // "replace" stands in the fileEncoding column.
        QTest::newRow("16 bytes fit; --replace sends what CP1252 lacks as ?")
            << QStringLiteral("door,host,controller,reader,title\nA,h1,1,1,1234567890123456\n"
                              "B,h1,1,2,Gate 大\n")
                   .toUtf8()
            << "CP1252"
            << "replace"
            << "UTF-8"
            << QStringList{"A h1:5001/01/1 m~ t=1234567890123456 i=~ s=~",
                           "B h1:5001/01/2 m~ t=Gate ? i=~ s=~"};
    }

    void readsDoors()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, wireCodePage);
        QFETCH(QString, fileEncoding);
        QFETCH(QString, encoding);
        QFETCH(QStringList, doors);

        SiteReadOptions options;
        options.fileName = QStringLiteral("site.csv");
        options.folder = m_folder.path();
        options.wireCodePage = wireCodePage;
        // "replace" is a marker of this table and not an encoding, so it sets the flag and
        // fileEncoding stays unset, leaving the file's encoding to be found from its bytes.
        options.replace = fileEncoding == QLatin1String("replace");
        if (!options.replace)
            options.fileEncoding = fileEncoding;
        // GBK is the locale's encoding for every row, also those expected to read as UTF-8, which
        // shows that valid UTF-8 wins over the locale.
        options.localeEncoding = QStringLiteral("GBK");
        // Lets rows with a title or icon but no mode through, which are errors without it. The
        // default is not written into the door: the expected rows still show m~ where the file
        // gave no mode.
        options.defaultMode = 1;
        const SiteFile site = readSiteFile(file, options);
        // Compared before the doors because a failed QCOMPARE leaves the method: a refused file
        // then shows its error messages and not just a missing door.
        QCOMPARE(site.errors, QStringList());
        QCOMPARE(site.encoding, encoding);
        QStringList got;
        for (const SiteDoor &door : site.doors)
            got.append(describe(door));
        QCOMPARE(got, doors);
    }

    // The lists are compared whole, so the order of the messages and the absence of any further
    // one are tested too. An @ in a file or message stands for the path of the temporary folder,
    // which is known only at run time.
    void reportsEveryBadCell_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("errors");

        // An unknown column such as address is no error in itself, being read as notes. Both
        // missing columns are reported at once, and the row below is not checked against a header
        // that cannot be used.
        QTest::newRow("header without the needed columns")
            << QByteArray("door,address,controller\nA,h1,1\n")
            << QStringList{"site.csv:1: no 'host' column", "site.csv:1: no 'reader' column"};
        // Header cells are counted from 1, so Title is cell 5. The message names the later cell as
        // the file spells it, and the earlier one in quotes.
        QTest::newRow("a column twice")
            << QByteArray("door,host,controller,reader,Title,title\n")
            << QStringList{"site.csv:1:title: names the same column as 'Title', "
                           "cell 5 of the header"};
        // The first column has its own row because its index from zero is 0, which a check that
        // takes 0 for "not seen yet" would miss.
        QTest::newRow("the first column twice")
            << QByteArray("door,host,controller,reader,door\nA,h1,1,1,B\n")
            << QStringList{
                   "site.csv:1:door: names the same column as 'door', cell 1 of the header"};
        // One bad cell must not hide the next: row 2 gives four errors and row 3 four more. The
        // values sit just past their ranges: port 0, controller 100, reader 9, mode 3. The empty
        // port on row 3 is not an error, since a port may be left out, but the empty reader is.
        QTest::newRow("ids, port and mode out of range, every one reported")
            << QByteArray("door,host,port,controller,reader,mode\n"
                          "A,h1,0,100,9,3\n"
                          "B,h 1,,x,,-\n")
            << QStringList{
                   "site.csv:2:port: '0' is not a port from 1 to 65535",
                   "site.csv:2:controller: '100' is not a number from 0 to 99",
                   "site.csv:2:reader: '9' is not a number from 0 to 8",
                   "site.csv:2:mode: '3' is not a number from 0 to 2",
                   "site.csv:3:host: 'h 1' is not a host name or address",
                   "site.csv:3:controller: 'x' is not a number from 0 to 99",
                   "site.csv:3:reader: empty; give a number from 0 to 8",
                   "site.csv:3:mode: a mode cannot be cleared; leave the cell empty",
               };
        // Rows are counted with the header as row 1. h1 with controller 1 and H1 with controller
        // 01 come to the same reader key, h1:5001/01/1, so row 4 clashes with row 2 although no
        // cell is spelled the same but the reader.
        QTest::newRow("duplicate door, two rows for one reader (host case ignored)")
            << QByteArray("door,host,controller,reader\n"
                          "A,h1,1,1\n"
                          "A,h1,1,2\n"
                          "B,H1,01,1\n")
            << QStringList{"site.csv:3:door: door 'A' is already on row 2",
                           "site.csv:4:reader: door 'A' on row 2 has this reader already"};
        // Three faults in one row, each named by its column. No mode is given either, yet no error
        // for that is expected beside the one for the title that was refused.
        QTest::newRow("texts: too long in bytes, code page lacks, line break, bad bytes")
            << QStringLiteral("door,host,controller,reader,title,install,message\n"
                              "A,h1,1,1,12345678901234567,Gate 门,\"a\nb\"\n")
                   .toUtf8()
            << QStringList{
                   "site.csv:2:title: 17 bytes in windows-1252, longer than the field's 16",
                   "site.csv:2:install: \"Gate 门\" cannot be sent in windows-1252, which lacks "
                   "\"门\"; --codepage CP936 carries it",
                   "site.csv:2:message: a line break inside the text",
               };
        // A code page's bytes that --site-encoding's cannot read: tst_siteencoding.
        QTest::newRow("UTF-8 but for a byte")
            << QByteArray("door,host,controller,reader,message\nB,h1,1,2,\xC3\xA9\xFF\n")
            << QStringList{"site.csv:2: not UTF-8 (byte 0xFF at column 11); save the sheet as "
                           "UTF-8 or name its encoding"};
        // Row 2 has an icon and no mode, but the icon failed to open, so that alone is reported.
        // On row 3 the title is good, so the missing mode is an error too, and it names no column
        // because it concerns the row as a whole.
        QTest::newRow("icon missing, icon cleared, title without a mode")
            << QByteArray("door,host,controller,reader,title,icon\n"
                          "A,h1,1,1,,nothere.ico\n"
                          "B,h1,1,2,Hi,-\n")
            << QStringList{
                   "site.csv:2:icon: cannot open icon file '@/nothere.ico'",
                   "site.csv:3:icon: an icon cannot be cleared; leave the cell empty",
                   "site.csv:3: a title or icon goes with the title mode; give the door a mode "
                   "(or --mode)",
               };
        // Both files exist and open, so these errors come from the content, unlike the missing
        // file in the row above.
        QTest::newRow("icons that are not whole one-bit icon files")
            << QByteArray("door,host,controller,reader,mode,icon\n"
                          "A,h1,1,1,2,notes.txt\n"
                          "B,h1,1,2,2,cut.ico\n")
            << QStringList{
                   "site.csv:2:icon: '@/notes.txt' is not a whole one-bit icon file",
                   "site.csv:3:icon: '@/cut.ico' is not a whole one-bit icon file",
               };
        // Four ways out of the folder: a step up, an absolute path, a link, and steps hidden
        // behind a subfolder, where sub/../.. ends one level above. The absolute path is refused
        // though it names door.ico in the folder itself. x.ico is never made, so the message shows
        // that the place is judged before the file is opened.
        QTest::newRow("icons outside the site's folder")
            << QByteArray("door,host,controller,reader,mode,icon\n"
                          "A,h1,1,1,2,../door.ico\n"
                          "B,h1,1,2,2,@/door.ico\n"
                          "C,h1,1,3,2,out.ico\n"
                          "D,h1,1,4,2,sub/../../x.ico\n")
            << QStringList{
                   "site.csv:2:icon: '../door.ico' is outside the site file's folder; "
                   "--icons-anywhere allows it",
                   "site.csv:3:icon: '@/door.ico' is outside the site file's folder; "
                   "--icons-anywhere allows it",
                   "site.csv:4:icon: 'out.ico' is outside the site file's folder; "
                   "--icons-anywhere allows it",
                   "site.csv:5:icon: 'sub/../../x.ico' is outside the site file's folder; "
                   "--icons-anywhere allows it",
               };
        // The open quote swallows the rest of the file, row C included. The error gives row 3,
        // where the quote starts, and not the end of the file, where it is noticed.
        QTest::newRow("quote never closed, from the row it opens")
            << QByteArray("door,host,controller,reader\nA,h1,1,1\n\"B,h1,1,2\nC,h1,1,3\n")
            << QStringList{"site.csv:3: a quote that is never closed"};
        QTest::newRow("text after a closing quote")
            << QByteArray("door,host,controller,reader\n\"A\"x,h1,1,1\n")
            << QStringList{"site.csv:2: text after a closing quote"};
        // With no row at fault, the message here and in the next case carries the file name
        // without a row number.
        QTest::newRow("header only") << QByteArray("door,host,controller,reader\n")
                                     << QStringList{"site.csv: no doors below the header"};
        QTest::newRow("empty") << QByteArray()
                               << QStringList{"site.csv: empty; the first row names the columns"};
    }

    void reportsEveryBadCell()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, errors);
        SiteReadOptions options;
        options.fileName = QStringLiteral("site.csv");
        options.folder = m_folder.path();
        options.wireCodePage = QStringLiteral("CP1252");
        // With GBK as the locale's encoding, the row that is UTF-8 but for a byte must still be
        // refused and not read as GBK. Its column counts characters: é takes two bytes but one
        // column, so 0xFF is at column 11.
        options.localeEncoding = QStringLiteral("GBK");
        // Must come before the file is read, so that the icon cells hold the real path. The path
        // goes in as encoded bytes here and as a QString in the messages below.
        file.replace("@", QFile::encodeName(m_folder.path()));
        const SiteFile site = readSiteFile(file, options);
        errors.replaceInStrings("@", m_folder.path());
        QCOMPARE(site.errors, errors);
    }

    // Header rows as installers write them: English, Simplified or Traditional Chinese, any case,
    // spaces around; a column named twice refused with both cells named, and every error naming
    // a column by the header the file uses.
    void readsHeaders_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("expected"); // the door, or the errors

        // Eleven cells in the order of the English header. The headers under "Read" name the same
        // columns in that same order, so they share this row and must all give the one door.
        const QString row = QStringLiteral("A,h1,5002,7,2,1,Hi,Gate,-,,by the lift");
        const QStringList door{"A h1:5002/07/2 m1 t=Hi i=Gate s=-"};
        // Read
        QTest::newRow("English")
            << "door,host,port,controller,reader,mode,title,install,message,icon,notes" << row
            << door;
        // 标题模式, the mode, begins with 标题, the title, so header cells have to match whole: a match
        // by prefix would take the mode column for a second title.
        QTest::newRow("Simplified")
            << "门,主机,端口,控制器,读头,标题模式,标题,安装位置,讯息,图示,备注" << row << door;
        QTest::newRow("Simplified, the other names")
            << "门名,IP,通讯埠,控制器,读卡机,模式,标题,安装位置,信息,图标,备注" << row << door;
        QTest::newRow("Traditional")
            << "門,主機,埠,控制器,讀卡機,標題模式,標題,安裝位置,訊息,圖示,備註" << row << door;
        QTest::newRow("Traditional, the other names")
            << "門名,ip,通訊埠,控制器,讀頭,標題模式,標題,安裝位置,信息,圖標,備註" << row << door;
        // The cells carry plain, ideographic and no-break spaces, and the column names mix English
        // with Simplified and Traditional Chinese. A name is recognised cell by cell, without
        // first settling on one language for the header.
        QTest::newRow("mixed case, spaces around, both scripts in one header")
            << " DOOR ,\u3000主机\u3000,Port , Controller,  讀頭  ,MoDe,TITLE,Install ,"
               "\u00A0讯息,Icon,Notes"
            << row << door;
        // Refused
        QTest::newRow("one column in English and Chinese")
            << "门,主机,控制器,读头,door"
            << "A,h1,1,1,B"
            << QStringList{"site.csv:1:door: names the same column as '门', cell 1 of the header"};
        QTest::newRow("one column in both scripts")
            << "门,主机,控制器,讀頭,读卡机"
            << "A,h1,1,1,2"
            << QStringList{
                   "site.csv:1:读卡机: names the same column as '讀頭', cell 4 of the header"};
        // The message quotes TITLE without the spaces around it but in the file's own case.
        QTest::newRow("one column twice in other cases")
            << "door,host,controller,reader,Title, TITLE "
            << "A,h1,1,1,x,y"
            << QStringList{"site.csv:1:TITLE: names the same column as 'Title', cell 5 of the "
                           "header"};
        // A missing column has no cell to quote, so its name is given in the script of the others,
        // here Traditional as 門 and 主機 show; 控制器 is written alike in both. The English name
        // follows in brackets, which the errors for an English header leave out.
        QTest::newRow("a missing column named in the header's language")
            << "門,主機,控制器"
            << "A,h1,1" << QStringList{"site.csv:1: no '讀卡機' column (reader)"};
        // The controller comes before the host here, and the errors follow the order of the cells
        // in the file.
        QTest::newRow("bad cells named by the header the file uses")
            << "门, 控制器 ,主机,读头,标题"
            << "A,100,h1,9,\"a\nb\""
            << QStringList{"site.csv:2:控制器: '100' is not a number from 0 to 99",
                           "site.csv:2:读头: '9' is not a number from 0 to 8",
                           "site.csv:2:标题: a line break inside the text"};
    }

    void readsHeaders()
    {
        QFETCH(QString, header);
        QFETCH(QString, row);
        QFETCH(QStringList, expected);
        SiteReadOptions options;
        options.fileName = QStringLiteral("site.csv");
        options.wireCodePage = QStringLiteral("CP1252");
        const SiteFile site = readSiteFile((header + "\n" + row + "\n").toUtf8(), options);
        // Errors and doors go into one list, so a row expecting a door also fails on any error
        // beside it, and a row expecting errors fails if a door still comes through.
        QStringList got = site.errors;
        for (const SiteDoor &door : site.doors)
            got.append(describe(door));
        QCOMPARE(got, expected);
    }

    // A groups cell: names separated by white space, kept lower case and each once; a name of
    // anything but letters, digits, '-' and '_' is a bad cell like any other.
    void readsGroups_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QStringList>("expected"); // the groups, or the errors

        // Read
        QTest::newRow("one") << "groups"
                             << "north" << QStringList{"north"};
        // The tab is white space between two names here and not a cell separator, since the header
        // is separated by commas.
        QTest::newRow("several, any white space around and between")
            << "groups"
            << " north  lobby\tb-2_x " << QStringList{"north", "lobby", "b-2_x"};
        QTest::newRow("case aside, kept lower case")
            << "Groups"
            << "North LOBBY" << QStringList{"north", "lobby"};
        // The order is that of first appearance, not alphabetical: the later Lobby and NORTH add
        // nothing and move nothing.
        QTest::newRow("a name twice, in any case: once, where it first stood")
            << "groups"
            << "lobby north Lobby NORTH" << QStringList{"lobby", "north"};
        QTest::newRow("letters of any script, the Simplified header")
            << "分组"
            << "北楼 大厅" << QStringList{"北楼", "大厅"};
        QTest::newRow("the Traditional header") << "分組"
                                                << "北樓" << QStringList{"北樓"};
        QTest::newRow("empty: in no group") << "groups"
                                            << "" << QStringList{};
        QTest::newRow("spaces only: in no group") << "groups"
                                                  << "   " << QStringList{};
        // Refused
        QTest::newRow("names separated by a comma")
            << "groups"
            << "north,south"
            << QStringList{"site.csv:2:groups: 'north,south' is not a group name: letters, "
                           "digits, '-' and '_', names separated by spaces"};
        QTest::newRow("written with its '@'")
            << "groups"
            << "@north"
            << QStringList{"site.csv:2:groups: '@north' is not a group name: letters, digits, "
                           "'-' and '_', names separated by spaces"};
        // The good name is not kept when another in the cell is bad: north is missing from what is
        // expected, and the error quotes a.b alone and not the whole cell.
        QTest::newRow("a bad name after a good one, named by the header the file uses")
            << "分组"
            << "north a.b"
            << QStringList{"site.csv:2:分组: 'a.b' is not a group name: letters, digits, '-' and "
                           "'_', names separated by spaces"};
    }

    void readsGroups()
    {
        QFETCH(QString, header);
        QFETCH(QString, cell);
        QFETCH(QStringList, expected);
        SiteReadOptions options;
        options.fileName = QStringLiteral("site.csv");
        options.wireCodePage = QStringLiteral("CP1252");
        const SiteFile site =
            readSiteFile(QStringLiteral("door,host,controller,reader,%1\nA,h1,1,1,\"%2\"\n")
                             .arg(header, cell)
                             .toUtf8(),
                         options);
        QStringList got = site.errors;
        // Appends the names of the list one by one, so an expected row is simply the groups in
        // order.
        for (const SiteDoor &door : site.doors)
            got.append(door.groups);
        QCOMPARE(got, expected);
    }

    // What leads out of the folder is read when the operator allows it; the window asks by the
    // cells it was refused for.
    void iconsAnywhereReadsIconsElsewhere()
    {
        // Rows A and B name the same link, C gives the absolute path of the link's target, and D
        // is an icon inside the folder that needs no permission.
        const QByteArray file = "door,host,controller,reader,mode,icon\n"
                                "A,h1,1,1,2,out.ico\n"
                                "B,h1,1,2,2,out.ico\n"
                                "C,h1,1,3,2," +
                                QFile::encodeName(m_outside.filePath("elsewhere.ico")) +
                                "\n"
                                "D,h1,1,4,2,door.ico\n";
        SiteReadOptions options;
        options.fileName = QStringLiteral("site.csv");
        options.folder = m_folder.path();
        options.wireCodePage = QStringLiteral("CP1252");
        const SiteFile refused = readSiteFile(file, options);
        // Cells are listed as the file writes them, in order and once each: out.ico stands on two
        // rows but appears once. The absolute path is a separate entry although it leads to the
        // same file.
        QCOMPARE(refused.iconsOutside,
                 (QStringList{"out.ico", m_outside.filePath("elsewhere.ico")}));
        options.iconsAnywhere = true;
        const SiteFile site = readSiteFile(file, options);
        QCOMPARE(site.errors, QStringList());
        QCOMPARE(site.iconsOutside, QStringList());
        // Guards the indexing below, because a failed comparison leaves the method before doors[3]
        // is touched.
        QCOMPARE(site.doors.size(), 4);
        QCOMPARE(site.doors[0].iconPicture->TitleIconSegments, TitleIcon{}.TitleIconSegments);
        // Door 0 reaches the file through the link and door 2 by its path, so the hash depends on
        // the picture and not on how the cell names it. Door 3 has the icon with one pixel set and
        // must differ.
        QCOMPARE(site.doors[2].iconHash, site.doors[0].iconHash);
        QVERIFY(site.doors[3].iconHash != site.doors[0].iconHash);
    }

    // The state keeps icons by hash: the same pixels from a file or a picture hash the same.
    void iconHashFollowsThePixels()
    {
        SiteReadOptions options;
        options.folder = m_folder.path();
        // The row names an icon but no mode, which would be an error without a default.
        options.defaultMode = 2;
        const SiteFile site =
            readSiteFile("door,host,controller,reader,icon\nA,h,1,1,door.ico\n", options);
        QCOMPARE(site.errors, QStringList());
        // A copy, so that changing its pixels further down leaves the door's own picture as it was
        // read.
        TitleIcon other = *site.doors[0].iconPicture;
        QCOMPARE(titleIconHash(other), site.doors[0].iconHash);
        QVERIFY(site.doors[0].iconHash.startsWith("sha256:"));
        // door.ico has just pixel [0][0] set, so setting [5][5] is a real change. The icon is then
        // built again from its pixels, as initTestCase does, before it is hashed.
        other.TitleIconPixels[5][5] = 1;
        QVERIFY(titleIconHash(titleIconFromPixels(other.TitleIconPixels)) !=
                site.doors[0].iconHash);
    }
};

// Runs the tests under a core application with no window system, so they need no display.
QTEST_GUILESS_MAIN(TestSiteFile)
#include "tst_sitefile.moc"
