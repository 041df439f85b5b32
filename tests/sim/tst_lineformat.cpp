// The headless output scripts read, and the escaped bytes of the window's log.

#include "protocol/codepage.h"
#include "protocol/commandline.h"
#include "protocol/linedecoder.h"
#include "sim/lineformat.h"
#include "sim/simserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace lanvor;

namespace {

const Address Reader01{"01", "1"};
// A fixed sender address, so that the expected JSON can be written out in full.
const QString Peer = QStringLiteral("127.0.0.1:40000");

// Takes bytes through the decoder and then jsonLine(), as a received line would go. QCOMPARE and
// QVERIFY return without a value and cannot be used in a function that has a result, so a wrong
// number of lines is returned as text, which then shows up in the caller's comparison.
QByteArray jsonOf(const QByteArray &line)
{
    const CodePage codePage(QStringLiteral("CP936"));
    const QList<DecodedLine> lines = decodeBurst(line, codePage);
    if (lines.size() != 1)
        return "expected one line, got " + QByteArray::number(lines.size());
    // The size check above makes first() valid. The fourth field, the listening address, is left
    // out here, and the JSON is then expected without a "listen" key.
    return jsonLine(ReceivedLine{lines.first(), Peer, {}});
}

} // namespace

class TestLineFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void json_data();
    void json();
    void jsonNamesTheListeningAddress_data();
    void jsonNamesTheListeningAddress();
    void jsonTextSurvivesAnyCharacter();
    void escapedBytes_data();
    void escapedBytes();
};

void TestLineFormat::json_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("expected");

    // The end shared by all rows, with the closing brace, so the expected strings below stop
    // before it. The result is compared byte for byte, which makes the order of the keys part of
    // the test.
    const QByteArray tail = R"(,"peer":"127.0.0.1:40000"})";
    QTest::newRow("message")
        << setMessageLine(Reader01, "Welcome")
        << R"({"controller":"01","reader":"1","command":"message","text":"Welcome")" + tail;
    QTest::newRow("clear message")
        << clearMessageLine(Reader01)
        << R"({"controller":"01","reader":"1","command":"message","text":"")" + tail;
    QTest::newRow("title")
        << setTitleLine(Reader01, "ORVEN")
        << R"({"controller":"01","reader":"1","command":"title","text":"ORVEN")" + tail;
    QTest::newRow("install")
        << setInstallLine(Reader01, "Office")
        << R"({"controller":"01","reader":"1","command":"install","text":"Office")" + tail;
    QTest::newRow("show") << showMessageLine(Reader01, "Hello")
                          << R"({"controller":"01","reader":"1","command":"show","text":"Hello")" +
                                 tail;
    QTest::newRow("mode 1") << setModeLine(Reader01, 1)
                            << R"({"controller":"01","reader":"1","command":"mode","mode":1)" +
                                   tail;
    QTest::newRow("mode -1") << setModeLine(Reader01, -1)
                             << R"({"controller":"01","reader":"1","command":"mode","mode":-1)" +
                                    tail;
    // An empty reader is still written, as "reader":"", so a script finds the same keys for each
    // readable line.
    QTest::newRow("no reader") << setModeLine({"07", ""}, 0)
                               << R"({"controller":"07","reader":"","command":"mode","mode":0)" +
                                      tail;
    // Two bytes and 30 zeros make the 32 of a segment, hence 4 and 60 digits. The raw string stops
    // inside the value, so the closing quote is added by hand before the tail.
    QTest::newRow("segment")
        << titleIconSegmentLine(Reader01, 3, QByteArray("\x0f\xa0") + QByteArray(30, '\0'))
        << R"({"controller":"01","reader":"1","command":"icon-segment","segment":3,"data":"0FA0)" +
               QByteArray(60, '0') + '"' + tail;
    // The six bytes include a control character and a quote, which hex digits keep out of the JSON
    // text. An unknown line has no controller or reader to report, so those keys are left out.
    QTest::newRow("unknown") << QByteArray("RE1-\x01\"", 6)
                             << R"({"command":"unknown","hex":"5245312d0122")" + tail;
}

void TestLineFormat::json()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, expected);
    QCOMPARE(jsonOf(line), expected);
}

