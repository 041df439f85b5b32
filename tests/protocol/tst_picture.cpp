// Pictures to the title icon: what counts as a picture, how it is fitted and thresholded, and the
// one-bit icon file that make-icon writes.

#include "protocol/picture.h"

#include "../common/picturefixtures.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace lanvor;

namespace {

// Gives a picture as the bytes of a file in the named format, without touching the disk. A quality
// of -1 leaves the choice to Qt; the JPEG rows that need exact pixels pass 100.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// Writes the contents under the directory and returns the full path. The name is chosen by the
// caller and often does not fit the contents, which is part of what is tested.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &contents)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
    // The QFile is destroyed on return, which flushes and closes it before the caller reads the
    // path.
    return path;
}

using fixtures::patternBlack;
using fixtures::patternPicture;

// The icon pixels that patternPicture() should convert to, 1 for black. Comparing with != acts as
// an exclusive or: with inverted set, the black and white pixels change places.
IconPixelMatrix patternMatrix(bool inverted = false)
{
    IconPixelMatrix pixels{};
    for (int row = 0; row < IconHeight; ++row) {
        for (int column = 0; column < IconWidth; ++column)
            pixels[row][column] = patternBlack(row, column) != inverted ? 1 : 0;
    }
    return pixels;
}

// Black inside the rectangle of icon pixels, white elsewhere.
IconPixelMatrix blackRect(const QRect &rect)
{
    IconPixelMatrix pixels{};
    for (int row = 0; row < IconHeight; ++row) {
        for (int column = 0; column < IconWidth; ++column)
            pixels[row][column] = rect.contains(column, row) ? 1 : 0;
    }
    return pixels;
}

// The default format has an alpha channel, so a colour's transparency is kept. The rows about
// transparent pictures depend on that.
QImage filled(int width, int height, QColor colour, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

// Column x of the ramp has the grey level 2x (0 to 254).
QImage greyRamp()
{
    QImage image(IconWidth, IconHeight, QImage::Format_RGB32);
    for (int y = 0; y < IconHeight; ++y) {
        for (int x = 0; x < IconWidth; ++x)
            image.setPixel(x, y, qRgb(2 * x, 2 * x, 2 * x));
    }
    return image;
}

// Pixels are 0 or 1, so their sum is the number of black ones. QRect's bottom() and right() are
// the last row and column inside it, hence the <= in both loops; the default covers rows 0 to 15
// and columns 0 to 127.
int blackCount(const IconPixelMatrix &pixels, const QRect &within = QRect(0, 0, 128, 16))
{
    int count = 0;
    for (int row = within.top(); row <= within.bottom(); ++row) {
        for (int column = within.left(); column <= within.right(); ++column)
            count += pixels[row][column];
    }
    return count;
}

// A two-colour GIF of a black and white picture. Qt reads GIF but does not write it, so the codes
// are laid down here: 3-bit codes, with a clear code before every second pixel so the code size
// never grows.
QByteArray gifOf(const QImage &picture)
{
    QByteArray gif = "GIF89a";
    // GIF stores its 16-bit numbers low byte first.
    auto put16 = [&gif](int value) {
        gif += char(value & 0xFF);
        gif += char(value >> 8);
    };
    put16(picture.width());
    put16(picture.height());
    gif += QByteArray::fromHex("800000"); // global colour table of 2 entries
    // Black is entry 0 and white entry 1, which are the codes chosen for the pixels below.
    gif += QByteArray::fromHex("000000ffffff");
    gif += ',';
    put16(0);
    put16(0);
    put16(picture.width());
    put16(picture.height());
    gif += char(0);
    // GIF starts from 2 here even for two colours. Codes then begin at 3 bits, with 4 as the clear
    // code and 5 as the end code.
    gif += char(2); // minimum code size
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    // Packs 3-bit codes with the lowest bits first. New bits go in above those still waiting, and
    // full bytes are taken from the bottom, so up to 7 bits stay behind for the next call.
    auto code = [&](int value) {
        bits |= quint32(value) << count;
        count += 3;
        while (count >= 8) {
            data += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    int index = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x, ++index) {
            // After a clear, the first pixel adds no table entry and the second adds one, number
            // 6. Clearing again at this point keeps the table inside the 3-bit range.
            if (index % 2 == 0)
                code(4);
            code(qGray(picture.pixel(x, y)) < 128 ? 0 : 1);
        }
    }
    code(5);
    // The last bits rarely fill a byte; the unused high bits stay 0.
    if (count > 0)
        data += char(bits & 0xFF);
    // Image data is stored in blocks of at most 255 bytes, each with its length in front. A 128 x
    // 16 picture has 2048 pixels, 1024 clears and one end code, which is 9219 bits or 1153 bytes,
    // so it takes five blocks.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif += char(block.size());
        gif += block;
    }
    // A block of length 0 ends the image data, and the semicolon after it ends the file. The tests
    // of shortened GIFs remove exactly these two bytes, or only the last.
    gif += char(0);
    gif += ';';
    return gif;
}

// The view box is 8:1, the same shape as the icon, so the drawing fills it without margins. One
// icon pixel covers 6.25 units: 400 units are 64 columns.
QByteArray wideSvg(const QByteArray &body)
{
    return "<?xml version=\"1.0\"?>\n<!-- a logo -->\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 800 100\">" +
           body + "</svg>\n";
}

} // namespace

