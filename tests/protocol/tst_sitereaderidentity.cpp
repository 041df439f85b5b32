// One reader, one row: a site file's rows are the same reader when their hosts have one address,
// however each row spells it, and the state keys a reader by that address.

#include "protocol/sitefile.h"

#include <QHash>
#include <QTest>

using namespace lanvor;

using NameAddresses = QHash<QString, quint32>;

namespace {

constexpr quint32 Loopback = 0x7F000001;

// Puts the header in front of the rows, so the first row given is row 2 in every expected error.
// An empty cell after the host is an empty port, which the expected keys show as 5001.
SiteFile read(const QByteArray &rows, const NameAddresses &names = {})
{
    SiteReadOptions options;
    options.fileName = QStringLiteral("site.csv");
    options.wireCodePage = QStringLiteral("CP1252");
    // An empty table leaves addressOf unset. That is a different case from a lookup that finds
    // nothing, and differentReadersAreNot() has a row for each.
    if (!names.isEmpty())
        options.addressOf = [names](const QString &name) -> std::optional<quint32> {
            // The match is exact in case and the tables hold lower-case names, so Controller.Test
            // is found only if the reading code asks for it in lower case.
            const auto found = names.constFind(name);
            return found == names.cend() ? std::nullopt : std::optional<quint32>(*found);
        };
    return readSiteFile("door,host,port,controller,reader,message\n" + rows, options);
}

} // namespace

