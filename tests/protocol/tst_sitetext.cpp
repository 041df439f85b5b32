// What a site file's cells may hold: printable text only, whole UTF-16, and, for texts the wire's
// code page lacks, a hint that names one that has them.

#include "protocol/codepage.h"
#include "protocol/printabletext.h"
#include "protocol/sitefile.h"

#include <QTest>

using namespace lanvor;

namespace {

// "Unicode text" as a spreadsheet saves it: a BOM, then UTF-16 code units in the given order.
QByteArray utf16(const QList<char16_t> &units, bool littleEndian)
{
    // The byte-order mark tells the reading code which order follows: FF FE for little-endian, FE
    // FF for big-endian.
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (char16_t unit : units) {
        // Splitting by value gives the same bytes on every machine: 0xD83D is written as 3D D8 in
        // little-endian order and D8 3D in big-endian.
        const char high = char(unit >> 8), low = char(unit & 0xFF);
        bytes.append(littleEndian ? low : high);
        bytes.append(littleEndian ? high : low);
    }
    return bytes;
}

// Works on code units, not characters, so that a test can append half of a surrogate pair to the
// list.
QList<char16_t> units(const QString &text)
{
    QList<char16_t> list;
    for (QChar c : text)
        list.append(c.unicode());
    return list;
}

// Refuse is the default, so a text that windows-1252 lacks is an error unless a test asks
// otherwise. The UTF-8 files below carry no mark and are still expected to be read as UTF-8,
// although the locale encoding is set to CP1252.
SiteFile read(const QByteArray &file,
              SiteReadOptions::WireText wireText = SiteReadOptions::WireText::Refuse)
{
    SiteReadOptions options;
    options.fileName = QStringLiteral("site.csv");
    options.wireCodePage = QStringLiteral("CP1252");
    options.localeEncoding = QStringLiteral("CP1252");
    options.wireText = wireText;
    return readSiteFile(file, options);
}

// A literal's bytes, NULs and all.
template<qsizetype N> QByteArray bytes(const char (&text)[N])
{
    // N counts the NUL that ends the literal, so one is taken off. With the length given, a NUL
    // inside the text is kept; QByteArray built from a plain pointer would stop there.
    return QByteArray(text, N - 1);
}

// Has no port column and ends its line, so the text a test appends starts on row 2.
const QString Header = QStringLiteral("door,host,controller,reader,message\n");

} // namespace

