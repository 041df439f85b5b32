// The decoder against the builders: every line the sender can make must come back as what it
// was, alone or run together with others in one burst, and anything else as unknown bytes.

#include "protocol/codepage.h"
#include "protocol/commandline.h"
#include "protocol/linedecoder.h"

#include <QTest>

using namespace lanvor;

namespace {

// The address behind the "01/1" at the start of most expected lines: describe() joins controller
// and reader with a slash.
const Address Reader01{"01", "1"};
// An empty reader still prints its slash, so lines to this address are expected as "01/ mode 1"
// and the like.
const Address NoReader{"01", ""};

// Test texts are encoded with the same code page that decodesBursts() hands to the decoder. The
// two must stay the same, or the double-byte rows would compare text read through different
// tables.
QByteArray gbk(const QString &text)
{
    return CodePage(QStringLiteral("CP936")).encode(text);
}

// Builds one segment from its leading bytes and leaves the rest zero. The list holds ints because
// values such as 0xA0 do not fit a signed char and would be refused as narrowing in a list of
// char. The list must not be longer than SegmentBytes, since the loop does not check the index.
QByteArray segmentBytes(std::initializer_list<int> head)
{
    QByteArray bytes(SegmentBytes, '\0');
    int i = 0;
    for (int b : head)
        bytes[i++] = char(b);
    return bytes;
}

// One line as "controller/reader command value", or "unknown <hex>".
QString describe(const DecodedLine &line)
{
    // Unknown lines have to return here, because the switch below dereferences line.command.
    if (!line.isKnown())
        return QStringLiteral("unknown ") + QString::fromLatin1(line.raw.toHex());
    const QString who = QString::fromLatin1(line.controller + '/' + line.reader);
    // Texts are put in square brackets so that blanks at either end, or an empty text, show up in
    // a failed comparison.
    switch (*line.command) {
    case Command::SetMode:
        return who + QStringLiteral(" mode %1").arg(line.mode);
    case Command::SetTitle:
        return who + QStringLiteral(" title [%1]").arg(line.text);
    case Command::SetInstall:
        return who + QStringLiteral(" install [%1]").arg(line.text);
    case Command::SetMessage:
        return who + QStringLiteral(" message [%1]").arg(line.text);
    case Command::ShowMessage:
        return who + QStringLiteral(" show [%1]").arg(line.text);
    case Command::TitleIconSegment:
        // The data is turned to upper case to match the digits as they travel on the wire, while
        // unknown bytes above stay in lower case.
        return who + QStringLiteral(" segment %1 %2")
                         .arg(line.segment)
                         .arg(QString::fromLatin1(line.segmentBytes.toHex().toUpper()));
    default:
        // A command without a case gives a string that matches no row, so the row fails with a
        // readable difference.
        return QStringLiteral("unexpected command");
    }
}

} // namespace

class TestLineDecoder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls the function ending in _data first and then runs its partner once for each row
    // it added. The two share column names, which QFETCH looks up by the variable's name.
    void decodesBursts_data();
    void decodesBursts();
    void keepsEveryByte_data();
    void keepsEveryByte();
};