// Each _data slot fills a table, and Qt Test runs the slot of the same name once for each of its
// rows. Most cases go through read() and compare whole lists of errors or reader keys; the last
// two subjects, siteHostNames() and canonicalReaderKey(), are called directly and have to agree
// with the same rules for spelling and case.
class TestSiteReaderIdentity : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The later row is the one reported, at its host column, and the message names the earlier row
    // with the address, port and ids they share.
    void sameReaderIsAnError_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<NameAddresses>("names");
        QTest::addColumn<QStringList>("errors");

        // Spellings of one IPv4 address.
        QTest::newRow("short dotted, then dotted quad")
            << QByteArray("A,127.1,,61,1,Hi\n"
                          "B,127.0.0.1,,61,1,Hi\n")
            << NameAddresses()
            << QStringList{"site.csv:3:host: the same reader as row 2 (127.0.0.1:5001 61/1)"};
        // Row 3 is the match for row 5: Lift differs by its reader and Gate by its controller. The
        // empty port on row 3 equals the 5001 written on row 5.
        QTest::newRow("one number, after other doors")
            << QByteArray("Lift,127.0.0.1,,61,2,Hi\n"
                          "A,127.0.0.1,,61,1,Hi\n"
                          "Gate,127.0.0.1,,62,1,Hi\n"
                          "B,2130706433,5001,61,1,Hi\n")
            << NameAddresses()
            << QStringList{"site.csv:5:host: the same reader as row 3 (127.0.0.1:5001 61/1)"};
        // 0x0A and 012 are both 10, and in 012.0.5 the last part fills the two low bytes, giving
        // 10.0.0.5. Controllers 7 and 07 are one id. Row 4 is reported against row 2, not row 3,
        // so a refused row does not become the one that others are compared with.
        QTest::newRow("hex and octal parts, each against the first row")
            << QByteArray("A,10.0.0.5,4000,07,0,Hi\n"
                          "B,0x0A.0.0.5,4000,7,0,Hi\n"
                          "C,012.0.5,4000,07,0,Hi\n")
            << NameAddresses()
            << QStringList{"site.csv:3:host: the same reader as row 2 (10.0.0.5:4000 07/0)",
                           "site.csv:4:host: the same reader as row 2 (10.0.0.5:4000 07/0)"};
        // Once case is ignored, the two hosts are the same text, so the plainer message at the
        // reader column is expected, with no address to explain the match.
        QTest::newRow("upper-case hex is the same spelling as lower-case")
            << QByteArray("A,0x7f.1,,01,1,Hi\n"
                          "B,0X7F.1,,01,1,Hi\n")
            << NameAddresses()
            << QStringList{"site.csv:3:reader: door 'A' on row 2 has this reader already"};

        // A name the run looked up is its address.
        QTest::newRow("a name found, then its address")
            << QByteArray("A,Controller.Test,,01,1,Hi\n"
                          "B,127.0.0.1,,01,1,Hi\n")
            << NameAddresses{{"controller.test", Loopback}}
            << QStringList{"site.csv:3:host: the same reader as row 2 (127.0.0.1:5001 01/1)"};
        // 0x0A000005 is 10.0.0.5. Neither row writes that address, so the message has to give the
        // one looked up.
        QTest::newRow("two names of one address")
            << QByteArray("A,gate.test,,01,1,Hi\n"
                          "B,lobby.test,,01,1,Hi\n")
            << NameAddresses{{"gate.test", 0x0A000005}, {"lobby.test", 0x0A000005}}
            << QStringList{"site.csv:3:host: the same reader as row 2 (10.0.0.5:5001 01/1)"};
    }

    void sameReaderIsAnError()
    {
        QFETCH(QByteArray, rows);
        QFETCH(NameAddresses, names);
        QFETCH(QStringList, errors);
        const SiteFile site = read(rows, names);
        // The whole list is compared: an extra error, a missing one or another order fails the
        // case.
        QCOMPARE(site.errors, errors);
        // One bad row empties the doors of the whole file, those of its good rows too, such as
        // Lift and Gate above.
        QVERIFY(site.doors.isEmpty());
    }

    // The expected keys are address:port/controller/reader, one for each door in the order of the
    // file.
    void differentReadersAreNot_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<NameAddresses>("names");
        QTest::addColumn<QStringList>("keys");

        // The two ids must stay apart in the key. Folded into one number as controller * 8 +
        // reader, both rows would give 8.
        QTest::newRow("controller 00 reader 8, controller 01 reader 0")
            << QByteArray("A,127.1,,00,8,Hi\n"
                          "B,127.0.0.1,,01,0,Hi\n")
            << NameAddresses() << QStringList{"127.0.0.1:5001/00/8", "127.0.0.1:5001/01/0"};
        // One address and the same ids on three ports are three readers; 65535 is the highest port
        // allowed.
        QTest::newRow("ports") << QByteArray("A,127.1,5001,01,1,Hi\n"
                                             "B,127.0.0.1,5002,01,1,Hi\n"
                                             "C,127.0.0.1,65535,01,1,Hi\n")
                               << NameAddresses()
                               << QStringList{"127.0.0.1:5001/01/1", "127.0.0.1:5002/01/1",
                                              "127.0.0.1:65535/01/1"};
        // In 127.2 the last part fills the three low bytes, hence 127.0.0.2. The lowest and
        // highest addresses must count as ordinary ones, not as a sign that there is none.
        QTest::newRow("addresses: 127.2 is 127.0.0.2")
            << QByteArray("A,127.2,,01,1,Hi\n"
                          "B,127.0.0.1,,01,1,Hi\n"
                          "C,0.0.0.0,,01,1,Hi\n"
                          "D,255.255.255.255,,01,1,Hi\n")
            << NameAddresses()
            << QStringList{"127.0.0.2:5001/01/1", "127.0.0.1:5001/01/1", "0.0.0.0:5001/01/1",
                           "255.255.255.255:5001/01/1"};
        // The lookup is set but has no lost.test, so the key falls back to the name in lower case.
        // Row C would clash with row A if a miss were taken as address 0.
        QTest::newRow("a name not found is its own reader")
            << QByteArray("A,Lost.Test,,01,1,Hi\n"
                          "B,127.0.0.1,,01,1,Hi\n"
                          "C,0.0.0.0,,01,1,Hi\n")
            << NameAddresses{{"controller.test", Loopback}}
            << QStringList{"lost.test:5001/01/1", "127.0.0.1:5001/01/1", "0.0.0.0:5001/01/1"};
        QTest::newRow("names without a lookup")
            << QByteArray("A,controller.test,,01,1,Hi\n"
                          "B,127.0.0.1,,01,1,Hi\n"
                          "C,other.test,,01,1,Hi\n")
            << NameAddresses()
            << QStringList{"controller.test:5001/01/1", "127.0.0.1:5001/01/1",
                           "other.test:5001/01/1"};
        // A part above 255, five parts, and a hex prefix without digits are no addresses, yet no
        // errors either: each is kept as a host name.
        QTest::newRow("not an IPv4 address: a name")
            << QByteArray("A,127.0.0.256,,01,1,Hi\n"
                          "B,1.2.3.4.5,,01,1,Hi\n"
                          "C,0x,,01,1,Hi\n")
            << NameAddresses()
            << QStringList{"127.0.0.256:5001/01/1", "1.2.3.4.5:5001/01/1", "0x:5001/01/1"};
    }

    void differentReadersAreNot()
    {
        QFETCH(QByteArray, rows);
        QFETCH(NameAddresses, names);
        QFETCH(QStringList, keys);
        const SiteFile site = read(rows, names);
        QCOMPARE(site.errors, QStringList());
        QStringList got;
        for (const SiteDoor &door : site.doors)
            got.append(door.readerKey());
        QCOMPARE(got, keys);
    }

    // The host as written is what the link connects to; the bus is the address.
    void doorKeepsItsHostAndGoesByItsAddress()
    {
        const SiteFile site = read("A,127.1,,01,1,Hi\n"
                                   "B,Controller.Test,7000,02,3,Hi\n",
                                   {{"controller.test", Loopback}});
        QCOMPARE(site.errors, QStringList());
        // Checked before the indexing below, since a failed QCOMPARE leaves the function and
        // doors[1] needs two doors.
        QCOMPARE(site.doors.size(), 2);
        QCOMPARE(site.doors[0].host, QStringLiteral("127.1"));
        QCOMPARE(site.doors[0].busKey(), QStringLiteral("127.0.0.1:5001"));
        QCOMPARE(site.doors[1].host, QStringLiteral("Controller.Test"));
        QCOMPARE(site.doors[1].address, QStringLiteral("127.0.0.1"));
        // The bus key is address and port without the ids, and it uses the address looked up
        // although host keeps the name as written.
        QCOMPARE(site.doors[1].busKey(), QStringLiteral("127.0.0.1:7000"));
    }

    // What a run looks up before it reads: each name once, addresses never.
    void hostNamesToLookUp()
    {
        SiteReadOptions options;
        // B, C and G spell one name in three cases, D is quoted, and A and E are addresses. F has
        // a space, so it is no host name and is left out. The upper-case HOST header and the
        // semicolons have to be recognised here as well.
        const QByteArray file = "Door;Port;HOST;controller;reader\n"
                                "A;;127.1;1;1\n"
                                "B;;Gate.Test;1;1\n"
                                "C;;gate.test;1;2\n"
                                "D;;\"lobby.test\";1;1\n"
                                "E;;2130706433;1;1\n"
                                "F;;bad host;1;1\n"
                                "G;;GATE.TEST;1;3\n";
        QCOMPARE(siteHostNames(file, options), (QStringList{"gate.test", "lobby.test"}));
    }

    void canonicalReaderKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("canonical");

        QTest::newRow("short dotted") << "127.1:5001/01/1"
                                      << "127.0.0.1:5001/01/1";
        QTest::newRow("one number") << "2130706433:5001/01/1"
                                    << "127.0.0.1:5001/01/1";
        QTest::newRow("hex, upper case") << "0X7F.0.0.1:5001/99/8"
                                         << "127.0.0.1:5001/99/8";
        QTest::newRow("dotted quad as it is") << "10.0.0.5:4000/07/0"
                                              << "10.0.0.5:4000/07/0";
        QTest::newRow("name in lower case") << "Controller.TEST:5001/01/1"
                                            << "controller.test:5001/01/1";
        // The port loses its leading zero, the controller is padded to two digits and the reader
        // stays one digit.
        QTest::newRow("ids as a door writes them") << "127.1:05001/1/1"
                                                   << "127.0.0.1:5001/01/1";

        // Not a key: as it is.
        QTest::newRow("empty") << ""
                               << "";
        // A text that is not a whole key is not repaired in part: 127.1 stays short here.
        QTest::newRow("no port") << "127.1/01/1"
                                 << "127.1/01/1";
        QTest::newRow("no reader") << "127.1:5001/01"
                                   << "127.1:5001/01";
        // This row and the next lie just outside the ports 1 to 65535.
        QTest::newRow("port 0") << "127.1:0/01/1"
                                << "127.1:0/01/1";
        QTest::newRow("port too large") << "127.1:65536/01/1"
                                        << "127.1:65536/01/1";
        QTest::newRow("controller 100") << "127.1:5001/100/1"
                                        << "127.1:5001/100/1";
        // Reader 8 is accepted above, so 9 is the first number past the end.
        QTest::newRow("reader 9") << "127.1:5001/01/9"
                                  << "127.1:5001/01/9";
        // The capitals stay too, because lower case is applied only to a key that is valid.
        QTest::newRow("not a host") << "Bad Host:5001/01/1"
                                    << "Bad Host:5001/01/1";
        QTest::newRow("IPv6") << "::1:5001/01/1"
                              << "::1:5001/01/1";
    }

    void canonicalReaderKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, canonical);
        QCOMPARE(canonicalReaderKey(key), canonical);
    }
};

QTEST_GUILESS_MAIN(TestSiteReaderIdentity)
#include "tst_sitereaderidentity.moc"
