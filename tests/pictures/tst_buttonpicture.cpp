/*
 * Checks the bundled button pictures and icons by comparing what the picture functions return with
 * the same resources loaded directly through QImage. The source bitmaps are checked for depth,
 * size, palette and key colour, and the icons for transparency and for which glyph serves which
 * mode. Later tests cover push buttons, the pictures handed out by WindowPictures, and the window
 * and program icons.
 */
#include "app/buttonpicture.h"

#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QtEndian>

using namespace lanvor;

namespace {

// The sixteen colours of a 4-bit picture.
const QList<QRgb> SixteenColours = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};
// These constants carry alpha 0xFF, as QImage::pixel reports for an opaque pixel, so the two can
// be compared directly.
const QRgb Silver = 0xFFC0C0C0;
const QRgb Olive = 0xFF808000;
const QRgb White = 0xFFFFFFFF;
const QRgb Red = 0xFFFF0000;
const QRgb Grey = 0xFF808080;

// The colours a picture uses, each once.
QList<QRgb> coloursOf(const QImage &image)
{
    // Colours are listed in order of first appearance, row by row from the top. Alpha is part of
    // the value, so the same colour with another alpha counts separately.
    QList<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (!colours.contains(pixel))
                colours.append(pixel);
        }
    }
    return colours;
}

// Transparent exactly where the picture has the key colour, opaque and unchanged elsewhere.
void compareTransparency(const QImage &shown, const QImage &source, QRgb key)
{
    // The loops take their bounds from source and read the same positions in shown, so the sizes
    // have to agree first. A failed check leaves only this helper, not the test that called it.
    QCOMPARE(shown.size(), source.size());
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QRgb original = source.pixel(x, y);
            const QRgb pixel = shown.pixel(x, y);
            if (original == key) {
                // Only alpha matters here; the colour stored beneath a transparent pixel is not
                // compared.
                QVERIFY2(qAlpha(pixel) == 0, qPrintable(QStringLiteral("(%1,%2)").arg(x).arg(y)));
            } else {
                QCOMPARE(qAlpha(pixel), 255);
                QCOMPARE(pixel, original);
            }
        }
    }
}

} // namespace

