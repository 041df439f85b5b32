/*
 * Builds 128 x 16 one-bit bitmaps in memory, has them converted to a TitleIcon and compares the
 * pixels and the eight hexadecimal segments with values worked out by hand. The segment rows fix
 * the layout: a segment is 16 columns wide and 32 bytes long, 16 bytes for rows 0 to 7, then 16
 * for rows 8 to 15, one byte per column with its top pixel in bit 0. The file tests write real
 * files into a temporary folder and close them before reading. Slots ending in _data supply the
 * rows for the slot of the same name.
 */
#include "protocol/titleicon.h"

#include <algorithm>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace lanvor;

namespace {

// The colour bitmap of a 128 x 16 icon, stored rows bottom-up; setPixelBlack takes rows from
// the top, as the picture shows them.
struct Bitmap
{
    // A set bit is white, so the bitmap starts all white: 16 rows of 16 bytes, eight pixels to a
    // byte.
    QByteArray bytes = QByteArray(256, '\xff');
    // Clears one bit; the leftmost pixel of a byte is its highest bit. Row must be 0 to 15 and
    // column 0 to 127, as neither is checked.
    void setPixelBlack(int row, int column)
    {
        const int stored = 15 - row;
        bytes[stored * 16 + column / 8] =
            char(bytes[stored * 16 + column / 8] & ~(0x80 >> (column % 8)));
    }
    // The bitmap sits at offset 70, with 256 zero bytes after it, so a reader that ran past the
    // bitmap would pick up black pixels.
    QByteArray file() const { return QByteArray(70, '\0') + bytes + QByteArray(256, '\0'); }
};

QByteArray segmentHex(const TitleIcon &icon, int s)
{
    return icon.segment(s).toByteArray().toHex().toUpper();
}

} // namespace

