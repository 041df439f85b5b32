// What each simulated reader ends up showing, fed through the decoder as the server would.

#include "protocol/codepage.h"
#include "protocol/commandline.h"
#include "protocol/linedecoder.h"
#include "protocol/readermodel.h"
#include "protocol/titleicon.h"

#include <QRandomGenerator>
#include <QTest>

using namespace lanvor;

namespace {

const Address Reader01{"01", "1"};

// One decoder setting and one model for a test. The model keeps its state from one send() to the
// next, and each test makes its own Fixture so that nothing carries over.
struct Fixture
{
    CodePage codePage{QStringLiteral("CP936")};
    ReaderModel model;

    // Applies the decoded lines in burst order, so for one field the last line wins. No listening
    // address is passed on, which is why reader() looks up a key without one.
    void send(const QByteArray &burst)
    {
        for (const DecodedLine &line : decodeBurst(burst, codePage))
            model.apply(line);
    }
    const ReaderState &reader(const QByteArray &controller, const QByteArray &reader)
    {
        // The pointer is null for a reader that got no line. qFatal() ends the program there, so
        // the reference returned below is always to a real state.
        const ReaderState *state = model.state({controller, reader});
        if (!state)
            qFatal("reader %s/%s was never sent anything", controller.constData(),
                   reader.constData());
        return *state;
    }
};

// The whole icon as one burst, segments in order, so the decoder also has to find the borders
// between the lines.
QByteArray uploadOf(const TitleIcon &icon, const Address &address)
{
    QByteArray lines;
    for (int s = 0; s < SegmentCount; ++s)
        lines += titleIconSegmentLine(address, s, icon.segment(s));
    return lines;
}

} // namespace

class TestReaderModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keepsTheLatestOfEachText();
    void readersAreKeptApart();
    void busesAreKeptApart();
    void unknownLinesBelongToNoReader();
    void iconComesBackPixelForPixel();
    void oneSegmentUpdatesOnlyItsColumns();
};

// Sends one kind of line after another to a single reader and checks that each kind changes its
// own field and leaves the others as they were.
void TestReaderModel::keepsTheLatestOfEachText()
{
    Fixture f;
    f.send(setModeLine(Reader01, 2));
    f.send(setTitleLine(Reader01, "ORVEN"));
    f.send(setInstallLine(Reader01, "Office"));
    f.send(setMessageLine(Reader01, "Welcome"));
    f.send(showMessageLine(Reader01, "Hello"));
    f.send(showMessageLine(Reader01, "Bye"));
    f.send(clearInstallLine(Reader01));

    const ReaderState &r = f.reader("01", "1");
    // The mode is an optional, so a reader that was never told its mode differs from one in mode
    // 0.
    QCOMPARE(r.mode, std::optional<int>(2));
    QCOMPARE(r.title, QStringLiteral("ORVEN"));
    // A clear line empties the text. Qt compares a null and an empty QString as equal, so either
    // would pass.
    QCOMPARE(r.install, QString());
    QCOMPARE(r.message, QStringLiteral("Welcome"));
    QCOMPARE(r.show, QStringLiteral("Bye"));
    // Seven lines were sent: the overwritten "Hello" and the clear line count too.
    QCOMPARE(r.linesReceived, 7);

    f.send(setModeLine(Reader01, -1));
    // -1 is stored as a mode like the others and does not reset the field to having no value.
    QCOMPARE(f.reader("01", "1").mode, std::optional<int>(-1));
}

void TestReaderModel::readersAreKeptApart()
{
    Fixture f;
    // Four lines in one burst. The third goes to an empty reader field, which is a reader of its
    // own and not a way to address all readers of controller 01.
    f.send(setMessageLine(Reader01, "one") + setMessageLine({"01", "2"}, "two") +
           setMessageLine({"01", ""}, "none") + setMessageLine({"99", "1"}, "far"));
    QCOMPARE(f.model.readers().size(), std::size_t(4));
    QCOMPARE(f.reader("01", "1").message, QStringLiteral("one"));
    QCOMPARE(f.reader("01", "2").message, QStringLiteral("two"));
    QCOMPARE(f.reader("01", "").message, QStringLiteral("none"));
    QCOMPARE(f.reader("99", "1").message, QStringLiteral("far"));
    // A text creates the reader but does not give it a mode.
    QVERIFY(!f.reader("01", "2").mode.has_value());
}