class TestButtonPicture : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void buttonPictures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<uint>("transparent");
        QTest::newRow("eraser") << EraserPicture << QSize(16, 16) << uint(Silver);
        // The exit picture is two 18 by 18 glyphs side by side, hence 36 by 18.
        QTest::newRow("exit door") << ExitPicture << QSize(36, 18) << uint(Olive);
        QTest::newRow("ChineseGB") << ChineseGBPicture << QSize(34, 16) << uint(White);
        QTest::newRow("ChineseBIG5") << ChineseBIG5Picture << QSize(34, 16) << uint(White);
    }

    // 4-bit bitmaps of the given size whose bottom-left pixel has the transparent colour.
    void buttonPictures()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QFETCH(uint, transparent);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("BM"));
        // The bits per pixel are read from the file's own header, as a little-endian 16-bit number
        // at offset 28. The loaded QImage would not do, since its depth is that of the format Qt
        // decoded into.
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(4));

        const QImage picture(path);
        QCOMPARE(picture.size(), size);
        // QImage counts rows from the top, so the bottom-left pixel of the 16 by 16 eraser is (0,
        // 15).
        QCOMPARE(picture.pixel(0, picture.height() - 1), QRgb(transparent));
        for (QRgb colour : coloursOf(picture))
            QVERIFY2(SixteenColours.contains(colour), qPrintable(QString::number(colour, 16)));
        // The key colour is background: the picture shows something else too.
        QVERIFY(coloursOf(picture).size() >= 2);
    }

    void characterPicturesAreRedOnWhite_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("ChineseGB") << ChineseGBPicture;
        QTest::newRow("ChineseBIG5") << ChineseBIG5Picture;
    }

    void characterPicturesAreRedOnWhite()
    {
        QFETCH(QString, path);
        const QImage picture(path);
        const QList<QRgb> colours = coloursOf(picture);
        // With exactly two colours, finding red and white below proves there is no third.
        QCOMPARE(colours.size(), 2);
        QVERIFY(colours.contains(Red));
        QVERIFY(colours.contains(White));
    }

    void singleGlyphIcons_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("eraser") << EraserPicture;
        QTest::newRow("ChineseGB") << ChineseGBPicture;
        QTest::newRow("ChineseBIG5") << ChineseBIG5Picture;
    }

    void singleGlyphIcons()
    {
        QFETCH(QString, path);
        const QImage picture(path);
        // The key is read from the picture itself, so the expected transparency follows the bitmap
        // and not a constant in this test.
        const QRgb key = picture.pixel(0, picture.height() - 1);
        const QIcon icon = buttonPicture(path);
        // One size equal to the whole picture shows that, without a glyph count, the bitmap is
        // neither split nor scaled.
        QCOMPARE(icon.availableSizes(), QList<QSize>{picture.size()});
        compareTransparency(icon.pixmap(picture.size()).toImage(), picture, key);
    }

    // The door: the left half normally, the right half (greys and white) while disabled, both
    // keyed on the olive of the whole picture's bottom-left pixel.
    void exitDoorHasDisabledGlyph()
    {
        const QImage picture((QString::fromLatin1(ExitPicture)));
        const QImage normal = picture.copy(0, 0, 18, 18);
        // The second glyph starts at x = 18 and covers columns 18 to 35.
        const QImage disabled = picture.copy(18, 0, 18, 18);
        const QIcon icon = buttonPicture(ExitPicture, ExitPictureGlyphs);
        // The size is that of one glyph; an unsplit picture would report 36 by 18.
        QCOMPARE(icon.availableSizes(QIcon::Normal), QList<QSize>{QSize(18, 18)});
        compareTransparency(icon.pixmap(QSize(18, 18), QIcon::Normal).toImage(), normal, Olive);
        // The key is still the olive from x = 0 of the whole picture, not a colour picked from
        // this half.
        compareTransparency(icon.pixmap(QSize(18, 18), QIcon::Disabled).toImage(), disabled, Olive);

        for (QRgb colour : coloursOf(disabled))
            QVERIFY2(colour == Olive || colour == White || colour == Grey || colour == Silver,
                     qPrintable(QString::number(colour, 16)));
        // The halves must differ, or the two comparisons above could not tell whether the modes
        // had been given the right glyphs.
        QVERIFY(coloursOf(normal).size() > coloursOf(disabled).size());
    }

    void buttonShowsPictureUnscaled()
    {
        QPushButton exitButton;
        setButtonPicture(&exitButton, ExitPicture, ExitPictureGlyphs);
        // The icon size follows the glyph, 36 / 2 = 18 wide, not the whole bitmap.
        QCOMPARE(exitButton.iconSize(), QSize(18, 18));
        QVERIFY(!exitButton.icon().isNull());

        QPushButton gbButton;
        setButtonPicture(&gbButton, ChineseGBPicture);
        QCOMPARE(gbButton.iconSize(), QSize(34, 16));

        QPushButton missing;
        // The default size is noted before the call, because a picture that cannot be loaded must
        // leave both the icon and the icon size as they were.
        const QSize defaultSize = missing.iconSize();
        setButtonPicture(&missing, QStringLiteral(":/pictures/none.bmp"));
        QVERIFY(missing.icon().isNull());
        QCOMPARE(missing.iconSize(), defaultSize);
    }

    void windowPicturesAreTheButtonPictures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("glyphs");
        QTest::addColumn<bool>("found");
        QTest::newRow("eraser") << QString(EraserPicture) << 1 << true;
        QTest::newRow("exit, with its disabled glyph")
            << QString(ExitPicture) << ExitPictureGlyphs << true;
        QTest::newRow("simplified") << QString(ChineseGBPicture) << 1 << true;
        QTest::newRow("traditional") << QString(ChineseBIG5Picture) << 1 << true;
        QTest::newRow("missing") << QStringLiteral(":/pictures/none.bmp") << 1 << false;
    }

    void windowPicturesAreTheButtonPictures()
    {
        QFETCH(QString, path);
        QFETCH(int, glyphs);
        QFETCH(bool, found);
        WindowPictures pictures;
        // One button is filled by the free function and the other through WindowPictures; the
        // first serves as the reference for the second.
        QPushButton read, readAhead;
        setButtonPicture(&read, path, glyphs);
        // The byte array owns the characters passed as a plain pointer below, so it has to outlive
        // that call.
        const QByteArray latin1 = path.toLatin1();
        pictures.setButtonPicture(&readAhead, latin1.constData(), glyphs);
        QCOMPARE(readAhead.icon().isNull(), !found);
        // In the missing row both buttons keep their default size, so this holds there too.
        QCOMPARE(readAhead.iconSize(), read.iconSize());
        // Disabled is compared as well because the exit picture has a glyph of its own for that
        // mode.
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
            QCOMPARE(readAhead.icon().pixmap(read.iconSize(), mode).toImage(),
                     read.icon().pixmap(read.iconSize(), mode).toImage());
        QCOMPARE(pictures.windowIcon().pixmap(16).toImage(), windowIcon().pixmap(16).toImage());
    }

    void icons()
    {
        QCOMPARE(windowIcon().availableSizes(), QList<QSize>{QSize(16, 16)});
        // List comparison depends on order, so the sizes must come smallest first. The parentheses
        // around the expected list keep the macro from splitting it at its commas.
        QCOMPARE(programIcon().availableSizes(),
                 (QList<QSize>{QSize(16, 16), QSize(24, 24), QSize(32, 32)}));
        // Made at the first question, each size is still its own picture.
        for (int size : {16, 24, 32}) {
            // Both sides are converted to ARGB32, so that only the pixels, and not the storage
            // format, can make them differ.
            const QImage picture = QImage(QStringLiteral(":/pictures/programicon-%1.png").arg(size))
                                       .convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(programIcon().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
                     picture);
        }
        // A size added to a copy is the copy's alone.
        QIcon withLarger = programIcon();
        // Copies of a QIcon share their data until one is changed, so addPixmap has to detach
        // withLarger first. Without that, before would report four sizes instead of three.
        const QIcon before = withLarger;
        QPixmap larger(48, 48);
        larger.fill(Qt::red);
        withLarger.addPixmap(larger);
        QCOMPARE(withLarger.availableSizes(),
                 (QList<QSize>{QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48)}));
        QCOMPARE(before.availableSizes().size(), 3);
        for (const QString &path : {QStringLiteral(":/pictures/windowicon.png"),
                                    QStringLiteral(":/pictures/programicon-16.png"),
                                    QStringLiteral(":/pictures/programicon-24.png"),
                                    QStringLiteral(":/pictures/programicon-32.png")}) {
            const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
            // Converting a null image gives another null image, so checking after the conversion
            // still catches a failed load, and does so before any pixel is read.
            QVERIFY2(!image.isNull(), qPrintable(path));
            // A transparent background, and otherwise only the sixteen colours.
            QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
            // Counts distinct colours, not pixels.
            int opaque = 0;
            for (QRgb colour : coloursOf(image)) {
                if (qAlpha(colour) == 0)
                    continue;
                ++opaque;
                // The sixteen colours all have alpha 0xFF, so a half-transparent pixel, such as a
                // smoothed edge, fails here as well.
                QVERIFY2(SixteenColours.contains(colour), qPrintable(path));
            }
            QVERIFY(opaque >= 4);
        }
    }
};

// Push buttons and pixmaps need a full GUI application object, which the guiless variant of this
// macro does not create.
QTEST_MAIN(TestButtonPicture)
#include "tst_buttonpicture.moc"
