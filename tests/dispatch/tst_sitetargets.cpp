/*
 * Checks how reader addresses written as HOST[:PORT]/CONTROLLERS/READERS are parsed, singly or
 * from a commented text file, and how they are grouped into one reader list per host and port. The
 * parse tests are data driven: a _data slot fills a table and the slot of the same name without
 * the suffix runs once per row, so a new case is a new row. The grouping tests feed parsed targets
 * to groupSiteTargets and compare the result as text through describe. Order matters in these
 * comparisons: ids, buses and readers are expected where they first appeared.
 */
#include "dispatch/sitetargets.h"

#include <QTest>

using namespace lanvor;

namespace {

// "host:port c/r c/r ..." for comparing a whole grouping at once.
QStringList describe(const QList<SiteBusTargets> &buses)
{
    QStringList out;
    for (const SiteBusTargets &bus : buses) {
        // Shows the port after defaulting, so a target written without one appears with the
        // default given to groupSiteTargets.
        QString text = bus.host + QLatin1Char(':') + QString::number(bus.port);
        // Ids are printed as plain numbers: controller 02 with readers 1 and 0 reads " 2/1 2/0".
        for (const auto &[controller, reader] : bus.readers)
            text += QStringLiteral(" %1/%2").arg(controller).arg(reader);
        out.append(text);
    }
    return out;
}

} // namespace