// Two buses each have their own controller 01: the same address on two listening addresses is
// two readers.
void TestReaderModel::busesAreKeptApart()
{
    Fixture f;
    const QString first = QStringLiteral("127.0.0.1:5001");
    const QString second = QStringLiteral("127.0.0.2:5001");
    const auto send = [&](const QByteArray &line, const QString &listen) {
        // apply() returns the key of the reader it changed, listening address included. A failed
        // QCOMPARE leaves only this lambda, so the test goes on but is still marked as failed.
        for (const DecodedLine &decoded : decodeBurst(line, f.codePage))
            QCOMPARE(f.model.apply(decoded, listen), std::optional(ReaderKey{"01", "1", listen}));
    };
    send(setMessageLine(Reader01, "first bus"), first);
    send(setMessageLine(Reader01, "second bus"), second);
    send(setModeLine(Reader01, 1), second);

    QCOMPARE(f.model.readers().size(), std::size_t(2));
    const ReaderState *one = f.model.state({"01", "1", first});
    const ReaderState *two = f.model.state({"01", "1", second});
    // Both pointers are checked before they are used, as state() gives null for a key it does not
    // know.
    QVERIFY(one && two);
    QCOMPARE(one->message, QStringLiteral("first bus"));
    // The mode went to the second bus alone; if the key ignored the listening address, it would
    // show up here.
    QVERIFY(!one->mode.has_value());
    QCOMPARE(two->message, QStringLiteral("second bus"));
    QCOMPARE(two->mode, std::optional<int>(1));
    // A key without a listening address is a different key and does not match either bus.
    QCOMPARE(f.model.state({"01", "1"}), nullptr);
}

void TestReaderModel::unknownLinesBelongToNoReader()
{
    Fixture f;
    // No command is set, which makes the line unknown. The raw bytes contain what looks like an
    // address, but the model must not create a reader from them.
    DecodedLine garbage;
    garbage.raw = "RE1-01J1Q";
    QCOMPARE(f.model.apply(garbage), std::nullopt);
    QVERIFY(f.model.readers().empty());
}

// Random pictures through the sender's conversion, the wire and back: every pixel must land
// where the file had it.
void TestReaderModel::iconComesBackPixelForPixel()
{
    // The fixed seed gives the same pictures on each run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 8; ++round) {
        QByteArray bitmap(IconBitmapBytes, Qt::Uninitialized);
        for (char &byte : bitmap)
            byte = char(random.bounded(256));
        const TitleIcon icon = convertTitleIcon(bitmap);

        Fixture f;
        f.send(uploadOf(icon, Reader01));
        const ReaderState &r = f.reader("01", "1");
        // One bit for each of the eight segments, all set after a full upload.
        QCOMPARE(r.segmentsReceived, std::uint8_t(0xFF));
        for (int row = 0; row < IconHeight; ++row) {
            for (int column = 0; column < IconWidth; ++column) {
                // The model's pixel is compared with the converted icon's, so the check spans
                // cutting into segments, the hex digits, decoding and putting the columns together
                // again. QFAIL is used to name the pixel that differs.
                if (r.iconPixel(row, column) != bool(icon.TitleIconPixels[row][column]))
                    QFAIL(qPrintable(QStringLiteral("round %1: pixel row %2 column %3 differs")
                                         .arg(round)
                                         .arg(row)
                                         .arg(column)));
            }
        }
    }
}

void TestReaderModel::oneSegmentUpdatesOnlyItsColumns()
{
    Fixture f;
    // The leftmost column dark, the rest light: the example every sender test knows.
    QByteArray bitmap;
    // A row is 16 bytes, one bit for each of 128 columns, and a clear bit is dark. 0x7f clears
    // only the highest bit, which is the leftmost column.
    for (int row = 0; row < IconHeight; ++row)
        bitmap += QByteArray("\x7f") + QByteArray(15, '\xff');
    f.send(uploadOf(convertTitleIcon(bitmap), Reader01));
    // On the wire a set bit is dark, the reverse of the file. A segment is 16 columns wide, so
    // number 2 covers columns 32 to 47.
    f.send(titleIconSegmentLine(Reader01, 2, QByteArray(SegmentBytes, '\xff')));

    const ReaderState &r = f.reader("01", "1");
    for (int row = 0; row < IconHeight; ++row) {
        for (int column = 0; column < IconWidth; ++column) {
            // Column 0 came with segment 0 and must still be dark after segment 2 was replaced.
            const bool dark = column == 0 || (column >= 32 && column < 48);
            QCOMPARE(r.iconPixel(row, column), dark);
        }
    }

    // A reader that got one segment only has just that one.
    f.send(titleIconSegmentLine({"05", "5"}, 7, QByteArray(SegmentBytes, '\x01')));
    const ReaderState &lone = f.reader("05", "5");
    // Bit 7 alone, for segment 7.
    QCOMPARE(lone.segmentsReceived, std::uint8_t(0x80));
    // Segment 7 covers columns 112 to 127. Each byte holds eight rows of one column with the
    // lowest bit at the top, so 0x01 darkens row 0 and leaves row 1 light. Column 111 belongs to
    // segment 6, which this reader did not get, and reads as light.
    QVERIFY(lone.iconPixel(0, 127));
    QVERIFY(!lone.iconPixel(1, 127));
    QVERIFY(!lone.iconPixel(0, 111));
}

QTEST_GUILESS_MAIN(TestReaderModel)
#include "tst_readermodel.moc"
