/*
 * Checks the exact bytes of the command lines sent to a reader and the plans that string them
 * together with pauses. A line consists of the reader's address, a command letter and a payload
 * that is filled up or cut to the field's width. A plan lists such lines in sending order, with
 * the milliseconds to wait after each. Expected bytes are written out by hand, so a change to the
 * format shows up here.
 */
#include "protocol/actions.h"
#include "protocol/commandline.h"

#include <QTest>

using namespace lanvor;

namespace {

// The two parts land on either side of the "J": "01" and "1" make lines that begin "RE1-01J1".
const Address Reader011{"01", "1"};

QByteArray fill(int n)
{
    return QByteArray(n, '\x7f');
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fillConstants()
    {
        // The fills are as long as the widest fields that use them, 128 and 16 bytes of 7F.
        QCOMPARE(PadLong, fill(128));
        QCOMPARE(PadShort, fill(16));
    }

    void lines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("expected");

        // The worked examples
        QTest::newRow("message Welcome")
            << setMessageLine(Reader011, "Welcome")
            << QByteArray::fromHex("5245312D30314A314C34") + "Welcome" + fill(121);
        // Mode 1 gives "RE1-01J1L1", the same ten bytes that open a title line. The 16 payload
        // bytes after them are the difference.
        QTest::newRow("mode text title")
            << setModeLine(Reader011, 1) << QByteArray::fromHex("5245312D30314A314C31");
        QTest::newRow("show Hello")
            << showMessageLine(Reader011, "Hello") << QByteArray("RE1-01J1H") + "Hello" + fill(59);
        // A segment is 32 bytes sent as 64 hex digits: "0FA0" for the first two bytes and 60 zeros
        // for the other 30.
        QTest::newRow("segment 3")
            << titleIconSegmentLine(Reader011, 3, QByteArray::fromHex("0FA0") + QByteArray(30, 0))
            << QByteArray("RE1-01J1M3") + "0FA0" + QByteArray(60, '0');

        // Fills and cuts count bytes
        QTest::newRow("empty title is clear title")
            << setTitleLine(Reader011, "") << clearTitleLine(Reader011);
        QTest::newRow("clear title") << clearTitleLine(Reader011) << "RE1-01J1L1" + fill(16);
        QTest::newRow("clear install") << clearInstallLine(Reader011) << "RE1-01J1L3" + fill(16);
        QTest::newRow("clear message") << clearMessageLine(Reader011) << "RE1-01J1L4" + fill(128);
        QTest::newRow("title exactly 16") << setTitleLine(Reader011, "ABCDEFGHIJKLMNOP")
                                          << QByteArray("RE1-01J1L1ABCDEFGHIJKLMNOP");
        QTest::newRow("title over 16 is cut") << setTitleLine(Reader011, "ABCDEFGHIJKLMNOPQRS")
                                              << QByteArray("RE1-01J1L1ABCDEFGHIJKLMNOP");
        // Blanks at both ends belong to the text: " Office " is 8 bytes, so 8 fill bytes follow.
        QTest::newRow("install kept blanks")
            << setInstallLine(Reader011, " Office ") << "RE1-01J1L3 Office " + fill(8);
        QTest::newRow("message 128") << setMessageLine(Reader011, QByteArray(130, 'x'))
                                     << "RE1-01J1L4" + QByteArray(128, 'x');
        QTest::newRow("show 16 bytes") << showMessageLine(Reader011, QByteArray(16, 's'))
                                       << "RE1-01J1H" + QByteArray(16, 's') + fill(48);
        QTest::newRow("show 64 bytes")
            << showMessageLine(Reader011, QByteArray(70, 's')) << "RE1-01J1H" + QByteArray(64, 's');
        // "A" and eight GBK characters: the eighth is cut in half
        QTest::newRow("double-byte cut")
            << setTitleLine(Reader011, "A" + QByteArray::fromHex("c4e3").repeated(8))
            << "RE1-01J1L1A" + QByteArray::fromHex("c4e3").repeated(7) + "\xc4";

        // Selections missing from the lists
        QTest::newRow("mode without selection")
            << setModeLine(Reader011, -1) << QByteArray("RE1-01J1L-1");
        // An empty second part leaves nothing between "J" and "L"; the line is built all the same.
        QTest::newRow("no reader selected")
            << setModeLine({"07", ""}, 2) << QByteArray("RE1-07JL2");
        QTest::newRow("segment hex upper case with zeros")
            << titleIconSegmentLine({"99", "8"}, 7,
                                    QByteArray::fromHex("05ab") + QByteArray(30, '\xff'))
            << "RE1-99J8M705AB" + QByteArray("FF").repeated(30);
    }