class TestSiteTargets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parsesTargets_data()
    {
        // Rows must stream their values in this column order and with exactly these types, or Qt
        // Test aborts; hence the explicit QList<int>{...} in each row.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port"); // 0: none given
        QTest::addColumn<QList<int>>("controllers");
        QTest::addColumn<QList<int>>("readers");

        // A controller may carry a leading zero, "01" being 1.
        QTest::newRow("one reader") << "127.0.0.1/01/1"
                                    << "127.0.0.1" << 0 << QList<int>{1} << QList<int>{1};
        QTest::newRow("port and ranges")
            << "127.0.0.1:5002/1-3/0,2,5-7"
            << "127.0.0.1" << 5002 << QList<int>{1, 2, 3} << QList<int>{0, 2, 5, 6, 7};
        // Lists are not sorted: "07,03" stays 7, 3. The host shows that digits, '-', '.' and '_'
        // are accepted in names.
        QTest::newRow("order as written")
            << "gate-2.site_a/07,03/8,0"
            << "gate-2.site_a" << 0 << QList<int>{7, 3} << QList<int>{8, 0};
        // The upper limits together: port 65535, controller 99, reader 8. The lambda builds 0 to
        // 99 in place because the row is a single expression.
        QTest::newRow("whole ranges") << "h:65535/00-99/0-8"
                                      << "h" << 65535 <<
            [] {
                QList<int> all;
                for (int i = 0; i < 100; ++i)
                    all.append(i);
                return all;
            }() << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
        QTest::newRow("one-item range") << "h/5-5/3-3"
                                        << "h" << 0 << QList<int>{5} << QList<int>{3};
        // An id named again, alone or in an overlapping range, stays where it first appeared.
        QTest::newRow("repeats merged")
            << "h/5,1-3,2,5-6,1/8,0-8,8"
            << "h" << 0 << QList<int>{5, 1, 2, 3, 6} << QList<int>{8, 0, 1, 2, 3, 4, 5, 6, 7};
        // Unmerged, this would expand to 300000 controllers and 27000 readers; the result must
        // still be 100 and 9.
        QTest::newRow("a range repeated 3000 times")
            << "h/" + QStringList(3000, QStringLiteral("0-99")).join(QLatin1Char(',')) + "/" +
                   QStringList(3000, QStringLiteral("0-8")).join(QLatin1Char(','))
            << "h" << 0 <<
            [] {
                QList<int> all;
                for (int i = 0; i < 100; ++i)
                    all.append(i);
                return all;
            }()
            << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
    }

    void parsesTargets()
    {
        QFETCH(QString, text);
        QString why;
        const auto target = parseSiteTarget(text, &why);
        // On failure this leaves the slot and prints the parser's reason, so the lines below only
        // dereference a target that exists.
        QVERIFY2(target, qPrintable(why));
        QTEST(target->host, "host");
        // QTEST wants the column's own type, hence the cast to int. 0 can stand for "none given"
        // because the parser refuses port 0.
        QTEST(int(target->port.value_or(0)), "port");
        QTEST(target->controllers, "controllers");
        QTEST(target->readers, "readers");
    }

    void refusesMalformedTargets_data()
    {
        QTest::addColumn<QString>("text");
        // Holds the whole message, compared exactly, so a change of wording in the parser must be
        // made here too.
        QTest::addColumn<QString>("why");

        // Shape
        QTest::newRow("no readers") << "h/01"
                                    << "wants HOST[:PORT]/CONTROLLERS/READERS";
        QTest::newRow("extra part") << "h/01/1/2"
                                    << "wants HOST[:PORT]/CONTROLLERS/READERS";
        // The parts are counted before the host is looked at, so empty text gets the shape message
        // and not "no host".
        QTest::newRow("empty") << ""
                               << "wants HOST[:PORT]/CONTROLLERS/READERS";
        // Host and port
        QTest::newRow("no host") << "/01/1"
                                 << "no host";
        QTest::newRow("host with a space") << "a b/01/1"
                                           << "'a b' is not a host name or address";
        // The host ends at the first colon, which leaves just '[' to complain about.
        QTest::newRow("bracketed v6") << "[::1]:5001/01/1"
                                      << "'[' is not a host name or address";
        // A colon demands a port: "h:" is not read as "h" with the default.
        QTest::newRow("empty port") << "h:/01/1"
                                    << "port '' is not a number from 1 to 65535";
        QTest::newRow("port 0") << "h:0/01/1"
                                << "port '0' is not a number from 1 to 65535";
        // One past the 16-bit range; cut to 16 bits it would turn into 0.
        QTest::newRow("port 65536") << "h:65536/01/1"
                                    << "port '65536' is not a number from 1 to 65535";
        // Decimal digits only, although 0x10 would be 16 and in range.
        QTest::newRow("hex port") << "h:0x10/01/1"
                                  << "port '0x10' is not a number from 1 to 65535";
        // Controllers
        QTest::newRow("controller 100") << "h/100/1"
                                        << "controllers: '100' is not a number from 0 to 99";
        // Refused for its length, since its value would be 1: a controller has at most two digits.
        QTest::newRow("three digits") << "h/001/1"
                                      << "controllers: '001' is not a number from 0 to 99";
        // The '-' is taken as a range sign, so the complaint is about the empty start before it.
        // "3-" below fails the same way on its empty end.
        QTest::newRow("negative") << "h/-1/1"
                                  << "controllers: '' is not a number from 0 to 99";
        QTest::newRow("backwards") << "h/5-3/1"
                                   << "controllers: the range '5-3' runs backwards";
        QTest::newRow("empty item") << "h/1,,2/1"
                                    << "controllers: an empty item in '1,,2'";
        QTest::newRow("trailing comma") << "h/1,/1"
                                        << "controllers: an empty item in '1,'";
        // A list that is empty altogether has its own message, unlike an empty item between or
        // after commas.
        QTest::newRow("no controllers") << "h//1"
                                        << "no controllers";
        QTest::newRow("letters") << "h/ab/1"
                                 << "controllers: 'ab' is not a number from 0 to 99";
        QTest::newRow("open range") << "h/3-/1"
                                    << "controllers: '' is not a number from 0 to 99";
        // Readers
        QTest::newRow("reader 9") << "h/01/9"
                                  << "readers: 9 is not 0 to 8";
        // 9 is a valid single digit, so it fails on its value and is named without quotes. For a
        // range the offending end is named, not the range.
        QTest::newRow("reader range past 8") << "h/01/7-9"
                                             << "readers: 9 is not 0 to 8";
        // Unlike controllers, readers take no leading zero.
        QTest::newRow("two-digit reader") << "h/01/01"
                                          << "readers: '01' is not a number from 0 to 8";
        QTest::newRow("space in list") << "h/01/1, 2"
                                       << "readers: ' 2' is not a number from 0 to 8";
    }

    void refusesMalformedTargets()
    {
        QFETCH(QString, text);
        QFETCH(QString, why);
        QString reason;
        // Must come before the comparison, as this call fills in reason.
        QVERIFY(!parseSiteTarget(text, &reason));
        QCOMPARE(reason, why);
    }

    void readsATargetsFile()
    {
        // Covers a comment line, a blank line, leading blanks, a trailing comment and a CRLF
        // ending. The last line would be a valid target if the '#' did not disable it.
        const QString text = QStringLiteral("# the north building\n"
                                            "\n"
                                            "  10.1.0.5/01-02/1   # lobby\n"
                                            "\t127.0.0.1:5002/00/0,8\r\n"
                                            "#127.0.0.1/99/8\n");
        const SiteTargetFile file = parseSiteTargetLines(text, QStringLiteral("site.txt"));
        QCOMPARE(file.error, QString());
        QCOMPARE(file.targets.size(), 2);
        QCOMPARE(file.targets[0].host, QStringLiteral("10.1.0.5"));
        QCOMPARE(file.targets[0].controllers, (QList<int>{1, 2}));
        QCOMPARE(file.targets[1].port, std::optional<quint16>(5002));
        QCOMPARE(file.targets[1].readers, (QList<int>{0, 8}));
    }

    void aBadFileLineIsNamedAndNothingIsKept()
    {
        const SiteTargetFile file = parseSiteTargetLines(
            QStringLiteral("h/01/1\n# fine\nh/01/9 # oops\nh/02/1\n"), QStringLiteral("site.txt"));
        QCOMPARE(file.error,
                 QStringLiteral("site.txt:3: bad target 'h/01/9': readers: 9 is not 0 to 8"));
        QVERIFY(file.targets.isEmpty());
    }

    void groupsByBusInOrderEachReaderOnce()
    {
        QList<SiteTarget> targets;
        // With default port 5001, "b/02/1,0" opens b:5001 with 2/1 and 2/0, "B/02/0-2" adds only
        // 2/2, and "b:5001/00/1" adds 0/1. a:5002 comes before a:5001 because it was met first.
        for (const char *text : {"b/02/1,0", "a:5002/01/3", "B/02/0-2", "a/01/3", "b:5001/00/1"}) {
            QString why;
            const auto target = parseSiteTarget(QString::fromLatin1(text), &why);
            QVERIFY2(target, qPrintable(why));
            targets.append(*target);
        }
        // The host's case does not split a bus, and an explicit default port is that bus too;
        // a reader named twice is set once, where it first appears.
        QCOMPARE(describe(groupSiteTargets(targets, 5001)),
                 (QStringList{"b:5001 2/1 2/0 2/2 0/1", "a:5002 1/3", "a:5001 1/3"}));
    }

    // Every spelling of one address on one port is one bus, under the spelling met first; another
    // address or another port is another bus.
    void spellingsOfOneAddressAreOneBus()
    {
        QList<SiteTarget> targets;
        for (const char *text : {"127.0.0.1/01/1", "127.1/01/2", "2130706433/01/1,3",
                                 "0x7f000001/02/0", "127.0.0.2/01/1", "127.1:5002/01/1"}) {
            QString why;
            const auto target = parseSiteTarget(QString::fromLatin1(text), &why);
            QVERIFY2(target, qPrintable(why));
            targets.append(*target);
        }
        QCOMPARE(describe(groupSiteTargets(targets, 5001)),
                 (QStringList{"127.0.0.1:5001 1/1 1/2 1/3 2/0", "127.0.0.2:5001 1/1",
                              "127.1:5002 1/1"}));

        // Names by the addresses found for them; a name not found stays a bus of its own.
        for (const char *text : {"Gate/03/1", "lost/04/1", "127.0.0.2/05/1"}) {
            QString why;
            targets.append(*parseSiteTarget(QString::fromLatin1(text), &why));
        }
        const QHash<QString, quint32> found{{QStringLiteral("gate"), 0x7f000001}};
        QCOMPARE(describe(groupSiteTargets(targets, 5001, found)),
                 (QStringList{"127.0.0.1:5001 1/1 1/2 1/3 2/0 3/1", "127.0.0.2:5001 1/1 5/1",
                              "127.1:5002 1/1", "lost:5001 4/1"}));
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSiteTargets)
#include "tst_sitetargets.moc"
