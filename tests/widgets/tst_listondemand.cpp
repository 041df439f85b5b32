// A pick list builds no popup for a font change before it is opened, and opens in its font and
// colours however they reached it.

#include "widgets/listondemand.h"

#include <QAbstractItemView>
#include <QTest>

using namespace lanvor;

class TestListOnDemand : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The first two rows change the font before the popup has been opened, so opening has to pick
    // the change up; the last row changes it after a first opening.
    void opensInItsFont_data()
    {
        QTest::addColumn<bool>("setOnList");
        QTest::addColumn<bool>("openedBefore");
        QTest::newRow("set on the list") << true << false;
        QTest::newRow("from its window") << false << false;
        QTest::newRow("set after it was opened") << true << true;
    }

    void opensInItsFont()
    {
        QFETCH(bool, setOnList);
        QFETCH(bool, openedBefore);
        QWidget window;
        auto *list = new ListOnDemand(&window);
        list->addItems({"00", "01", "02"});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Waiting until the popup is visible before hiding it makes sure the change below follows
        // a real opening.
        if (openedBefore) {
            list->showPopup();
            QTRY_VERIFY(list->view()->isVisible());
            list->hidePopup();
        }
        QFont bold = list->font();
        bold.setBold(true);
        bold.setPixelSize(23);
        QPalette yellow = list->palette();
        yellow.setColor(QPalette::Text, Qt::yellow);
        // Set on the window, the font and palette reach the list only through Qt's passing them on
        // to child widgets.
        if (setOnList) {
            list->setFont(bold);
            list->setPalette(yellow);
        } else {
            window.setFont(bold);
            window.setPalette(yellow);
        }
        // findChild() only looks for a view that exists. Calling view() here could build one, as
        // it does in a QComboBox, and spoil the check.
        if (!openedBefore)
            QVERIFY(!list->findChild<QAbstractItemView *>());
        list->showPopup();
        QTRY_VERIFY(list->view()->isVisible());
        QVERIFY(list->view()->font().bold());
        QCOMPARE(list->view()->font().pixelSize(), 23);
        QCOMPARE(list->view()->palette().color(QPalette::Text), QColor(Qt::yellow));
        list->hidePopup();
    }
};

QTEST_MAIN(TestListOnDemand)
#include "tst_listondemand.moc"
