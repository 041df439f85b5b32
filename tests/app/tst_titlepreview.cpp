/*
 * Draws converted icons with drawTitlePreview, once into an empty picture and once over a red one,
 * and reads pixels back to show where the doubled icon lands and which rows are cleared.
 */
#include "app/titlepreview.h"

#include <QTest>

using namespace lanvor;

class TestTitlePreview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstDrawCreatesAWhitePictureWithTheIconAtTwiceItsSize()
    {
        QByteArray bitmap(256, '\xff');
        // Byte row 6 of 16 counts from the bottom: 15 - 6 = 9. In byte 2, 0xBF clears the second
        // bit from the left: 2 * 8 + 1 = 17. Doubled, that is x 34 to 35 and y 18 to 19.
        bitmap[6 * 16 + 2] = char(0xBF); // row 9, column 17
        QImage picture;
        drawTitlePreview(picture, convertTitleIcon(bitmap));
        QCOMPARE(picture.size(), QSize(258, 36));
        for (int y = 0; y < 36; ++y) {
            for (int x = 0; x < 258; ++x) {
                const bool black = x >= 34 && x < 36 && y >= 18 && y < 20;
                QCOMPARE(picture.pixelColor(x, y), black ? QColor(Qt::black) : QColor(Qt::white));
            }
        }
    }

    void onlyRowsAboveThirtyAreClearedFirst()
    {
        // The icon covers 256 by 32 pixels, so column 257 shows the clearing alone and rows 30 and
        // 31 turn white through the icon alone.
        QImage picture(258, 36, QImage::Format_RGB32);
        picture.fill(Qt::red);
        drawTitlePreview(picture, convertTitleIcon(QByteArray(256, '\xff')));
        QCOMPARE(picture.pixelColor(257, 29), QColor(Qt::white)); // the clearing, past the icon
        QCOMPARE(picture.pixelColor(257, 30), QColor(Qt::red));   // below the clearing
        QCOMPARE(picture.pixelColor(100, 31), QColor(Qt::white)); // the icon's last row
        QCOMPARE(picture.pixelColor(100, 32), QColor(Qt::red));
    }
};

QTEST_MAIN(TestTitlePreview)
#include "tst_titlepreview.moc"
