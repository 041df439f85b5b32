/*
 * Checks how text becomes a port number and how error messages are worded for display. Each
 * function ending in _data builds a table, and Qt Test then runs the function of the same name
 * once per row, with QFETCH reading the columns by name. Conversion runs in two steps, text to a
 * 32-bit integer and that integer to a 16-bit port, and both results are checked.
 */
#include "link/porttext.h"
#include "link/socketerrors.h"

#include <QTest>

using namespace lanvor;

class TestPortText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void conversion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // For rows with valid false, value and port are fillers that are never compared.
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("port");

        QTest::newRow("plain") << "5001" << true << 5001 << 5001;
        QTest::newRow("leading blanks") << " 12" << true << 12 << 12;
        QTest::newRow("plus") << "+80" << true << 80 << 80;
        QTest::newRow("minus one wraps") << "-1" << true << -1 << 65535;
        // The port is the low 16 bits of the integer: 99999 - 65536 = 34463. In the same way -16
        // gives 65536 - 16 = 65520.
        QTest::newRow("above 65535 wraps") << "99999" << true << 99999 << 34463;
        QTest::newRow("dollar hex") << "$FFFF" << true << 0xFFFF << 65535;
        QTest::newRow("0x hex") << "0x10" << true << 16 << 16;
        QTest::newRow("x hex") << "x1f" << true << 31 << 31;
        QTest::newRow("negative hex") << "-$10" << true << -16 << 65520;
        // Hex may fill all 32 bits and is read as two's complement, so eight F digits give -1.
        // Decimal text has to fit a signed int, which is why 2147483648 fails further down.
        QTest::newRow("hex 32-bit pattern") << "$FFFFFFFF" << true << -1 << 65535;
        QTest::newRow("int max") << "2147483647" << true << 2147483647 << 65535;
        // The low 16 bits of 0x80000000 are all zero, hence port 0.
        QTest::newRow("int min") << "-2147483648" << true << int(-2147483648LL) << 0;
        QTest::newRow("leading zeros") << "0080" << true << 80 << 80;

        QTest::newRow("empty") << "" << false << 0 << 0;
        QTest::newRow("letters") << "abc" << false << 0 << 0;
        QTest::newRow("trailing blank") << "12 " << false << 0 << 0;
        QTest::newRow("tab is not a blank") << "\t12" << false << 0 << 0;
        QTest::newRow("sign only") << "-" << false << 0 << 0;
        QTest::newRow("prefix only") << "$" << false << 0 << 0;
        QTest::newRow("0x only") << "0x" << false << 0 << 0;
        QTest::newRow("decimal overflow") << "4294967296" << false << 0 << 0;
        QTest::newRow("int max plus one") << "2147483648" << false << 0 << 0;
        QTest::newRow("hex overflow") << "$100000000" << false << 0 << 0;
        QTest::newRow("hex digits without prefix") << "1F" << false << 0 << 0;
        // These are digits to Unicode but not ASCII digits, so a Unicode digit test would wrongly
        // let them through.
        QTest::newRow("full-width digits") << QString::fromUtf8("１２") << false << 0 << 0;
    }

    void conversion()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        QFETCH(int, port);
        const auto result = textToInteger(text);
        // A failed QCOMPARE returns from the test, so an empty result is never dereferenced below.
        QCOMPARE(result.has_value(), valid);
        if (valid) {
            QCOMPARE(*result, value);
            QCOMPARE(int(portFromInteger(*result)), port);
        }
    }

    void errorTexts_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("not an integer")
            << notAnIntegerText("abc") << "'abc' is not a valid integer value.";
        QTest::newRow("empty port") << notAnIntegerText("") << "'' is not a valid integer value.";
        QTest::newRow("refused") << asyncSocketErrorText(10061)
                                 << "Asynchronous socket error 10061.";
        // The closing quote is 0x27, below the period's 0x2E, so nothing is appended.
        QTest::newRow("lookup ends in quote")
            << windowsSocketErrorText(11001, "ASync Lookup")
            << "Windows socket error: No such host is known (11001), on API 'ASync Lookup'";
        QTest::newRow("no address") << noAddressText() << "No address specified.";
        QTest::newRow("ends in period") << QString("Done.") << "Done.";
        // Only a last character above "." gets the period, whatever kind of character it is.
        QTest::newRow("ends in colon") << QString("Host:") << "Host:.";
        // Slash is 0x2F, the first character above the period; hyphen, 0x2D, is the last one below
        // it.
        QTest::newRow("ends in slash") << QString("path/") << "path/.";
        QTest::newRow("ends in hyphen") << QString("a-") << "a-";
        QTest::newRow("ends in comma") << QString("a,") << "a,";
        QTest::newRow("ends in blank") << QString("a ") << "a ";
        QTest::newRow("ends in a Chinese character")
            << QString::fromUtf8("连接失败") << QString::fromUtf8("连接失败.");
        QTest::newRow("empty stays empty") << QString() << QString();
    }

    void errorTexts()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(errorDisplayText(message), shown);
    }
};

QTEST_GUILESS_MAIN(TestPortText)
#include "tst_porttext.moc"