void TestLineDecoder::decodesBursts_data()
{
    QTest::addColumn<QByteArray>("burst");
    QTest::addColumn<QStringList>("expected");

    // What follows the first byte of a segment whose other 31 bytes are zero: two digits for that
    // byte and these 62 make the 64 digits of 32 bytes.
    const QString zeros62(62, QLatin1Char('0'));

    // Every command, one line per burst, as the builders make them.
    QTest::newRow("mode 0") << setModeLine(Reader01, 0) << QStringList{"01/1 mode 0"};
    QTest::newRow("mode 2") << setModeLine(Reader01, 2) << QStringList{"01/1 mode 2"};
    // -1 stands for no mode selected and is a known value with a sign in it; it must not end up
    // among the unknown bytes as mode 3 does further down.
    QTest::newRow("mode none selected") << setModeLine(Reader01, -1) << QStringList{"01/1 mode -1"};
    QTest::newRow("title") << setTitleLine(Reader01, "ORVEN") << QStringList{"01/1 title [ORVEN]"};
    QTest::newRow("clear title") << clearTitleLine(Reader01) << QStringList{"01/1 title []"};
    QTest::newRow("install") << setInstallLine({"42", "8"}, "Office")
                             << QStringList{"42/8 install [Office]"};
    QTest::newRow("clear install") << clearInstallLine(Reader01) << QStringList{"01/1 install []"};
    QTest::newRow("message") << setMessageLine(Reader01, "Welcome")
                             << QStringList{"01/1 message [Welcome]"};
    QTest::newRow("clear message") << clearMessageLine(Reader01) << QStringList{"01/1 message []"};
    QTest::newRow("show") << showMessageLine(Reader01, "Hello") << QStringList{"01/1 show [Hello]"};
    // 0x0F and 0xA0 each have one zero digit, on opposite sides, so a lost leading zero or swapped
    // digits would show. The other 30 bytes give the 60 zeros.
    QTest::newRow("segment 3") << titleIconSegmentLine(Reader01, 3, segmentBytes({0x0F, 0xA0}))
                               << QStringList{"01/1 segment 3 0FA0" +
                                              QString(60, QLatin1Char('0'))};
    QTest::newRow("segment 7 all set")
        << titleIconSegmentLine(Reader01, 7, QByteArray(SegmentBytes, '\xff'))
        << QStringList{"01/1 segment 7 " + QString(64, QLatin1Char('F'))};

    // No reader selected at the sender: the reader field is empty.
    QTest::newRow("no reader, mode 1") << setModeLine(NoReader, 1) << QStringList{"01/ mode 1"};
    QTest::newRow("no reader, title")
        << setTitleLine(NoReader, "ORVEN") << QStringList{"01/ title [ORVEN]"};
    QTest::newRow("no reader, message")
        << setMessageLine(NoReader, "Hi") << QStringList{"01/ message [Hi]"};

    // Texts: only the trailing fill goes; blanks, inner DEL and full-width texts stay.
    QTest::newRow("title of exactly 16 bytes") << setTitleLine(Reader01, "0123456789ABCDEF")
                                               << QStringList{"01/1 title [0123456789ABCDEF]"};
    // The builder drops "GH", so the line keeps its 26 bytes: ten up to and including "L1", then
    // sixteen of text. A longer line would shift whatever follows it in a burst.
    QTest::newRow("title cut to 16 bytes") << setTitleLine(Reader01, "0123456789ABCDEFGH")
                                           << QStringList{"01/1 title [0123456789ABCDEF]"};
    QTest::newRow("blanks kept") << setInstallLine(Reader01, "  Gate 2  ")
                                 << QStringList{"01/1 install [  Gate 2  ]"};
    // The literal is split after \x7f because a hex escape takes in as many hex digits as follow,
    // and B is one. The DEL has text after it, so it is not part of the trailing fill.
    QTest::newRow("inner DEL kept") << setInstallLine(Reader01, "A\x7f"
                                                                "B")
                                    << QStringList{"01/1 install [A\x7f"
                                                   "B]"};
    QTest::newRow("double-byte message")
        << setMessageLine(Reader01, gbk(QStringLiteral("欢迎光临")))
        << QStringList{QStringLiteral("01/1 message [欢迎光临]")};
    // "A" and eight double-byte characters are 17 bytes. The cut at 16 keeps "A", seven whole
    // characters and the first byte of the eighth, which alone cannot be decoded and becomes
    // U+FFFD.
    QTest::newRow("double-byte character cut in half")
        << setTitleLine(Reader01, gbk(QStringLiteral("A一二三四五六七八")))
        << QStringList{QStringLiteral("01/1 title [A一二三四五六七\uFFFD]")};

    // A Set Mode 1 line is the first ten bytes of a title line: the length decides.
    QTest::newRow("10-byte L1 is mode 1") << QByteArray("RE1-01J1L1") << QStringList{"01/1 mode 1"};
    QTest::newRow("26-byte L1 is a title")
        << QByteArray("RE1-01J1L1") + PadShort << QStringList{"01/1 title []"};
    // Taking the shortest layout first would fail here: the opening ten bytes would pass as mode 1
    // and the 16 bytes of title text would be left over as unknown.
    QTest::newRow("title then mode 1") << setTitleLine(Reader01, "ORVEN") + setModeLine(Reader01, 1)
                                       << QStringList{"01/1 title [ORVEN]", "01/1 mode 1"};
    // Taking the longest layout first would fail here: the first 26 bytes would pass as a title
    // reading "RE1-01J1L1ORVEN", with ten fill bytes left over. Only the split into 10 and 26
    // bytes accounts for all 36.
    QTest::newRow("mode 1 then title") << setModeLine(Reader01, 1) + setTitleLine(Reader01, "ORVEN")
                                       << QStringList{"01/1 mode 1", "01/1 title [ORVEN]"};
    QTest::newRow("mode 1 then clear title") << setModeLine(Reader01, 1) + clearTitleLine(Reader01)
                                             << QStringList{"01/1 mode 1", "01/1 title []"};
    // A title starting at the first byte would swallow the second line and "RE1-01" of the third,
    // leaving "J1L1" unread. Three lines of ten bytes use up all 30.
    QTest::newRow("three mode 1 lines")
        << setModeLine(Reader01, 1) + setModeLine(Reader01, 1) + setModeLine(Reader01, 1)
        << QStringList{"01/1 mode 1", "01/1 mode 1", "01/1 mode 1"};

    // Two splits that both read every byte as two lines, a full tie: the longer line first, as
    // a Set Title action sends them (the title, then the mode).
    QTest::newRow("tie: title then mode, or mode then title")
        << QByteArray("RE1-01J1L1") + "RE1-01J1L1" + "zzzzzz" + "RE1-01J1L1"
        << QStringList{"01/1 title [RE1-01J1L1zzzzzz]", "01/1 mode 1"};

    // Lines run together in one burst.
    QTest::newRow("message then show")
        << setMessageLine(Reader01, "Welcome") + showMessageLine({"02", "3"}, "Hello")
        << QStringList{"01/1 message [Welcome]", "02/3 show [Hello]"};
    QTest::newRow("install then mode 2 without reader")
        << setInstallLine(Reader01, "Office") + setModeLine(NoReader, 2)
        << QStringList{"01/1 install [Office]", "01/ mode 2"};
    {
        // Built like a whole icon upload: the mode and then the segments in order, all in one
        // burst. Each segment carries its own number as its first byte, so data attached to the
        // wrong segment would show.
        QByteArray upload = setModeLine(Reader01, 2);
        QStringList expected{"01/1 mode 2"};
        for (int s = 0; s < SegmentCount; ++s) {
            upload += titleIconSegmentLine(Reader01, s, segmentBytes({s}));
            // One arg() call replaces both %1, so segment 3 is expected as "segment 3 03" and 62
            // zeros. The fixed 0 before the second %1 works while the numbers have one digit.
            expected << QStringLiteral("01/1 segment %1 0%1").arg(s) + zeros62;
        }
        QTest::newRow("mode and eight segments") << upload << expected;
    }
    // A text that looks like a line is still the text of the line around it.
    QTest::newRow("message quoting a line") << setMessageLine(Reader01, setModeLine(Reader01, 0))
                                            << QStringList{"01/1 message [RE1-01J1L0]"};

    // What fits no layout.
    QTest::newRow("empty burst") << QByteArray() << QStringList{};
    QTest::newRow("plain garbage") << QByteArray("hello") << QStringList{"unknown 68656c6c6f"};
    // The length is given because the first byte is NUL, where a plain C string would end. Both
    // stray bytes come back as one unknown line ahead of the good one.
    QTest::newRow("garbage before a line") << QByteArray("\x00\xff", 2) + setModeLine(Reader01, 0)
                                           << QStringList{"unknown 00ff", "01/1 mode 0"};
    // The decoder has to pick up again after bytes it cannot read, and report them in their place
    // between the two lines.
    QTest::newRow("garbage between lines")
        << setModeLine(Reader01, 0) + "xy" + setModeLine(Reader01, 2)
        << QStringList{"01/1 mode 0", "unknown 7879", "01/1 mode 2"};
    QTest::newRow("line then stray bytes") << setTitleLine(Reader01, "ORVEN") + "zz"
                                           << QStringList{"01/1 title [ORVEN]", "unknown 7a7a"};
    // The start of the line is valid but its text field is not complete. All 100 bytes are
    // expected as one unknown line, not as a shorter message.
    QTest::newRow("message cut short")
        << setMessageLine(Reader01, "Welcome").left(100)
        << QStringList{"unknown " +
                       QString::fromLatin1(setMessageLine(Reader01, "Welcome").left(100).toHex())};
    // The length is right, ten bytes and 64 digits, and only the case of the digits is wrong. All
    // 74 bytes then count as unknown.
    QTest::newRow("lower-case segment digits")
        << QByteArray("RE1-01J1M3") + QByteArray(64, 'a')
        << QStringList{"unknown " + QString::fromLatin1(
                                        (QByteArray("RE1-01J1M3") + QByteArray(64, 'a')).toHex())};
    // The segments are numbered 0 to 7, so 8 is refused even though the rest of the line is well
    // formed.
    QTest::newRow("segment 8")
        << QByteArray("RE1-01J1M8") + QByteArray(64, '0')
        << QStringList{"unknown " + QString::fromLatin1(
                                        (QByteArray("RE1-01J1M8") + QByteArray(64, '0')).toHex())};
    QTest::newRow("mode 3") << QByteArray("RE1-01J1L3")
                            << QStringList{"unknown " +
                                           QString::fromLatin1(QByteArray("RE1-01J1L3").toHex())};
    // The controller takes two digits; with one, the J stands where the second digit belongs.
    QTest::newRow("one-digit controller")
        << QByteArray("RE1-1J1L0")
        << QStringList{"unknown " + QString::fromLatin1(QByteArray("RE1-1J1L0").toHex())};
    QTest::newRow("prefix alone") << QByteArray("RE1-") << QStringList{"unknown 5245312d"};
    // An unknown run ends where a readable line starts, so the broken line does not take the good
    // one with it.
    QTest::newRow("broken line then a good one")
        << QByteArray("RE1-01J1Q") + setModeLine(Reader01, 1)
        << QStringList{"unknown " + QString::fromLatin1(QByteArray("RE1-01J1Q").toHex()),
                       "01/1 mode 1"};
}