// Follows a picture from its bytes to the icon. The helpers above make the files in memory, the
// tests write them to a temporary directory, and readIconInput() or readPicture() reads them back.
// Results are compared as IconPixelMatrix, row by column with 1 for black, so a failure points to
// pixels and not to a file format.
class TestPicture : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kindFromContentNotName_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("kind");

        const QImage small = filled(4, 4, Qt::black);
        const int picture = int(IconFileKind::Picture);
        const int other = int(IconFileKind::Other);
        // The kinds are carried as int so that QCOMPARE and the data table can handle them without
        // knowing the enum.
        QTest::newRow("PNG") << encoded(small, "PNG") << QByteArray("png") << picture;
        QTest::newRow("GIF") << gifOf(small) << QByteArray("gif") << picture;
        QTest::newRow("JPEG") << encoded(small, "JPEG") << QByteArray("jpeg") << picture;
        QTest::newRow("BMP") << encoded(small, "BMP") << QByteArray("bmp") << picture;
        QTest::newRow("32 x 32 icon")
            << encoded(filled(32, 32, Qt::blue), "ICO") << QByteArray("ico") << picture;
        QTest::newRow("SVG after declaration and comment")
            << wideSvg("<rect width=\"10\" height=\"10\"/>") << QByteArray("svg") << picture;
        // A byte order mark and blanks may stand before the root element, and a line break may
        // follow its name.
        QTest::newRow("SVG with byte order mark")
            << QByteArray("\xEF\xBB\xBF  <svg\nwidth=\"4\" height=\"4\"/>") << QByteArray("svg")
            << picture;
        // The same ICO signature as the 32 x 32 icon, but a different kind: this layout is taken
        // as a finished icon and not converted.
        QTest::newRow("the one-bit 128 x 16 layout")
            << titleIconFile(TitleIcon{}) << QByteArray("ico") << int(IconFileKind::TitleIconFile);

        QTest::newRow("text") << QByteArray("Lobby, main gate\n") << QByteArray() << other;
        QTest::newRow("empty") << QByteArray() << QByteArray() << other;
        // "svgish" starts with the right letters but is another element name, so a plain search
        // for "<svg" would be wrong here.
        QTest::newRow("XML that is not SVG")
            << QByteArray("<?xml version=\"1.0\"?><svgish/><html/>") << QByteArray() << other;
        // The tag has to open the document; one that appears inside running text does not count.
        QTest::newRow("<svg> inside a text")
            << QByteArray("see <svg> tags") << QByteArray() << other;
        // The bitmap sits at offset 70, where the icon file keeps its own, but zeros stand in
        // place of the headers. Size and position do not make it an icon.
        QTest::newRow("70 zero bytes and a bitmap")
            << QByteArray(70, '\0') + QByteArray(256, '\xff') << QByteArray() << other;
        // The one-bit layout without every byte its headers promise: no picture to guess at.
        const QByteArray icon = titleIconFile(TitleIcon{});
        // A whole file has 582 bytes: 70 of headers and colours and two bitmaps of 256. The cuts
        // leave the headers up to the colour table, part of the first bitmap, part of what
        // follows, and all but the last byte. The format is still recognised as ICO while the kind
        // is Other.
        for (int size : {62, 100, 318, 581})
            QTest::addRow("the one-bit layout cut at %d bytes", size)
                << icon.left(size) << QByteArray("ico") << other;
        QByteArray promisesMore = icon;
        // Offset 14 is the image size in the directory entry. The bytes are 4096, low byte first,
        // far more than the file holds. The length 4 is given because the literal contains zero
        // bytes, where a plain string would end.
        promisesMore.replace(14, 4, QByteArray("\x00\x10\x00\x00", 4));
        QTest::newRow("the one-bit layout, its directory entry past the end")
            << promisesMore << QByteArray("ico") << other;
    }

    void kindFromContentNotName()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QByteArray, format);
        QFETCH(int, kind);
        QCOMPARE(pictureFormat(contents), format);
        QCOMPARE(int(iconFileKind(contents)), kind);
        // Any name, any extension: the content decides.
        QTemporaryDir dir;
        // The four names cover a fitting, a misleading, an unrelated and a missing extension,
        // depending on the row.
        for (const char *name : {"x.ico", "x.png", "x.txt", "noextension"})
            QCOMPARE(int(iconFileKindOf(writeFile(dir, name, contents))), kind);
    }

    void otherLayoutsOfIconFilesArePictures_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        // Each changes one field of the one-bit 128 x 16 layout.
        QTest::newRow("two images") << 4 << QByteArray("\x02\x00", 2);
        // Offsets 6 and 7 are the width and height in the directory entry, one byte each.
        QTest::newRow("width 64") << 6 << QByteArray("\x40", 1);
        QTest::newRow("height 32") << 7 << QByteArray("\x20", 1);
        // Offset 18 says where the image begins. It is 22 in the one-bit layout, after 6 bytes of
        // header and a 16-byte entry; here it says 38.
        QTest::newRow("image elsewhere") << 18 << QByteArray("\x26\x00\x00\x00", 4);
        // The bitmap header starts at 22, so its bit depth is at 36 and its compression field at
        // 38.
        QTest::newRow("4 bits") << 36 << QByteArray("\x04\x00", 2);
        QTest::newRow("compressed") << 38 << QByteArray("\x01\x00\x00\x00", 4);
    }

    void otherLayoutsOfIconFilesArePictures()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QByteArray file = titleIconFile(TitleIcon{});
        file.replace(offset, bytes.size(), bytes);
        // Such a file is still an ICO, so it goes the way of a picture to be converted. Whether it
        // can then be decoded is not asked here.
        QCOMPARE(int(iconFileKind(file)), int(IconFileKind::Picture));
    }

    void unreadableFiles()
    {
        QTemporaryDir dir;
        // A directory can carry a picture's name. It has no contents to judge, so it counts as
        // unreadable like a missing file.
        QVERIFY(QDir(dir.path()).mkdir("folder.png"));
        QCOMPARE(int(iconFileKindOf(dir.filePath("folder.png"))), int(IconFileKind::Unreadable));
        QCOMPARE(int(iconFileKindOf(dir.filePath("missing.png"))), int(IconFileKind::Unreadable));
        const IconInput input = readIconInput(dir.filePath("missing.png"), {});
        QVERIFY(!input.icon);
        // The kind already says that the file could not be read; pictureError is kept for files
        // that were read and turned out bad.
        QVERIFY(input.pictureError.isEmpty());
    }

    void conversion_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<PictureOptions>("options");
        QTest::addColumn<IconPixelMatrix>("expected");

        const PictureOptions plain;
        // The options are threshold, dithering and inversion, in that order.
        const PictureOptions inverted{DefaultPictureThreshold, false, true};
        const PictureOptions dithered{DefaultPictureThreshold, true, false};

        // Exact size and exact enlargements: pixel for pixel
        QTest::newRow("128 x 16") << patternPicture(1) << plain << patternMatrix();
        QTest::newRow("2x enlargement") << patternPicture(2) << plain << patternMatrix();
        QTest::newRow("4x enlargement") << patternPicture(4) << plain << patternMatrix();
        // Pure black and white leave no error to spread, so dithering gives the same pixels as the
        // plain threshold.
        QTest::newRow("4x enlargement, dithered")
            << patternPicture(4) << dithered << patternMatrix();
        QTest::newRow("inverted") << patternPicture(1) << inverted << patternMatrix(true);
        QTest::newRow("2x enlargement, inverted")
            << patternPicture(2) << inverted << patternMatrix(true);

        // Fitted with the aspect ratio kept, centred on white
        QTest::newRow("wide 256 x 16: 128 x 8 in the middle rows")
            << filled(256, 16, Qt::black) << plain << blackRect(QRect(0, 4, 128, 8));
        // 100 x 10 grows by 1.28 to 128 x 12.8, rounded to 13 rows. Three rows remain: one goes
        // above and two below.
        QTest::newRow("wide 100 x 10: 128 x 13 from row 1")
            << filled(100, 10, Qt::black) << plain << blackRect(QRect(0, 1, 128, 13));
        // Halved to 8 x 16, which leaves 120 columns and puts the picture at column 60.
        QTest::newRow("tall 16 x 32: 8 x 16 in the middle columns")
            << filled(16, 32, Qt::black) << plain << blackRect(QRect(60, 0, 8, 16));
        // Small pictures are enlarged until one side fits: 8 x 8 doubles to 16 x 16 and starts at
        // (128 - 16) / 2 = 56.
        QTest::newRow("small 8 x 8 enlarged to 16 x 16")
            << filled(8, 8, Qt::black) << plain << blackRect(QRect(56, 0, 16, 16));
        QTest::newRow("1 x 1 fills a square")
            << filled(1, 1, Qt::black) << plain << blackRect(QRect(56, 0, 16, 16));
        // The picture's white becomes black in rows 4 to 11. The margins are added paper and not
        // part of the picture, so they do not change.
        QTest::newRow("inverting leaves the margins white")
            << filled(256, 16, Qt::white) << inverted << blackRect(QRect(0, 4, 128, 8));

        // Transparent counts as white
        QImage halves = filled(128, 16, Qt::black);
        // The transparent pixels are stored as black, so a conversion that ignored alpha would
        // turn this half black.
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 64; ++x)
                halves.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
        QTest::newRow("transparent left half")
            << halves << plain << blackRect(QRect(64, 0, 64, 16));
        // Transparent areas stay white when inverted, like the margins. An empty QRect contains no
        // pixel, so blackRect({}) is a wholly white icon.
        QTest::newRow("transparent left half, inverted") << halves << inverted << blackRect({});
        QImage white = filled(128, 16, QColor(255, 255, 255, 0));
        QTest::newRow("transparent white logo, inverted") << white << inverted << blackRect({});
        QImage whiteLogo = filled(128, 16, Qt::transparent);
        // Opaque white in the middle of nothing: inverting makes the logo black and leaves its
        // surroundings white. This is what makes a white logo usable.
        for (int y = 4; y < 12; ++y) {
            for (int x = 32; x < 96; ++x)
                whiteLogo.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
        QTest::newRow("white logo on transparent, inverted")
            << whiteLogo << inverted << blackRect(QRect(32, 4, 64, 8));
        // Over white, black at alpha 128 leaves level 127, which is below the threshold of 128.
        QTest::newRow("black at alpha 128 is on the dark side")
            << filled(128, 16, QColor(0, 0, 0, 128)) << plain << blackRect(QRect(0, 0, 128, 16));
        // One step less alpha leaves level 128, which is not below the threshold and so stays
        // white.
        QTest::newRow("black at alpha 127 is on the light side")
            << filled(128, 16, QColor(0, 0, 0, 127)) << plain << blackRect({});

        // Thresholds on a grey ramp whose column x has level 2x
        QTest::newRow("threshold 128: levels 0-126 black")
            << greyRamp() << plain << blackRect(QRect(0, 0, 64, 16));
        // A pixel is black when its level is below the threshold, and no level is below 0.
        QTest::newRow("threshold 0: nothing black")
            << greyRamp() << PictureOptions{0, false, false} << blackRect({});
        // The ramp's lightest level is 254, still below 255.
        QTest::newRow("threshold 255: every level below white black")
            << greyRamp() << PictureOptions{255, false, false} << blackRect(QRect(0, 0, 128, 16));
        // White is level 255 and not below the highest threshold, so a white background survives
        // every setting.
        QTest::newRow("threshold 255: white stays white")
            << filled(128, 16, Qt::white) << PictureOptions{255, false, false} << blackRect({});
        // Levels 0, 2, 4, 6, 8 and 10 are below 11, which makes the first six columns black.
        QTest::newRow("threshold 11: level 10 black, 12 not")
            << greyRamp() << PictureOptions{11, false, false} << blackRect(QRect(0, 0, 6, 16));
        // Luminance weighs green most and blue least
        QTest::newRow("pure blue is dark")
            << filled(128, 16, Qt::blue) << plain << blackRect(QRect(0, 0, 128, 16));
        QTest::newRow("pure green is light")
            << filled(128, 16, Qt::green) << plain << blackRect({});
    }

    void conversion()
    {
        QFETCH(QImage, picture);
        QFETCH(PictureOptions, options);
        QFETCH(IconPixelMatrix, expected);
        const TitleIcon icon = convertPicture(picture, options);
        // Compared pixel by pixel, because the place and value of the first wrong pixel say more
        // than a failed comparison of two whole matrices.
        for (int row = 0; row < IconHeight; ++row) {
            for (int column = 0; column < IconWidth; ++column) {
                if (icon.TitleIconPixels[row][column] != expected[row][column])
                    QFAIL(qPrintable(QStringLiteral("row %1, column %2: %3, expected %4")
                                         .arg(row)
                                         .arg(column)
                                         .arg(icon.TitleIconPixels[row][column])
                                         .arg(expected[row][column])));
            }
        }
        // The segments are the icon file's packing of the same pixels.
        QCOMPARE(icon.TitleIconSegments, titleIconFromPixels(expected).TitleIconSegments);
    }

    void ditheringFollowsTheGreyLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("level 32") << 32;
        QTest::newRow("level 64") << 64;
        QTest::newRow("level 128") << 128;
        QTest::newRow("level 192") << 192;
        QTest::newRow("level 240") << 240;
    }

    void ditheringFollowsTheGreyLevel()
    {
        QFETCH(int, level);
        const QImage grey = filled(128, 16, QColor(level, level, level));
        const TitleIcon icon = convertPicture(grey, {DefaultPictureThreshold, true, false});
        // About (255 - level) / 255 of the pixels black, spread over the whole icon.
        const double expected = 2048.0 * (255 - level) / 255;
        // Level 64 should give 2048 × 191 / 255, about 1534 black pixels; the tolerance of 3 % is
        // 61 pixels either way.
        QVERIFY2(qAbs(blackCount(icon.TitleIconPixels) - expected) <= 2048 * 0.03,
                 qPrintable(QString::number(blackCount(icon.TitleIconPixels))));
        // The total alone would also be right if all the black stood in one corner. Each 16 x 16
        // block therefore has to hold about an eighth of it: 192 of 256 pixels at level 64, give
        // or take 27.
        for (int block = 0; block < 8; ++block) {
            const int inBlock = blackCount(icon.TitleIconPixels, QRect(16 * block, 0, 16, 16));
            QVERIFY2(qAbs(inBlock - expected / 8) <= 256 * 0.1 + 2,
                     qPrintable(QString::number(inBlock)));
        }
        if (level == 128) {
            // By hand: 128 stays white and passes -127 on, 7/16 of it to the right, so the
            // next is 72.4 and black; 5/16 and 3/16 go below, making 101.9 there: black.
            const auto &p = icon.TitleIconPixels;
            // Braces do not protect commas from the preprocessor, so each list stands in its own
            // parentheses to reach QCOMPARE as one argument.
            QCOMPARE((QList<int>{p[0][0], p[0][1], p[0][2], p[0][3], p[1][0], p[1][1]}),
                     (QList<int>{0, 1, 0, 1, 1, 0}));
        }
        // Without dithering the same grey is all one colour.
        QCOMPARE(blackCount(convertPicture(grey, {}).TitleIconPixels), level < 128 ? 2048 : 0);
    }

    // The threshold decides each pixel before its error moves on, dithered or not. Grey 128
    // by hand: at 129 the first pixel is black and passes +128 on (7/16 of it: 184, white,
    // passing -71 on: 96.9, black, ...); at 128 the same row starts white.
    void ditheringHonoursTheThreshold_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QList<int>>("firstPixels");
        // One step of the threshold swaps the whole start of the row, because the first pixel's
        // decision sets the sign of the error handed to its neighbours.
        QTest::newRow("grey, 129") << 128 << 129 << QList<int>{1, 0, 1, 0};
        QTest::newRow("grey, 128") << 128 << 128 << QList<int>{0, 1, 0, 1};
        // Nothing is below 0: black stays white once, passing -255 on (-111.6, black, ...).
        QTest::newRow("black, 0") << 0 << 0 << QList<int>{0, 1, 1, 1};
        // Black drawn as black leaves no error, so nothing moves on and the row stays black.
        QTest::newRow("black, 128") << 0 << 128 << QList<int>{1, 1, 1, 1};
    }

    void ditheringHonoursTheThreshold()
    {
        QFETCH(int, level);
        QFETCH(int, threshold);
        QFETCH(QList<int>, firstPixels);
        const QImage grey = filled(128, 16, QColor(level, level, level));
        // Binding a reference to the member keeps the whole temporary icon alive until the end of
        // the function.
        const auto &p = convertPicture(grey, {threshold, true, false}).TitleIconPixels;
        QCOMPARE((QList<int>{p[0][0], p[0][1], p[0][2], p[0][3]}), firstPixels);
    }

    void ditheringARampIsDeterministicAndGraded()
    {
        const PictureOptions options{DefaultPictureThreshold, true, false};
        const TitleIcon first = convertPicture(greyRamp(), options);
        // scaled() repeats pixels by default, so each level fills a 4 x 4 square, and fitting it
        // back gives the same levels. The same icon has to come out, down to the last dithered
        // pixel.
        const TitleIcon second = convertPicture(greyRamp().scaled(512, 64), options);
        QCOMPARE(first.TitleIconSegments, second.TitleIconSegments);
        // Fitting and converting can also be done as two calls, so that one fitted picture serves
        // several settings. Both ways have to give the same segments.
        const FittedPicture fitted = fitPicture(greyRamp());
        QCOMPARE(convertFittedPicture(fitted, options).TitleIconSegments, first.TitleIconSegments);
        // Darker on the left, in steps that follow the ramp: every 16 columns lighter.
        int previous = 257;
        // Starting from 257, one more than a block can hold, lets the first block pass the check
        // that the count falls.
        for (int block = 0; block < 8; ++block) {
            const int black = blackCount(first.TitleIconPixels, QRect(16 * block, 0, 16, 16));
            // The mean level of the block's 16 columns: 15 for block 0, which expects about 241
            // black pixels, and 239 for block 7, which expects about 16.
            const double level = 2 * (16 * block + 7.5);
            QVERIFY2(qAbs(black - 256 * (255 - level) / 255) <= 256 * 0.1,
                     qPrintable(QString("block %1: %2").arg(block).arg(black)));
            QVERIFY(black < previous);
            previous = black;
        }
        // Dithering an inverted ramp darkens the other end.
        const TitleIcon inverted =
            convertPicture(greyRamp(), {DefaultPictureThreshold, true, true});
        QVERIFY(blackCount(inverted.TitleIconPixels, QRect(112, 0, 16, 16)) >
                blackCount(inverted.TitleIconPixels, QRect(0, 0, 16, 16)));
    }

    void filesOfEveryFormat_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<IconPixelMatrix>("expected");

        QTest::newRow("128 x 16 PNG") << encoded(patternPicture(1), "PNG") << patternMatrix();
        QTest::newRow("128 x 16 BMP") << encoded(patternPicture(1), "BMP") << patternMatrix();
        QTest::newRow("128 x 16 GIF") << gifOf(patternPicture(1)) << patternMatrix();
        QTest::newRow("2x PNG") << encoded(patternPicture(2), "PNG") << patternMatrix();
        QTest::newRow("4x BMP") << encoded(patternPicture(4), "BMP") << patternMatrix();
        // JPEG changes the levels a little even at its best quality. Fitting and the threshold
        // bring the pixels back to pure black and white, so the pattern is still exact.
        QTest::newRow("4x JPEG, best quality")
            << encoded(patternPicture(4), "JPEG", 100) << patternMatrix();
        // Blue is on the dark side of the threshold, so the colour icon becomes a solid square.
        QTest::newRow("32 x 32 colour icon: a 16 x 16 square")
            << encoded(filled(32, 32, Qt::blue), "ICO") << blackRect(QRect(56, 0, 16, 16));
        QTest::newRow("wide SVG, left half black")
            << wideSvg("<rect width=\"400\" height=\"100\" fill=\"black\"/>")
            << blackRect(QRect(0, 0, 64, 16));
        // With no view box, the width and height give the shape: 50 x 100 fits as 8 x 16 from
        // column 60.
        QTest::newRow("SVG, 1:2 upright")
            << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50\" height=\"100\">"
                          "<rect width=\"50\" height=\"100\" fill=\"#000\"/></svg>")
            << blackRect(QRect(60, 0, 8, 16));
    }

    void filesOfEveryFormat()
    {
        QFETCH(QByteArray, contents);
        QFETCH(IconPixelMatrix, expected);
        QTemporaryDir dir;
        // All contents get the extension .ico, wrong for most rows, so the reader has to choose
        // the decoder by content.
        const IconInput input = readIconInput(writeFile(dir, "picture.ico", contents), {});
        QCOMPARE(int(input.kind), int(IconFileKind::Picture));
        // Compared before the icon is tested, so that a failing row prints the error message.
        QCOMPARE(input.pictureError, QString());
        QVERIFY(input.icon);
        QCOMPARE(input.icon->TitleIconPixels, expected);
    }

    void svgTextIsDrawn()
    {
        QTemporaryDir dir;
        const QString path =
            writeFile(dir, "text.svg",
                      wideSvg("<text x=\"10\" y=\"90\" font-size=\"90\" font-family=\"sans-serif\">"
                              "ORVEN</text>"));
        const IconInput input = readIconInput(path, {});
        QVERIFY(input.icon);
        // Ink in the left part, where the word stands, and none at the far right.
        QVERIFY(blackCount(input.icon->TitleIconPixels, QRect(0, 0, 64, 16)) > 40);
        // Column 112 begins at 700 of the 800 units. Black there would mean that the text was
        // stretched or the background was drawn dark.
        QCOMPARE(blackCount(input.icon->TitleIconPixels, QRect(112, 0, 16, 16)), 0);
    }

    void badPictures_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("error");
        const QByteArray png = encoded(patternPicture(1), "PNG");
        // Half a file still has its signature and header, so it is a picture by kind and fails
        // only when it is decoded.
        QTest::newRow("truncated PNG") << png.left(png.size() / 2) << "Unable to read image data";
        QByteArray corrupt = png;
        corrupt[20] = char(corrupt[20] ^ 0x55); // inside the header chunk: its CRC fails
        QTest::newRow("PNG with a bad checksum") << corrupt << "Unable to read image data";
        QTest::newRow("PNG signature alone") << png.left(8) << "Unable to read image data";
        // "BM" is enough to be taken for a BMP. The expected text is empty because the wording is
        // left open; some message still has to be there.
        QTest::newRow("BM and text") << QByteArray("BMW service notes\n") << QString();
        QTest::newRow("SVG that is not XML") << QByteArray("<svg><rect") << "not a valid SVG";
        // Well-formed, but with no width, height or view box there is no shape to fit into the
        // icon.
        QTest::newRow("SVG without size")
            << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>") << "no size";
    }

    void badPictures()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const IconInput input = readIconInput(writeFile(dir, "bad.png", contents), {});
        // The kind comes from the signature and stays Picture when decoding fails. That is why the
        // user gets a reason and not the message for files that are no pictures.
        QCOMPARE(int(input.kind), int(IconFileKind::Picture));
        QVERIFY(!input.icon);
        QVERIFY(!input.pictureError.isEmpty());
        QVERIFY2(input.pictureError.contains(error), qPrintable(input.pictureError));
    }

    void decoderMessagesBecomePartOfTheError()
    {
        QTemporaryDir dir;
        QByteArray jpeg = encoded(patternPicture(4), "JPEG");
        // Bytes 0 and 1 open the file and byte 2 introduces a marker, so byte 3 is the marker's
        // type. The letter x is 78 in hex, the number in the expected message.
        jpeg[3] = 'x'; // the first marker after the start of image
        const PictureRead read = readPicture(writeFile(dir, "bad.jpg", jpeg));
        QVERIFY(read.image.isNull());
        QCOMPARE(read.error, "Unable to read image data (Unsupported marker type 0x78)");
    }

    // Pictures cut short, made here from small whole ones: refused, where Qt's readers would
    // fill in the rest (libjpeg with grey, the BMP reader with whatever the memory held).
    void picturesCutShort_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("refused");
        const QByteArray jpeg = encoded(patternPicture(4), "JPEG", 100);
        // The header of 54 bytes is 14 for the file and 40 for the bitmap; the pixels are 128 × 16
        // × 3 bytes.
        const QByteArray bmp = encoded(patternPicture(1), "BMP"); // 54 + 6144 pixel bytes
        // A palette image has a colour table between header and pixels, so its expected size is
        // worked out differently from the 24-bit one.
        const QByteArray bmp8 =
            encoded(patternPicture(1).convertToFormat(QImage::Format_Indexed8), "BMP");
        const QByteArray gif = gifOf(patternPicture(1));
        QTest::newRow("JPEG, half") << jpeg.left(jpeg.size() / 2) << true;
        QTest::newRow("JPEG, 10 bytes short") << jpeg.left(jpeg.size() - 10) << true;
        QTest::newRow("BMP, 100 of its 6144 pixel bytes") << bmp.left(54 + 100) << true;
        QTest::newRow("BMP, one byte short") << bmp.left(bmp.size() - 1) << true;
        QTest::newRow("BMP, header alone") << bmp.left(54) << true;
        QByteArray tall = bmp;
        // The height is at offset 22, low byte first. At 384 bytes a row the claimed size does not
        // fit in 32 bits, so this row also tests the arithmetic of the size check.
        tall.replace(22, 4, QByteArray::fromHex("ffffff7f")); // 2^31 - 1 rows claimed
        QTest::newRow("BMP claiming 2^31 - 1 rows") << tall << true;
        QTest::newRow("8-bit BMP, half") << bmp8.left(bmp8.size() / 2) << true;
        QTest::newRow("GIF, half") << gif.left(gif.size() / 2) << true;
        // Drops the empty block that ends the image data as well as the trailer, so the image
        // itself is unfinished.
        QTest::newRow("GIF, without the end of its image data") << gif.left(gif.size() - 2) << true;
        // The 13 bytes are the 6-byte signature and the 7-byte screen description, without colours
        // or image.
        QTest::newRow("GIF, header alone") << gif.left(13) << true;
        // Whole pictures
        QTest::newRow("JPEG") << jpeg << false;
        QTest::newRow("BMP") << bmp << false;
        QTest::newRow("8-bit BMP") << bmp8 << false;
        QTest::newRow("GIF") << gif << false;
        // Only the closing semicolon is gone. The image data has its end, so nothing of the
        // picture is lost and it is accepted.
        QTest::newRow("GIF without its trailer: the image is whole") << gif.chopped(1) << false;
    }

    void picturesCutShort()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const IconInput input = readIconInput(writeFile(dir, "picture", contents), {});
        QCOMPARE(int(input.kind), int(IconFileKind::Picture));
        // The whole files go through the same path, which shows that the check for missing data
        // does not refuse good pictures.
        if (!refused) {
            QCOMPARE(input.pictureError, QString());
            QVERIFY(input.icon);
            QCOMPARE(input.icon->TitleIconPixels, patternMatrix());
            return;
        }
        QVERIFY(!input.icon);
        // Either wording will do, because the damage may be noticed by the check for cut pictures
        // or already by Qt's reader.
        QVERIFY2(input.pictureError.startsWith("the picture is cut short or damaged") ||
                     input.pictureError.startsWith("Unable to read image data"),
                 qPrintable(input.pictureError));
    }

    // A run-length BMP has no size to check. What its codes leave out is filled memory (colour
    // 0 here), the same on every read, never what the memory held before; codes cut off, where
    // Qt's reader would go on with a byte it never read, are refused.
    void runLengthBmps_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<bool>("refused");
        // 80 01 is a run of 128 pixels in colour 1, 00 00 ends the row and 00 01 ends the bitmap.
        QTest::newRow("bottom row white, then the end of the bitmap") << QByteArray::fromHex("8001"
                                                                                             "0000"
                                                                                             "0001")
                                                                      << false;
        // The same row without the code that ends the bitmap. The pixels present are complete, but
        // the stream is not.
        QTest::newRow("bottom row white, then the file ends") << QByteArray::fromHex("8001"
                                                                                     "0000")
                                                              << true;
        QTest::newRow("a run without its colour") << QByteArray::fromHex("80") << true;
        // 00 02 is a jump and needs two more bytes, one for columns and one for rows; the second
        // is missing.
        QTest::newRow("a jump without its rows") << QByteArray::fromHex("0002"
                                                                        "05")
                                                 << true;
        // 00 10 announces 16 literal pixels and only two follow.
        QTest::newRow("literal pixels cut off") << QByteArray::fromHex("0010"
                                                                       "0101")
                                                << true;
    }

    void runLengthBmps()
    {
        QFETCH(QByteArray, stream);
        QFETCH(bool, refused);
        QByteArray bmp = "BM";
        auto put32 = [&bmp](quint32 value) {
            for (int i = 0; i < 4; ++i)
                bmp += char((value >> (8 * i)) & 0xFF);
        };
        auto put16 = [&bmp](quint16 value) {
            bmp += char(value & 0xFF);
            bmp += char(value >> 8);
        };
        // The sizes are the file header, the bitmap header and a table of two colours at four
        // bytes each. Their sum, 62, is also the offset of the pixel codes written two fields
        // later.
        put32(14 + 40 + 8 + stream.size());
        put32(0);
        put32(14 + 40 + 8);
        put32(40);
        put32(IconWidth);
        // A positive height means that the bottom row is stored first, so the one row in the
        // stream is row 15 of the icon.
        put32(IconHeight);
        put16(1);
        put16(8);
        put32(1); // run-length, 8 bits
        put32(stream.size());
        put32(2835);
        put32(2835);
        put32(2);
        put32(0);
        bmp += QByteArray::fromHex("00000000ffffff00"); // colour 0 black, colour 1 white
        bmp += stream;
        QTemporaryDir dir;
        const QString path = writeFile(dir, "rle.bmp", bmp);
        if (refused) {
            const IconInput input = readIconInput(path, {});
            QVERIFY(!input.icon);
            // Literal pixels cut off are the one case Qt's reader notices itself.
            QVERIFY2(input.pictureError == "the picture is cut short or damaged" ||
                         input.pictureError == "Unable to read image data",
                     qPrintable(input.pictureError));
            return;
        }
        // Only the bottom row is in the file; the rest is colour 0.
        const IconPixelMatrix expected = blackRect(QRect(0, 0, IconWidth, IconHeight - 1));
        // Repeated, because leftover memory could by chance look right once. Rows 0 to 14 have to
        // be black and row 15 white on each attempt.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Leave freed memory of other colours behind, where the next image may be placed.
            for (int i = 0; i < 8; ++i)
                QImage(IconWidth, IconHeight, QImage::Format_Indexed8).fill(uint(0x55 + i));
            const IconInput input = readIconInput(path, {});
            QVERIFY2(input.icon, qPrintable(input.pictureError));
            QCOMPARE(input.icon->TitleIconPixels, expected);
        }
    }

    // An SVG that reaches for a file outside it is refused before it is drawn; what stays
    // inside it (a fragment, a data: picture) is drawn. The hostile names that would wait for
    // ever (FIFOs, /dev/stdin) are tried through the sender, whose helper has a time limit.
    void svgReferencesStayInside_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("refused"); // the reference named, empty when drawn
        QTest::addColumn<int>("black");       // black pixels when drawn

        // One picture and one drawing, both packed for use inside a data: address. The PNG may be
        // drawn; the nested SVG may not, since it could carry references of its own.
        const QByteArray png = encoded(filled(8, 8, Qt::black), "PNG").toBase64();
        const QByteArray nested =
            QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                       "<rect width=\"8\" height=\"8\"/></svg>")
                .toBase64();
        // The marker @dir is replaced by the temporary directory in the test, both in the drawing
        // and in the expected message.
        QTest::newRow("image, absolute path to a local picture")
            << QByteArray("<image width=\"800\" height=\"100\" xlink:href=\"@dir/local.png\"/>")
            << "@dir/local.png" << 0;
        QTest::newRow("image, relative name (a missing one tried with endings: this file)")
            << QByteArray("<image width=\"800\" height=\"100\" xlink:href=\"picture\"/>")
            << "picture" << 0;
        QTest::newRow("image, href without a prefix")
            << QByteArray("<image width=\"800\" height=\"100\" href=\"@dir/local.png\"/>")
            << "@dir/local.png" << 0;
        QTest::newRow("image, file URL")
            << QByteArray(
                   "<image width=\"800\" height=\"100\" xlink:href=\"file://@dir/local.png\"/>")
            << "file://@dir/local.png" << 0;
        // The path appears only in the document's entity declaration. The error names the expanded
        // path, so the check has to work on the value after expansion.
        QTest::newRow("image, through an entity")
            << QByteArray("<image width=\"800\" height=\"100\" xlink:href=\"&where;\"/>")
            << "@dir/local.png" << 0;
        QTest::newRow("use, another file's part")
            << QByteArray("<use xlink:href=\"other.svg#logo\"/>") << "other.svg#logo" << 0;
        // Long references are shortened to 60 characters and dots in the message: 26 characters of
        // prefix and 34 of data.
        QTest::newRow("image, SVG inside a data: URI")
            << "<image width=\"800\" height=\"100\" xlink:href=\"data:image/svg+xml;base64," +
                   nested + "\"/>"
            << "data:image/svg+xml;base64," + QString::fromLatin1(nested).left(34) + "..." << 0;
        // Whatever the renderer makes of a nested SVG, it is not drawn unchecked.
        const QByteArray plain =
            "data:image/svg+xml,%3Csvg xmlns=%22http://www.w3.org/2000/svg%22 width=%228%22 "
            "height=%228%22%3E%3Crect width=%228%22 height=%228%22/%3E%3C/svg%3E";
        QTest::newRow("image, SVG in a percent-encoded data: URI")
            << "<image width=\"800\" height=\"100\" xlink:href=\"" + plain + "\"/>"
            << QString::fromLatin1(plain.left(60)) + "..." << 0;
        // The address claims PNG but its data is SVG, so the claimed type does not decide.
        QTest::newRow("image, SVG in a data: URI that says PNG")
            << "<image width=\"800\" height=\"100\" xlink:href=\"data:image/png;base64," + nested +
                   "\"/>"
            << "data:image/png;base64," + QString::fromLatin1(nested).left(38) + "..." << 0;
        // Kept
        QTest::newRow("image, PNG inside a data: URI: drawn")
            << "<image width=\"400\" height=\"100\" xlink:href=\"data:image/png;base64," + png +
                   "\"/>"
            << QString() << 64 * 16;
        // A fragment points into the same document. The rectangle inside defs is not drawn by
        // itself, so the 64 × 16 black pixels come from the use element.
        QTest::newRow("use, a part of this file: drawn")
            << QByteArray("<defs><rect id=\"r\" width=\"400\" height=\"100\"/></defs>"
                          "<use xlink:href=\"#r\"/>")
            << QString() << 64 * 16;
    }

    void svgReferencesStayInside()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, refused);
        QFETCH(int, black);
        QTemporaryDir dir;
        // The file really exists, so a refusal cannot be explained by a missing target, and a
        // renderer that followed the path would draw black.
        writeFile(dir, "local.png", encoded(filled(64, 8, Qt::black), "PNG"));
        body.replace("@dir", QFile::encodeName(dir.path()));
        refused.replace("@dir", dir.path());
        // All rows share this frame. It declares the entity and the xlink prefix whether or not
        // the body uses them.
        const QByteArray svg =
            "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY where \"" +
            QFile::encodeName(dir.filePath("local.png")) +
            "\">]>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 800 100\">" +
            body + "</svg>\n";
        // Named "picture.svg" beside "picture": the renderer would try this very file.
        const QString path = writeFile(dir, "picture.svg", svg);
        const PictureRead read = readPicture(path);
        if (refused.isEmpty()) {
            QCOMPARE(read.error, QString());
            QVERIFY(!read.image.isNull());
            QCOMPARE(blackCount(convertPicture(read.image, {}).TitleIconPixels), black);
        } else {
            // No image may come back together with the error, or a caller could use a drawing that
            // was to be refused.
            QVERIFY(read.image.isNull());
            QCOMPARE(read.error, "the SVG picture refers to another file: " + refused);
        }
    }

    void otherFilesAreRefused()
    {
        QTemporaryDir dir;
        QByteArray text = "Not a picture at all. " + QByteArray(300, 'x');
        const QString path = writeFile(dir, "notes.png", text);
        // Dithering and inversion are switched on to show that options do not turn a file without
        // picture contents into one.
        const IconInput input = readIconInput(path, {DefaultPictureThreshold, true, true});
        QCOMPARE(int(input.kind), int(IconFileKind::Other));
        QVERIFY(!input.icon);
        QCOMPARE(input.pictureError, "neither a whole one-bit icon file nor a picture");
    }

    void iconFileRoundTrip()
    {
        const TitleIcon icon = titleIconFromPixels(patternMatrix());
        const QByteArray file = titleIconFile(icon);
        // 22 bytes of icon directory, 40 of bitmap header, 8 of colours and two bitmaps of 256
        // bytes make 582.
        QCOMPARE(file.size(), TitleIconFileSize);
        QVERIFY(isTitleIconFile(file));
        // The colour bitmap at offset 70, bottom row first; black is colour index 0.
        QCOMPARE(convertTitleIcon(file.mid(70)).TitleIconPixels, icon.TitleIconPixels);
        // Two colours of four bytes: black first, then white. A 0 bit is therefore a black pixel.
        QCOMPARE(file.mid(62, 8), QByteArray::fromHex("00000000ffffff00"));
        // The second bitmap is the transparency mask. All zeros make every pixel opaque, which the
        // alpha check below confirms through Qt's reader.
        QCOMPARE(file.mid(326), QByteArray(256, '\0'));

        // Other programs read it as the same black and white picture.
        QTemporaryDir dir;
        const QString path = writeFile(dir, "made.ico", file);
        QCOMPARE(int(iconFileKindOf(path)), int(IconFileKind::TitleIconFile));
        // Qt's own ICO reader judges the file independently of the code that wrote it, including
        // row order and colour meaning.
        QImageReader reader(path, "ico");
        const QImage image = reader.read();
        QCOMPARE(image.size(), QSize(IconWidth, IconHeight));
        for (int y = 0; y < IconHeight; ++y) {
            for (int x = 0; x < IconWidth; ++x) {
                QCOMPARE(qAlpha(image.pixel(x, y)), 255);
                QCOMPARE(qGray(image.pixel(x, y)), patternBlack(y, x) ? 0 : 255);
            }
        }
        // And read as a picture it converts back to itself.
        QCOMPARE(convertPicture(image, {}).TitleIconPixels, icon.TitleIconPixels);
    }
};

// Needs the GUI application object, unlike a guiless test, because drawing SVG text uses fonts.
QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
