/*
 * Checks the byte counter shown for a text field: how many bytes the text takes in a code page,
 * how many will be cut, and what the counter says about it. The main test then encodes the same
 * text and passes it through fillText, so that the counter's numbers are held against the bytes
 * the line builders would send. Smaller tests cover the naming of characters a code page lacks,
 * the field widths shared with the command layouts, and the names shown for code pages. QTest
 * feeds each test from the function of the same name ending in _data.
 */
#include "protocol/bytecounter.h"
#include "protocol/codepage.h"
#include "protocol/commandline.h"

#include <QTest>

using namespace lanvor;

namespace {

QString ascii(int n)
{
    return QString(n, QLatin1Char('x'));
}

// n Chinese characters, two bytes each in GBK and in Big5.
QString chinese(int n)
{
    // The character exists in both GBK and Big5, which lets the same rows serve both code pages.
    // In windows-1252 it is missing and becomes "?".
    return QString::fromUtf8("門").repeated(n);
}

} // namespace

class TestByteCounter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void counter_data()
    {
        // The columns bytes and cut are kept apart from the counter's text, so a wrong number and
        // a wrong wording fail separately. cut is what exceeds the field's width: 17 bytes in a
        // 16-byte title give 1.
        QTest::addColumn<TextField>("field");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("cut");
        QTest::addColumn<bool>("cutsCharacter");
        QTest::addColumn<QString>("counter");

        // ASCII at and around each width
        QTest::newRow("title empty") << TextField::Title << "CP1252" << QString() << 0 << 0 << false
                                     << "Title: 0 / 16 bytes (windows-1252)";
        QTest::newRow("title 15") << TextField::Title << "CP1252" << ascii(15) << 15 << 0 << false
                                  << "Title: 15 / 16 bytes (windows-1252)";
        QTest::newRow("title 16") << TextField::Title << "CP1252" << ascii(16) << 16 << 0 << false
                                  << "Title: 16 / 16 bytes (windows-1252)";
        // One byte over is where the text gains its second part, in the singular; the install row
        // with 20 bytes has the plural.
        QTest::newRow("title 17") << TextField::Title << "CP1252" << ascii(17) << 17 << 1 << false
                                  << "Title: 17 / 16 bytes (windows-1252), 1 byte will be cut";
        QTest::newRow("install 16") << TextField::Install << "CP1252" << ascii(16) << 16 << 0
                                    << false << "Install: 16 / 16 bytes (windows-1252)";
        QTest::newRow("install 20")
            << TextField::Install << "CP1252" << ascii(20) << 20 << 4 << false
            << "Install: 20 / 16 bytes (windows-1252), 4 bytes "
               "will be cut";
        QTest::newRow("message 127") << TextField::Message << "CP1252" << ascii(127) << 127 << 0
                                     << false << "Message: 127 / 128 bytes (windows-1252)";
        QTest::newRow("message 128") << TextField::Message << "CP1252" << ascii(128) << 128 << 0
                                     << false << "Message: 128 / 128 bytes (windows-1252)";
        QTest::newRow("message 129")
            << TextField::Message << "CP1252" << ascii(129) << 129 << 1 << false
            << "Message: 129 / 128 bytes (windows-1252), 1 byte will be "
               "cut";
        QTest::newRow("show 63") << TextField::Show << "CP1252" << ascii(63) << 63 << 0 << false
                                 << "Show: 63 / 64 bytes (windows-1252)";
        QTest::newRow("show 64") << TextField::Show << "CP1252" << ascii(64) << 64 << 0 << false
                                 << "Show: 64 / 64 bytes (windows-1252)";
        QTest::newRow("show 65") << TextField::Show << "CP1252" << ascii(65) << 65 << 1 << false
                                 << "Show: 65 / 64 bytes (windows-1252), 1 byte will be cut";

        // windows-1252: accented letters and the euro sign are one byte each
        QTest::newRow("1252 sixteen accents")
            << TextField::Title << "windows-1252" << QString::fromUtf8("é").repeated(16) << 16 << 0
            << false << "Title: 16 / 16 bytes (windows-1252)";
        QTest::newRow("1252 seventeen euros")
            << TextField::Title << "CP1252" << QString::fromUtf8("€").repeated(17) << 17 << 1
            << false << "Title: 17 / 16 bytes (windows-1252), 1 byte will be cut";
        // 17 characters become 17 "?" bytes, so one byte is cut here as well, but the text names
        // the missing character instead of the size. The character is repeated 17 times and still
        // counts as 1.
        QTest::newRow("1252 lacks Chinese: one '?' each, named before the size")
            << TextField::Title << "CP1252" << chinese(17) << 17 << 1 << false
            << QString::fromUtf8("Title: 1 character not in windows-1252: 門");

        // GBK: two bytes a character
        QTest::newRow("gbk 15") << TextField::Title << "GBK" << chinese(7) + "A" << 15 << 0 << false
                                << "Title: 15 / 16 bytes (GBK)";
        QTest::newRow("gbk 16") << TextField::Title << "CP936" << chinese(8) << 16 << 0 << false
                                << "Title: 16 / 16 bytes (GBK)";
        // 1 + 8 × 2 = 17 bytes. The first 16 hold "A", seven whole characters (15 bytes) and the
        // lead byte of the eighth, so the cut falls inside a character.
        QTest::newRow("gbk A + 8: half") << TextField::Title << "GBK"
                                         << "A" + chinese(8) << 17 << 1 << true
                                         << "Title: 17 / 16 bytes (GBK), 1 byte will be cut: the "
                                            "last character will be cut in half";
        // With two ASCII letters in front the cut falls on a boundary: 2 + 7 × 2 = 16, and the
        // eighth character goes as a whole. Being over the width does not by itself mean a half
        // character.
        QTest::newRow("gbk AA + 8: whole") << TextField::Title << "GBK"
                                           << "AA" + chinese(8) << 18 << 2 << false
                                           << "Title: 18 / 16 bytes (GBK), 2 bytes will be cut";
        // The 3 bytes cut are the second half of the eighth character and the whole ninth. The
        // warning concerns the last character that is still partly sent.
        QTest::newRow("gbk A + 9: half") << TextField::Install << "GBK"
                                         << "A" + chinese(9) << 19 << 3 << true
                                         << "Install: 19 / 16 bytes (GBK), 3 bytes will be cut: "
                                            "the last character will be cut in half";
        QTest::newRow("gbk 9: whole")
            << TextField::Install << "GBK" << chinese(9) << 18 << 2 << false
            << "Install: 18 / 16 bytes (GBK), 2 bytes will be cut";
        QTest::newRow("gbk message 64") << TextField::Message << "GBK" << chinese(64) << 128 << 0
                                        << false << "Message: 128 / 128 bytes (GBK)";
        QTest::newRow("gbk message A + 64")
            << TextField::Message << "GBK"
            << "A" + chinese(64) << 129 << 1 << true
            << "Message: 129 / 128 bytes (GBK), 1 byte will be cut: the last character will be "
               "cut in half";
        // The same case at the 64-byte width: "A" and 31 characters take 63 bytes, and byte 64 is
        // the lead byte of the last one.
        QTest::newRow("gbk show A + 32") << TextField::Show << "GBK"
                                         << "A" + chinese(32) << 65 << 1 << true
                                         << "Show: 65 / 64 bytes (GBK), 1 byte will be cut: the "
                                            "last character will be cut in half";
        QTest::newRow("gbk show 33") << TextField::Show << "GBK" << chinese(33) << 66 << 2 << false
                                     << "Show: 66 / 64 bytes (GBK), 2 bytes will be cut";

        // Big5
        QTest::newRow("big5 16") << TextField::Title << "BIG5" << chinese(8) << 16 << 0 << false
                                 << "Title: 16 / 16 bytes (Big5)";
        QTest::newRow("big5 A + 8: half") << TextField::Title << "CP950"
                                          << "A" + chinese(8) << 17 << 1 << true
                                          << "Title: 17 / 16 bytes (Big5), 1 byte will be cut: "
                                             "the last character will be cut in half";
        // The cut is far from the end of the text here: "A" and 63 characters take 127 bytes, byte
        // 128 is the lead byte of the 64th, and the 13 bytes cut are its other half and six more
        // characters.
        QTest::newRow("big5 message A + 70")
            << TextField::Message << "BIG5"
            << "A" + chinese(70) << 141 << 13 << true
            << "Message: 141 / 128 bytes (Big5), 13 bytes will be cut: the last character will "
               "be cut in half";
    }

    void counter()
    {
        QFETCH(TextField, field);
        QFETCH(QString, codePage);
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QFETCH(int, cut);
        QFETCH(bool, cutsCharacter);
        QFETCH(QString, counter);
        const CodePage page(codePage);
        // A code page that cannot be opened would make the comparisons below meaningless, so the
        // row stops here.
        QVERIFY(page.isValid());
        const FieldBytes count = countFieldBytes(field, text, page);
        QCOMPARE(count.text, counter);
        QCOMPARE(count.bytes, bytes);
        // The width comes from the same function the counter is expected to use; its link to the
        // real command layouts is tested in widthsAreTheLineBuilders().
        QCOMPARE(count.width, fieldWidth(field));
        QCOMPARE(count.isOver(), cut > 0);
        QCOMPARE(count.bytesCut(), cut);
        QCOMPARE(count.cutsCharacter, cutsCharacter);
        // What the counter says is what the line builders do.
        const QByteArray wire = page.encode(text);
        QCOMPARE(wire.size(), bytes);
        // PadLong has 128 bytes, as many as the widest field, so it can fill up any of the four
        // fields, even for an empty text.
        const QByteArray payload = fillText(wire, count.width, PadLong);
        // The payload has the field's exact width either way: a short text is filled up, a long
        // one is cut.
        QCOMPARE(payload.size(), count.width);
        // With nothing cut, the whole encoded text stands at the front of the payload. When
        // something is cut, the encoded text is longer than the payload and this cannot hold.
        QCOMPARE(payload.startsWith(wire), cut == 0);
        // A lead byte left alone at the end has no trail byte, and decoding turns it into the
        // replacement character. This shows that the half character is real and not just
        // announced.
        if (cutsCharacter)
            QVERIFY(page.decode(payload).endsWith(QChar::ReplacementCharacter));
    }

    // The characters that would go out as "?" are named as they are typed, each once.
    void unencodableCharactersAreNamed_data()
    {
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("warning");
        // The character typed twice is named once, in the order of first appearance, which makes 2
        // characters and not 3.
        QTest::newRow("two Traditional in windows-1252")
            << "CP1252" << QString::fromUtf8("Hall 門廳 門")
            << QString::fromUtf8("Title: 2 characters not in windows-1252: 門 廳") << true;
        QTest::newRow("Hangul in GBK")
            << "GBK" << QString::fromUtf8("门厅 한")
            << QString::fromUtf8("Title: 1 character not in GBK: 한") << true;
        // The emoji takes two UTF-16 units, a surrogate pair. Counting units would report 2
        // characters and name two broken halves.
        QTest::newRow("an emoji is one character")
            << "CP936" << QString::fromUtf8("A😀")
            << QString::fromUtf8("Title: 1 character not in GBK: 😀") << true;
        // A typed "?" encodes to the same byte that stands in for a missing character, so the
        // encoded bytes alone cannot tell whether to warn.
        QTest::newRow("a typed question mark is no warning")
            << "CP1252"
            << "Why?"
            << "Title: 4 / 16 bytes (windows-1252)" << false;
        // The same two characters that windows-1252 lacks are both in Big5, so the size is shown:
        // 2 × 2 = 4 bytes.
        QTest::newRow("all in Big5")
            << "BIG5" << QString::fromUtf8("門廳") << "Title: 4 / 16 bytes (Big5)" << false;
    }

    void unencodableCharactersAreNamed()
    {
        QFETCH(QString, codePage);
        QFETCH(QString, text);
        QFETCH(QString, counter);
        QFETCH(bool, warning);
        const CodePage page(codePage);
        QVERIFY(page.isValid());
        const FieldBytes count = countFieldBytes(TextField::Title, text, page);
        QCOMPARE(count.text, counter);
        QCOMPARE(count.isWarning(), warning);
    }

    void codePageChoices_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("choice");
        QTest::newRow("CP936") << "CP936" << QString::fromUtf8("GBK — Simplified Chinese");
        QTest::newRow("big5") << "big5" << QString::fromUtf8("Big5 — Traditional Chinese");
        QTest::newRow("CP1252") << "CP1252" << QString::fromUtf8("windows-1252 — Western European");
        QTest::newRow("CP1251") << "CP1251" << QString::fromUtf8("windows-1251 — Cyrillic");
        QTest::newRow("CP874") << "CP874" << QString::fromUtf8("CP874 — Thai");
        // A page without a known script gets no dash and no description after its name.
        QTest::newRow("unknown: the name alone") << "GB18030"
                                                 << "GB18030";
    }

    void codePageChoices()
    {
        QFETCH(QString, name);
        QFETCH(QString, choice);
        QCOMPARE(codePageChoiceText(name), choice);
        // Every offered page has its script.
        for (const QString &offered : CodePage::ansiCodePageNames())
            QVERIFY2(!codePageScript(offered).isEmpty(), qPrintable(offered));
    }

    void widthsAreTheLineBuilders()
    {
        // If a width differed from the layout's payload width, the counter would announce a cut at
        // another byte than the one where the line is cut.
        QCOMPARE(fieldWidth(TextField::Title), layoutOf(Command::SetTitle).payloadWidth);
        QCOMPARE(fieldWidth(TextField::Install), layoutOf(Command::SetInstall).payloadWidth);
        QCOMPARE(fieldWidth(TextField::Message), layoutOf(Command::SetMessage).payloadWidth);
        QCOMPARE(fieldWidth(TextField::Show), layoutOf(Command::ShowMessage).payloadWidth);
    }

    void codePageNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("CP936") << "CP936"
                               << "GBK";
        // Names are matched without regard to case, and aliases of a page lead to one shown name.
        QTest::newRow("gbk") << "gbk"
                             << "GBK";
        QTest::newRow("CP950") << "CP950"
                               << "Big5";
        QTest::newRow("BIG5") << "BIG5"
                              << "Big5";
        QTest::newRow("CP1252") << "CP1252"
                                << "windows-1252";
        QTest::newRow("windows-1250") << "windows-1250"
                                      << "windows-1250";
        // A name with no shown form of its own comes back as it was given.
        QTest::newRow("other as named") << "GB18030"
                                        << "GB18030";
        // Only CP125x and WINDOWS-125x are windows-125x
        QTest::newRow("cp1257, blanks around") << " cp1257 "
                                               << "windows-1257";
        // Exactly one digit has to follow "125": this name has none, and the next row has two.
        QTest::newRow("three digits") << "CP125"
                                      << "CP125";
        QTest::newRow("five digits") << "CP12501"
                                     << "CP12501";
        // CP alone is not enough for the windows- prefix; the number has to be one of the 125x
        // pages.
        QTest::newRow("not 125x") << "CP874"
                                  << "CP874";
        // The right length and prefix, but the last place has to be a digit, so the name comes
        // back unchanged.
        QTest::newRow("letter for the last digit") << "WINDOWS-125X"
                                                   << "WINDOWS-125X";
    }

    void codePageNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(codePageDisplayName(name), shown);
    }
};

QTEST_GUILESS_MAIN(TestByteCounter)
#include "tst_bytecounter.moc"
