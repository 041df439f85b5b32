// The encoding chosen for each site file, as the store keeps it: by the file's absolute path,
// forgotten by an empty choice, the latest choices only, beside the store's other values.

#include "settings/settingsstore.h"
#include "settings/siteencodings.h"
#include "settings/windowsettings.h"

#include "storefixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace lanvor;
using namespace storefixture;

class TestSiteEncodings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keptPerFile()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("store.json")));
        const QString hall = dir.filePath(QStringLiteral("hall.csv"));
        const QString gate = dir.filePath(QStringLiteral("gate.csv"));
        QCOMPARE(readSiteEncoding(store, hall), QString()); // no store yet

        saveSiteEncoding(store, hall, QStringLiteral("CP950"));
        saveSiteEncoding(store, gate, QStringLiteral("GB18030"));
        QCOMPARE(readSiteEncoding(store, hall), QStringLiteral("CP950"));
        QCOMPARE(readSiteEncoding(store, gate), QStringLiteral("GB18030"));

        // The file named from its folder is the same file.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const QString relative = readSiteEncoding(store, QStringLiteral("hall.csv"));
        saveSiteEncoding(store, QStringLiteral("gate.csv"), QStringLiteral("CP1252"));
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(relative, QStringLiteral("CP950"));
        QCOMPARE(readSiteEncoding(store, gate), QStringLiteral("CP1252"));

        saveSiteEncoding(store, hall, QString());
        QCOMPARE(readSiteEncoding(store, hall), QString());
        QCOMPARE(readSiteEncoding(store, gate), QStringLiteral("CP1252"));
    }

    // The oldest choice goes when one more would pass the limit; choosing again makes a file's
    // the latest.
    void theLatestAreKept()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("store.json")));
        auto file = [&dir](int i) {
            return dir.filePath(QStringLiteral("site%1.csv").arg(i));
        };
        for (int i = 0; i < SiteEncodingsKept; ++i)
            saveSiteEncoding(store, file(i), QStringLiteral("CP950"));
        saveSiteEncoding(store, file(0), QStringLiteral("GB18030"));
        saveSiteEncoding(store, file(SiteEncodingsKept), QStringLiteral("CP1252"));

        QCOMPARE(readSiteEncoding(store, file(0)), QStringLiteral("GB18030"));
        QCOMPARE(readSiteEncoding(store, file(1)), QString());
        QCOMPARE(readSiteEncoding(store, file(2)), QStringLiteral("CP950"));
        QCOMPARE(readSiteEncoding(store, file(SiteEncodingsKept)), QStringLiteral("CP1252"));
    }

    // A value that is not such a list reads as no choice and is replaced by the next; the
    // store's other values stay.
    void aBadValueIsNoChoice_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("not JSON") << QByteArray("\"SiteEncodings\": \"{\", ");
        QTest::newRow("a number") << QByteArray("\"SiteEncodings\": 7, ");
    }

    void aBadValueIsNoChoice()
    {
        QFETCH(QByteArray, value);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.json"));
        QVERIFY(writeFile(path, "{" + value + "\"SiteFile\": \"/sites/hall.csv\"}"));
        SettingsStore store(path);
        const QString hall = dir.filePath(QStringLiteral("hall.csv"));
        QCOMPARE(readSiteEncoding(store, hall), QString());
        saveSiteEncoding(store, hall, QStringLiteral("CP950"));
        QCOMPARE(readSiteEncoding(store, hall), QStringLiteral("CP950"));
        QCOMPARE(readExtraValue(store, SiteFileValue), QStringLiteral("/sites/hall.csv"));
    }
};

QTEST_GUILESS_MAIN(TestSiteEncodings)
#include "tst_siteencodings.moc"