// Most cases build a file in memory, read it and compare the exact messages; the last pair of
// slots tests firstUnprintable() and codePointText() on their own. Invalid characters, texts the
// code page lacks and texts that are too long are separate kinds of fault, and the tests fix which
// of them the wireText setting affects.
class TestSiteText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each column that reaches the wire or a message; a message shows the character as U+, so
    // that a NUL does not cut it short.
    void unprintableCellsAreErrors_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("errors");
        const QByteArray header = "door,host,port,controller,reader,mode,title,install,message\n";
        QTest::newRow("title: NUL")
            << header + bytes("A,h1,,1,1,1,T\0itle,,\n")
            << QStringList{"site.csv:2:title: a control character (U+0000)"};
        QTest::newRow("install: DEL, the fill byte")
            << header + "A,h1,,1,1,,,Gate\x7F,\n"
            << QStringList{"site.csv:2:install: a control character (U+007F)"};
        QTest::newRow("message: tab") << header + "A,h1,,1,1,,,,a\tb\n"
                                      << QStringList{"site.csv:2:message: a control character "
                                                     "(U+0009)"};
        // C2 85 is U+0085 in UTF-8. The literal is split before the b, which is a hex digit and
        // would otherwise become part of the escape.
        QTest::newRow("message: C1 next line")
            << header + "A,h1,,1,1,,,,a\xC2\x85"
                        "b\n"
            << QStringList{"site.csv:2:message: a control character (U+0085)"};
        // E9 97 A8 is 门, which windows-1252 lacks. Only the control character is reported, so the
        // cell gets one error and no hint about code pages.
        QTest::newRow("title: escape, beside a character the code page lacks")
            << header + "A,h1,,1,1,1,\x1B\xE9\x97\xA8,,\n"
            << QStringList{"site.csv:2:title: a control character (U+001B)"};
        QTest::newRow("door: U+0001") << header + "A\x01,h1,,1,1,,,,\n"
                                      << QStringList{"site.csv:2:door: a control character "
                                                     "(U+0001)"};
        // An octal escape takes at most three digits, so the cell is h, NUL, 1. The NUL shows as
        // U+0000 and the 1 follows it, hence hU+00001.
        QTest::newRow("host: NUL, the message whole")
            << header + bytes("A,h\0001,,1,1,,,,\n")
            << QStringList{"site.csv:2:host: 'hU+00001' is not a host name or address"};
        // Both cells end in a NUL and would be read as 5 and 0 if it cut them short. Each gets its
        // own error.
        QTest::newRow("port and controller: NUL, the messages whole")
            << header + bytes("A,h1,5\0,0\0,1,,,,\n")
            << QStringList{"site.csv:2:port: '5U+0000' is not a port from 1 to 65535",
                           "site.csv:2:controller: '0U+0000' is not a number from 0 to 99"};
        // UTF-16: half of a pair, or a last byte without its partner, is not sent as "?".
        QTest::newRow("UTF-16LE: an odd number of bytes")
            << utf16(units(Header + "A,h1,1,1,Hi\n"), true) + 'x'
            << QStringList{"site.csv: an odd number of bytes, which UTF-16LE cannot be; the last "
                           "character is cut short"};
        // 0xD83D needs a low surrogate after it, but an i follows.
        QTest::newRow("UTF-16BE: a lone high surrogate")
            << utf16(units(Header + "A,h1,1,1,H") + QList<char16_t>{0xD83D, u'i', u'\n'}, false)
            << QStringList{"site.csv:2:message: bytes that are not valid UTF-16BE (see "
                           "--site-encoding)"};
        // A low surrogate with no high one before it, in a last row that also lacks its line
        // break.
        QTest::newRow("UTF-16LE: a lone low surrogate at the end")
            << utf16(units(Header + "A,h1,1,1,Hi") + QList<char16_t>{0xDE00}, true)
            << QStringList{"site.csv:2:message: bytes that are not valid UTF-16LE (see "
                           "--site-encoding)"};
    }

    void unprintableCellsAreErrors()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, errors);
        const SiteFile site = read(file);
        QCOMPARE(site.errors, errors);
        // A file with an error counts no doors, whatever the column.
        QCOMPARE(site.doorCount, 0);
    }

    // A pair that is whole is one character, read as such.
    void utf16PairsAreRead()
    {
        // 0xD83D 0xDE00 is U+1F600: 0x10000 + 0x3D * 0x400 + 0x200. Windows-1252 lacks it, so Skip
        // is needed to get the door back without an error.
        const SiteFile site = read(
            utf16(units(Header + "A,h1,1,1,Hi ") + QList<char16_t>{0xD83D, 0xDE00, u'\n'}, true),
            SiteReadOptions::WireText::Skip);
        QCOMPARE(site.errors, QStringList());
        QCOMPARE(site.doors.size(), 1);
        QCOMPARE(site.doors[0].message.text, QString::fromUtf8("Hi \xF0\x9F\x98\x80"));
    }

    // The whole cell is quoted, and the hint names a code page that carries it.
    void theHintNamesACodePageThatCarriesTheText_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("error");
        // Only the missing part is named after "lacks", while the whole cell is quoted before it.
        QTest::newRow("Simplified") << QString::fromUtf8("Gate 门")
                                    << QString::fromUtf8("\"Gate 门\" cannot be sent in "
                                                         "windows-1252, which lacks \"门\"; "
                                                         "--codepage CP936 carries it");
        // When no code page can be suggested, the hint turns to --replace.
        QTest::newRow("none of them") << QString::fromUtf8("Hi \xF0\x9F\x98\x80")
                                      << QString::fromUtf8("\"Hi \xF0\x9F\x98\x80\" cannot be "
                                                           "sent in windows-1252, which lacks "
                                                           "\"\xF0\x9F\x98\x80\"; --replace "
                                                           "sends it as ?");
    }

    void theHintNamesACodePageThatCarriesTheText()
    {
        QFETCH(QString, cell);
        QFETCH(QString, error);
        // Sent as UTF-8, so the cell is read correctly and the error can only come from what the
        // wire can carry.
        const SiteFile site = read((Header + "A,h1,1,1," + cell + "\n").toUtf8());
        QCOMPARE(site.errors, QStringList{"site.csv:2:message: " + error});
    }

    // Commands that send no text read a site whose texts the wire cannot carry; a plan leaves
    // out the doors with such a text and names them apart.
    void wireTextCanBeSkippedOrSetApart()
    {
        // A is fine, B holds characters that windows-1252 lacks, and C holds 140 digits, which the
        // code page has but the field has no room for.
        const QByteArray file = (Header + QString::fromUtf8("A,h1,1,1,Hi\n"
                                                            "B,h1,1,2,门厅\n"
                                                            "C,h1,1,3,12345678901234567890123456789"
                                                            "0123456789012345678901234567890123"
                                                            "45678901234567890123456789012345678"
                                                            "9012345678901234567890123456789012"
                                                            "34567890\n"))
                                    .toUtf8();
        // Refuse reports both B and C as errors, and the good door A is lost with them.
        const SiteFile refused = read(file);
        QCOMPARE(refused.errors.size(), 2);
        QCOMPARE(refused.doorCount, 0);

        // Skip leaves out the check of length too, so all three doors are read.
        const SiteFile skipped = read(file, SiteReadOptions::WireText::Skip);
        QCOMPARE(skipped.errors, QStringList());
        QCOMPARE(skipped.doors.size(), 3);

        // Apart divides the two faults: B goes to wireErrors, since another code page would carry
        // it, and C stays in errors.
        const SiteFile apart = read(file, SiteReadOptions::WireText::Apart);
        QCOMPARE(apart.wireErrors,
                 QStringList{QString::fromUtf8("site.csv:3:message: \"门厅\" cannot be sent in "
                                               "windows-1252, which lacks \"门厅\"; --codepage "
                                               "CP936 carries it")});
        // Too long in any code page: an error still.
        QCOMPARE(apart.errors.size(), 1);
        // The start and the wording are checked, but not the limit itself.
        QVERIFY(apart.errors[0].startsWith("site.csv:4:message: "));
        QVERIFY(apart.errors[0].contains("longer than the field's"));
    }

    void firstUnprintableNamesTheCharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named"); // empty: none
        QTest::newRow("printable, space to tilde") << QStringLiteral(" Hi~") << QString();
        // U+00A0 is the first character after the control range that ends at U+009F, tested below
        // as the last C1.
        QTest::newRow("no-break space, after C1") << QString::fromUtf8("\xC2\xA0") << QString();
        QTest::newRow("a whole pair") << QString::fromUtf8("\xF0\x9F\x98\x80") << QString();
        QTest::newRow("NUL") << QString(QChar(0)) << "U+0000";
        QTest::newRow("unit separator") << QStringLiteral("a\x1F") << "U+001F";
        QTest::newRow("DEL") << QStringLiteral("\x7F") << "U+007F";
        QTest::newRow("last C1") << QString(QChar(0x9F)) << "U+009F";
        // The a after the surrogate cannot complete the pair, so the surrogate is named by its own
        // value.
        QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) + "a"
                                             << "U+D800";
        // Both halves are present but in the wrong order, so the first one is already at fault.
        QTest::newRow("low before high") << QString(QChar(0xDE00)) + QChar(0xD83D) << "U+DE00";
    }

    void firstUnprintableNamesTheCharacter()
    {
        QFETCH(QString, text);
        QFETCH(QString, named);
        const auto c = firstUnprintable(text);
        // The test is for a result, not for a value other than zero: a NUL that was found must
        // give U+0000, and only a text without a fault gives the empty string.
        QCOMPARE(c ? codePointText(*c) : QString(), named);
    }
};

QTEST_GUILESS_MAIN(TestSiteText)
#include "tst_sitetext.moc"