// The buses of a site: the address the line came in on follows the sender's.
void TestLineFormat::jsonNamesTheListeningAddress_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QByteArray>("expected");

    // A bare literal streamed into a test row becomes a QString. That suits the "listen" column,
    // but the expected bytes need the explicit QByteArray to match their column's type.
    QTest::newRow("second bus")
        << setMessageLine(Reader01, "Hi") << "127.0.0.2:5001"
        << QByteArray(R"({"controller":"01","reader":"1","command":"message","text":"Hi",)"
                      R"("peer":"127.0.0.1:40000","listen":"127.0.0.2:5001"})");
    // The listening address is copied as it was given, square brackets included, and does not
    // depend on the form of the sender's address.
    QTest::newRow("IPv6") << setModeLine(Reader01, 1) << "[::1]:5002"
                          << QByteArray(
                                 R"({"controller":"01","reader":"1","command":"mode",)"
                                 R"("mode":1,"peer":"127.0.0.1:40000","listen":"[::1]:5002"})");
    // Unknown lines name the address too, so stray bytes can be traced to the bus they came in on.
    QTest::newRow("unknown line") << QByteArray("junk") << "127.0.0.3:5001"
                                  << QByteArray(
                                         R"({"command":"unknown","hex":"6a756e6b",)"
                                         R"("peer":"127.0.0.1:40000","listen":"127.0.0.3:5001"})");
}

void TestLineFormat::jsonNamesTheListeningAddress()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, listen);
    QFETCH(QByteArray, expected);
    const QList<DecodedLine> lines = decodeBurst(line, CodePage(QStringLiteral("CP936")));
    // QCOMPARE leaves the function when it fails, so first() below is not reached with an empty
    // list.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(jsonLine(ReceivedLine{lines.first(), Peer, {}, listen}), expected);
}

void TestLineFormat::jsonTextSurvivesAnyCharacter()
{
    // A backslash followed by the letter n stands right before a real line break, so an escape
    // that mixes up the two would show. The rest covers the quote, a tab, control characters, DEL
    // and text outside ASCII.
    const QString text = QStringLiteral("q\"b\\n\n\t\x01\x1f\x7f 中文");
    // The line is filled in by hand so that no field width, fill or code page changes the text
    // before jsonLine() gets it.
    DecodedLine line;
    line.command = Command::SetMessage;
    line.controller = "01";
    line.reader = "1";
    line.text = text;
    const QByteArray json = jsonLine(ReceivedLine{line, Peer, {}});
    // Scripts read one object per line, so a raw line break inside the text would cut the object
    // in two.
    QVERIFY2(!json.contains('\n'), json.constData());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The escapes themselves may take any valid form; what counts is that a JSON parser gets the
    // same text back.
    QCOMPARE(document.object().value(QStringLiteral("text")).toString(), text);
}

void TestLineFormat::escapedBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("printable") << QByteArray("RE1-01J1L0") << QStringLiteral("RE1-01J1L0");
    // The three bytes a\b come out as four characters. Without the doubling, a backslash in the
    // data could not be told from the start of an escape.
    QTest::newRow("backslash doubled") << QByteArray("a\\b") << QStringLiteral("a\\\\b");
    // 62 equal fill bytes shrink to one escape and a count, which keeps the log readable when a
    // short text sits in a long field.
    QTest::newRow("fill run counted")
        << QByteArray("Hi") + QByteArray(62, '\x7f') << QStringLiteral("Hi\\x7f{62}");
    // Three in a row are still written one by one, so a run has to be longer than this before it
    // is counted.
    QTest::newRow("short run spelt out")
        << QByteArray("\x7f\x7f\x7f", 3) << QStringLiteral("\\x7f\\x7f\\x7f");
    // The length is given because of the leading NUL. A carriage return becomes \x0d like other
    // control bytes, and the last two bytes stay escapes although together they form a character
    // in CP936: the log shows bytes, not text.
    QTest::newRow("control and high bytes")
        << QByteArray("\x00\r\xc4\xe3", 4) << QStringLiteral("\\x00\\x0d\\xc4\\xe3");
}

void TestLineFormat::escapedBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(escapeBytes(bytes), expected);
}

QTEST_GUILESS_MAIN(TestLineFormat)
#include "tst_lineformat.moc"