    void lines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, expected);
        QCOMPARE(line.toHex(' '), expected.toHex(' '));
    }

    void plans_data()
    {
        QTest::addColumn<ActionPlan>("plan");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QList<int>>("pauses");

        // The title needs 1000 ms before the mode line follows; nothing follows the mode line, so
        // its pause is 0.
        QTest::newRow("title then mode")
            << setTitlePlan(Reader011, "ABCDE", 1)
            << QList<QByteArray>{"RE1-01J1L1ABCDE" + fill(11), "RE1-01J1L1"} << QList<int>{1000, 0};
        QTest::newRow("title with no title mode")
            << setTitlePlan(Reader011, "ORVEN", 0)
            << QList<QByteArray>{"RE1-01J1L1ORVEN" + fill(11), "RE1-01J1L0"} << QList<int>{1000, 0};
        // Clearing waits 800 ms, less than setting a title, and a mode of -1 is passed on as it
        // is.
        QTest::newRow("clear title then mode")
            << clearTitlePlan(Reader011, -1)
            << QList<QByteArray>{"RE1-01J1L1" + fill(16), "RE1-01J1L-1"} << QList<int>{800, 0};
        // Without an icon the plan ends after the mode line, which keeps its 1000 ms pause.
        QTest::newRow("icon without a file") << titleIconPlan(Reader011, 2, std::nullopt)
                                             << QList<QByteArray>{"RE1-01J1L2"} << QList<int>{1000};
        QTest::newRow("show") << showMessagePlan(Reader011, "Hi")
                              << QList<QByteArray>{"RE1-01J1HHi" + fill(62)} << QList<int>{0};
    }

    void plans()
    {
        QFETCH(ActionPlan, plan);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QList<int>, pauses);
        // Checked first, because a failure returns before the loop could index past the end of the
        // plan.
        QCOMPARE(plan.lines.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            QCOMPARE(plan.lines[i].bytes, lines[i]);
            QCOMPARE(plan.lines[i].pauseAfterMs, pauses[i]);
        }
    }

    void iconPlanSendsModeThenEightSegments()
    {
        TitleIcon icon;
        icon.TitleIconSegments.fill(0);
        // Segments are 32 bytes long, so byte 160 is the first byte of segment 5. The mark shows
        // whether the right bytes go into the right line.
        icon.TitleIconSegments[32 * 5] = 0x81;
        const ActionPlan plan = titleIconPlan(Reader011, 1, icon);
        QCOMPARE(plan.lines.size(), 9);
        QCOMPARE(plan.lines[0].bytes, QByteArray("RE1-01J1L1"));
        for (int s = 0; s < 8; ++s) {
            const PlannedLine &line = plan.lines[s + 1];
            // "RE1-01J1M" and the segment digit are 10 bytes, and 64 hex digits make 74.
            QCOMPARE(line.bytes.size(), 74);
            QVERIFY(line.bytes.startsWith("RE1-01J1M" + QByteArray::number(s)));
            QCOMPARE(line.pauseAfterMs, 1000);
        }
        QCOMPARE(plan.lines[6].bytes.mid(10, 2), QByteArray("81"));
        // Nine lines of 1000 ms each, the mode line and the last segment included.
        QCOMPARE(plan.durationMs(), 9000);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