class TestTitleIcon : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void segments_data()
    {
        QTest::addColumn<QByteArray>("bitmap");
        QTest::addColumn<QList<QByteArray>>("segments");

        const QByteArray zeros(64, '0');
        Bitmap white;
        QTest::newRow("all white") << white.bytes << QList<QByteArray>(8, zeros);
        QTest::newRow("all black")
            << QByteArray(256, '\0') << QList<QByteArray>(8, QByteArray(64, 'F'));

        Bitmap leftColumn;
        for (int row = 0; row < 16; ++row)
            leftColumn.setPixelBlack(row, 0);
        // Column 0 crosses both bands of segment 0: byte 0 holds its rows 0 to 7 and byte 16 its
        // rows 8 to 15, hence FF at hex digits 0 and 32.
        QList<QByteArray> leftSegments(8, zeros);
        leftSegments[0] = "FF" + QByteArray(30, '0') + "FF" + QByteArray(30, '0');
        QTest::newRow("leftmost column black") << leftColumn.bytes << leftSegments;

        Bitmap single;
        // Row 9 is stored as row 15 - 9 = 6, and column 17 is bit 0x40 of byte 2 in it: 6 * 16 + 2
        // = 98, and 0xFF without 0x40 is 0xBF.
        single.setPixelBlack(9, 17);
        QCOMPARE(quint8(single.bytes[168 - 70]), quint8(0xBF)); // the byte at file offset 168
        QList<QByteArray> singleSegments(8, zeros);
        // Column 17 is column 1 of segment 1, and row 9 is bit 1 of the lower band: byte 16 + 1 =
        // 17, so 34 digits come before the 02.
        singleSegments[1] = QByteArray(34, '0') + "02" + QByteArray(28, '0');
        QTest::newRow("pixel row 9 column 17") << single.bytes << singleSegments;

        Bitmap topRow;
        for (int column = 0; column < 128; ++column)
            topRow.setPixelBlack(0, column);
        QTest::newRow("top row black")
            << topRow.bytes
            << QList<QByteArray>(8, QByteArray("01").repeated(16) + QByteArray(32, '0'));

        Bitmap rightmost;
        rightmost.setPixelBlack(15, 127);
        QList<QByteArray> rightSegments(8, zeros);
        rightSegments[7] = QByteArray(62, '0') + "80";
        QTest::newRow("bottom-right pixel in segment 7, lower band")
            << rightmost.bytes << rightSegments;

        // Missing bytes count as 0xFF (white)
        QTest::newRow("empty block") << QByteArray() << QList<QByteArray>(8, zeros);
        // 0x7F clears the highest bit of the first stored byte, which is row 15, column 0: bit 7
        // of byte 16 in segment 0.
        QTest::newRow("short block: only the bottom-left byte black")
            << QByteArray(1, '\x7f')
            << QList<QByteArray>{QByteArray(32, '0') + "80" + QByteArray(30, '0'),
                                 zeros,
                                 zeros,
                                 zeros,
                                 zeros,
                                 zeros,
                                 zeros,
                                 zeros};
    }

    void segments()
    {
        QFETCH(QByteArray, bitmap);
        QFETCH(QList<QByteArray>, segments);
        const TitleIcon icon = convertTitleIcon(bitmap);
        for (int s = 0; s < 8; ++s)
            QCOMPARE(segmentHex(icon, s), segments[s]);
    }

    void pixelsAreTopDownWithColourIndexZeroAsOne()
    {
        Bitmap bitmap;
        bitmap.setPixelBlack(9, 17);
        bitmap.setPixelBlack(0, 127);
        const TitleIcon icon = convertTitleIcon(bitmap.bytes);
        // The sum catches stray pixels that the two single checks below would miss.
        int ones = 0;
        for (const auto &row : icon.TitleIconPixels)
            for (auto cell : row)
                ones += cell;
        QCOMPARE(ones, 2);
        QCOMPARE(icon.TitleIconPixels[9][17], 1);
        QCOMPARE(icon.TitleIconPixels[0][127], 1);
    }

    void readsFromOffset70IgnoringTheRest()
    {
        QTemporaryDir dir;
        Bitmap single;
        single.setPixelBlack(9, 17);
        QByteArray contents = single.file();
        // A colour table that inverts the colours changes nothing: it is never read.
        contents.replace(62, 8, QByteArray::fromHex("ffffff0000000000"));
        const QString path = dir.filePath("one.ico");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        const auto icon = readTitleIconFile(path);
        QVERIFY(icon);
        QCOMPARE(segmentHex(*icon, 1), QByteArray(34, '0') + "02" + QByteArray(28, '0'));
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "nothing-here.ico";
        QTest::newRow("a folder") << "folder.ico";
    }

    void unreadableFiles()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        // The folder exists for both rows, so "a folder" tests a path that is there but cannot be
        // read as a file.
        QVERIFY(QDir(dir.path()).mkdir("folder.ico"));
        QVERIFY(!readTitleIconFile(dir.filePath(name)));
    }

    void shortFilesAreWhiteBeyondTheirEnd_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("1 byte") << 1;
        QTest::newRow("70 bytes") << 70;
        QTest::newRow("71 bytes") << 71;
        QTest::newRow("325 bytes") << 325;
    }

    void shortFilesAreWhiteBeyondTheirEnd()
    {
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString path = dir.filePath("short.ico");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, '\0')); // black wherever the file has bytes
        file.close();
        const auto icon = readTitleIconFile(path);
        QVERIFY(icon);
        int black = 0;
        for (const auto &row : icon->TitleIconPixels)
            for (auto cell : row)
                black += cell;
        // The first 70 bytes hold no pixels, and each byte after them gives eight black ones: 71
        // bytes give 8, 325 give 255 * 8 = 2040.
        QCOMPARE(black, 8 * std::clamp(size - 70, 0, 256));
    }

    // Blank means one colour throughout, black as well as white; a single differing pixel, even
    // the very last, makes the icon not blank.
    void blankIcons_data()
    {
        QTest::addColumn<QByteArray>("bitmap");
        QTest::addColumn<bool>("blank");
        Bitmap oneDot;
        oneDot.setPixelBlack(15, 127);
        Bitmap allButOne;
        allButOne.bytes.fill('\0');
        allButOne.bytes[0] = char(0x01); // column 7 of the bottom row stays white
        QTest::newRow("all white") << Bitmap().bytes << true;
        QTest::newRow("all black") << QByteArray(256, '\0') << true;
        QTest::newRow("one black dot, last pixel") << oneDot.bytes << false;
        QTest::newRow("one white dot") << allButOne.bytes << false;
    }

    void blankIcons()
    {
        QFETCH(QByteArray, bitmap);
        QFETCH(bool, blank);
        QCOMPARE(isBlankTitleIcon(convertTitleIcon(bitmap)), blank);
    }
};

QTEST_GUILESS_MAIN(TestTitleIcon)
#include "tst_titleicon.moc"