void TestLineDecoder::decodesBursts()
{
    QFETCH(QByteArray, burst);
    QFETCH(QStringList, expected);
    const CodePage codePage(QStringLiteral("CP936"));
    QStringList got;
    // Comparing the whole list afterwards checks the number of lines and their order as well as
    // what each one says.
    for (const DecodedLine &line : decodeBurst(burst, codePage))
        got << describe(line);
    QCOMPARE(got, expected);
}

void TestLineDecoder::keepsEveryByte_data()
{
    QTest::addColumn<QByteArray>("burst");
    // Unknown bytes at the start, in the middle and at the end. The two DEL bytes follow the
    // message's own fill, so only the length of the text field tells where the message stops.
    QTest::newRow("lines and garbage") << QByteArray("x") + setMessageLine(Reader01, "Welcome") +
                                              "\x7f\x7f" + setModeLine(Reader01, 1) + "RE1-0";
    QTest::newRow("fill only") << PadLong;
    // A prefix cut off by the next one, twice, and a last one without a command: bytes that keep
    // looking like the start of a line must still all be handed back.
    QTest::newRow("prefixes only") << QByteArray("RE1-RE1-01JRE1-01J1");
}

// Each line's raw bytes are exactly its part of the burst, in order, so the log shows what came.
void TestLineDecoder::keepsEveryByte()
{
    QFETCH(QByteArray, burst);
    const CodePage codePage(QStringLiteral("CP936"));
    QByteArray joined;
    // This does not check where the burst was split, only that no byte was lost, doubled or moved,
    // which must hold for readable and unknown lines alike.
    for (const DecodedLine &line : decodeBurst(burst, codePage))
        joined += line.raw;
    QCOMPARE(joined, burst);
}

// The decoder needs no window, so the test runs on a QCoreApplication and works without a display.
QTEST_GUILESS_MAIN(TestLineDecoder)
#include "tst_linedecoder.moc"
