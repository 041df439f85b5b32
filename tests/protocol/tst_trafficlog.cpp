/*
 * Checks the traffic log from single bytes up to whole files: escaping a command line, writing the
 * time, turning a LogEntry into one JSON line and back, tagging the lines of an action plan, and
 * reading logs from memory or from a stream. Most tests start from the record of doorTitle() or
 * the text of logLineWith() and change one thing, so a failure points at that change. The two
 * readers, parseTrafficLog and readTrafficLog, are held to the same answers. A log with one bad
 * line yields no entries, just the number of that line, counted from 1, and the error.
 */
#include "protocol/actions.h"
#include "protocol/trafficlog.h"

#include <QBuffer>
#include <QTest>

using namespace lanvor;

namespace {

const Address Reader011{"01", "1"};

// The offset is given explicitly, so the expected texts do not depend on the time zone of the
// machine that runs the tests.
QDateTime at(int hour, int minute, int second, int ms, int offsetSeconds = 8 * 3600)
{
    return QDateTime(QDate(2026, 12, 15), QTime(hour, minute, second, ms), Qt::OffsetFromUTC,
                     offsetSeconds);
}

// A title line has 16 bytes of text after its 10-byte prefix: "Door A" takes 6, and ten 0x7F bytes
// fill the rest.
LogEntry doorTitle()
{
    return LogEntry{at(10, 4, 5, 123),
                    "10.0.0.5",
                    5001,
                    "01",
                    "1",
                    Command::SetTitle,
                    "RE1-01J1L1Door A" + QByteArray(10, '\x7f')};
}

// A well-formed log line with one field replaced ("" as value removes it).
QByteArray logLineWith(const QByteArray &field, const QByteArray &value)
{
    // The values are raw JSON, so a caller replacing a string must supply its quotes too; this
    // lets a row put a number or null where text belongs.
    QList<std::pair<QByteArray, QByteArray>> fields{
        {"time", R"("2026-12-15T10:04:05.123+08:00")"},
        {"host", R"("10.0.0.5")"},
        {"port", "5001"},
        {"controller", R"("01")"},
        {"reader", R"("1")"},
        {"command", R"("mode")"},
        {"line", R"("RE1-01J1L1")"},
    };
    QByteArrayList parts;
    for (const auto &[name, defaultValue] : fields) {
        // No field has an empty name, so logLineWith("", "") returns the good line unchanged. The
        // result has no line feed; callers add one where they need it.
        if (name != field)
            parts.append('"' + name + "\":" + defaultValue);
        else if (!value.isEmpty())
            parts.append('"' + name + "\":" + value);
    }
    return '{' + parts.join(',') + '}';
}

} // namespace

class TestTrafficLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void escapedLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("escaped");
        QTest::newRow("printable as is")
            << QByteArray("RE1-01J1L1 \"x\"~") << QByteArray("RE1-01J1L1 \"x\"~");
        // The backslash is escaped although it is printable; otherwise a line that really held the
        // characters \x5C could not be told from an escape.
        QTest::newRow("backslash") << QByteArray("a\\b") << QByteArray("a\\x5Cb");
        QTest::newRow("fill") << QByteArray("\x7f\x7f") << QByteArray("\\x7F\\x7F");
        // The length is passed because the array begins with a zero byte, where a plain C string
        // would end.
        QTest::newRow("zero and controls")
            << QByteArray("\0\t\n\x1f", 4) << QByteArray("\\x00\\x09\\x0A\\x1F");
        QTest::newRow("gbk") << QByteArray("\xc3\xc5\xbd\xfb")
                             << QByteArray("\\xC3\\xC5\\xBD\\xFB");
        QTest::newRow("0xFF") << QByteArray("\xff") << QByteArray("\\xFF");
    }

    void escapedLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, escaped);
        // The qualifier is needed: inside this class the plain name means the test slot, which
        // hides the function.
        QCOMPARE(lanvor::escapedLine(bytes), escaped);
        QCOMPARE(unescapedLine(escaped), std::optional<QByteArray>(bytes));
    }

    void everyByteComesBack()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all += char(b);
        QCOMPARE(unescapedLine(lanvor::escapedLine(all)), std::optional<QByteArray>(all));
    }

    // errorAt counts from 0 and names the backslash that begins the bad escape, or the raw byte
    // that should have been escaped. "RE1\x7" therefore fails at 3, not at the missing second
    // digit.
    void badEscapes_data()
    {
        QTest::addColumn<QByteArray>("escaped");
        QTest::addColumn<int>("errorAt");
        QTest::newRow("one digit") << QByteArray("RE1\\x7") << 3;
        QTest::newRow("no digits") << QByteArray("RE1\\x") << 3;
        QTest::newRow("lone backslash") << QByteArray("RE1\\") << 3;
        QTest::newRow("not x") << QByteArray("a\\n41") << 1;
        QTest::newRow("not hexadecimal") << QByteArray("a\\xG0") << 1;
        QTest::newRow("raw DEL") << QByteArray("ab\x7f") << 2;
        QTest::newRow("raw tab") << QByteArray("\tb") << 0;
        QTest::newRow("raw high byte") << QByteArray("a\xe9") << 1;
    }

    void badEscapes()
    {
        QFETCH(QByteArray, escaped);
        QFETCH(int, errorAt);
        // Starts at -1, which no row expects, so a failure that leaves the position unset is
        // noticed.
        qsizetype at = -1;
        QCOMPARE(unescapedLine(escaped, &at), std::nullopt);
        QCOMPARE(at, errorAt);
    }

    // Escapes are written with capital digits but read in either case.
    void lowerCaseDigitsAreRead() { QCOMPARE(unescapedLine("\\x7f"), QByteArray("\x7f")); }

    void timeText_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("east") << at(10, 4, 5, 123) << QByteArray("2026-12-15T10:04:05.123+08:00");
        // The offset is -(10800 + 1800) = -12600 seconds, or -03:30. The 7 milliseconds must be
        // padded to three digits.
        QTest::newRow("west, half hour")
            << at(23, 59, 59, 7, -(3 * 3600 + 1800)) << QByteArray("2026-12-15T23:59:59.007-03:30");
        // UTC is written as +00:00 rather than Z, so the text has the same length for every offset
        // here.
        QTest::newRow("utc") << at(0, 0, 0, 0, 0) << QByteArray("2026-12-15T00:00:00.000+00:00");
    }

    void timeText()
    {
        QFETCH(QDateTime, time);
        QFETCH(QByteArray, text);
        QCOMPARE(logTimeText(time), text);
    }

    // A QDateTime in local time gives ISO text without an offset, so logTimeText has to add it.
    // Reading the text back must give the same instant in whatever zone the test runs.
    void localTimeCarriesItsOffset()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QByteArray text = logTimeText(now);
        QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)")
                     .match(QString::fromLatin1(text))
                     .hasMatch(),
                 text.constData());
        QCOMPARE(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs), now);
    }

    // The comparison is byte for byte, so it fixes the field order and the closing line feed. The
    // line is escaped first and then written as a JSON string, which doubles the backslash: byte
    // 0x7F appears in the file as \\x7F.
    void logLineIsOneObjectInTheFieldOrder()
    {
        QCOMPARE(logLineText(doorTitle()),
                 QByteArray(R"({"time":"2026-12-15T10:04:05.123+08:00","host":"10.0.0.5",)"
                            R"("port":5001,"controller":"01","reader":"1","command":"title",)"
                            R"("line":"RE1-01J1L1Door A)") +
                     QByteArray(R"(\\x7F)").repeated(10) + "\"}\n");
    }

    void entriesComeBackWhole_data()
    {
        QTest::addColumn<LogEntry>("entry");
        QTest::newRow("title") << doorTitle();
        LogEntry odd = doorTitle();
        odd.host = QStringLiteral("odd \"host\" \\ name");
        odd.reader = "";
        // The 12 bytes include the final zero, which the length keeps. They are not a whole
        // clear-title line, yet parseLogLine must return them: whether line and command agree is
        // tested through lineMismatch and the whole-log readers.
        odd.line = QByteArray("RE1-01JL1\"\\\0", 12);
        odd.command = Command::ClearTitle;
        QTest::newRow("quotes, backslashes, empty reader") << odd;
        LogEntry segment = doorTitle();
        segment.command = Command::TitleIconSegment;
        segment.line = "RE1-01J1M7" + QByteArray(64, '0');
        // 65535 is the highest port a record may hold; malformedLogs has the refusal of 65536.
        segment.port = 65535;
        QTest::newRow("icon segment, highest port") << segment;
    }

    void entriesComeBackWhole()
    {
        QFETCH(LogEntry, entry);
        const QByteArray text = logLineText(entry);
        QVERIFY(text.endsWith('\n'));
        QString error;
        // parseLogLine gets the record without its line feed.
        const auto parsed = parseLogLine(text.chopped(1), &error);
        QVERIFY2(parsed, qPrintable(error));
        QCOMPARE(*parsed, entry);
        // QDateTime calls two times equal when they are the same instant, so 10:04 at +08:00
        // equals 02:04 UTC. The offset needs its own check.
        QCOMPARE(parsed->time.offsetFromUtc(), entry.time.offsetFromUtc());
    }

    void everyCommandHasItsName()
    {
        const QByteArrayList names{"mode",          "title",         "clear-title",
                                   "install",       "clear-install", "message",
                                   "clear-message", "show",          "icon-segment"};
        // With equal counts, and each name found in the list and leading back to its own command,
        // no two commands can share a name and none of the names is left over.
        QCOMPARE(int(commandLayouts().size()), int(names.size()));
        for (const CommandLayout &layout : commandLayouts()) {
            const QByteArray name = commandName(layout.command);
            QVERIFY(names.contains(name));
            QCOMPARE(commandFromName(name), std::optional<Command>(layout.command));
        }
        // Names are matched with regard to case.
        QCOMPARE(commandFromName("Mode"), std::nullopt);
    }

    void plansTagEachLine_data()
    {
        QTest::addColumn<ActionPlan>("plan");
        QTest::addColumn<QByteArrayList>("commands");
        QTest::newRow("mode") << setModePlan(Reader011, 1) << QByteArrayList{"mode"};
        // Setting or clearing a title takes two lines, the title first and then the mode, so each
        // line must carry its own command rather than one for the whole plan.
        QTest::newRow("title") << setTitlePlan(Reader011, "T", 1)
                               << QByteArrayList{"title", "mode"};
        QTest::newRow("clear title")
            << clearTitlePlan(Reader011, 1) << QByteArrayList{"clear-title", "mode"};
        QTest::newRow("install") << setInstallPlan(Reader011, "I") << QByteArrayList{"install"};
        QTest::newRow("clear install")
            << clearInstallPlan(Reader011) << QByteArrayList{"clear-install"};
        QTest::newRow("message") << setMessagePlan(Reader011, "M") << QByteArrayList{"message"};
        QTest::newRow("clear message")
            << clearMessagePlan(Reader011) << QByteArrayList{"clear-message"};
        QTest::newRow("show") << showMessagePlan(Reader011, "S") << QByteArrayList{"show"};
        // The icon plan goes the other way round: the mode line comes first, then one line for
        // each of the eight segments.
        QTest::newRow("icon") << titleIconPlan(Reader011, 2, TitleIcon{})
                              << (QByteArrayList{"mode"} +
                                  QByteArrayList(8, QByteArray("icon-segment")));
        // Without an icon the plan keeps its mode line and sends no segments.
        QTest::newRow("icon file missing")
            << titleIconPlan(Reader011, 2, std::nullopt) << QByteArrayList{"mode"};
    }

    void plansTagEachLine()
    {
        QFETCH(ActionPlan, plan);
        QFETCH(QByteArrayList, commands);
        QCOMPARE(plan.lines.size(), commands.size());
        const QDateTime time = at(10, 0, 0, 0);
        for (int i = 0; i < plan.lines.size(); ++i) {
            // Command, address and bytes come from the plan, while host, port and time are handed
            // in by the caller and must pass through unchanged.
            const LogEntry entry = logEntryFor(plan, i, "127.0.0.1", 5001, time);
            QCOMPARE(commandName(entry.command), commands[i]);
            QCOMPARE(entry.line, plan.lines[i].bytes);
            QCOMPARE(entry.controller, QByteArray("01"));
            QCOMPARE(entry.reader, QByteArray("1"));
            QCOMPARE(entry.host, QString("127.0.0.1"));
            QCOMPARE(entry.port, quint16(5001));
            QCOMPARE(entry.time, time);
        }
    }

    void malformedLogs_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("errorLine");
        QTest::addColumn<QString>("error");
        const QByteArray good = logLineWith("", "") + '\n';

        // Not an object
        QTest::newRow("not JSON") << QByteArray("{\"time\":\n") << 1 << "not JSON";
        QTest::newRow("plain text") << QByteArray("RE1-01J1L1\n") << 1 << "not JSON";
        QTest::newRow("array") << QByteArray("[1,2]\n") << 1 << "not a JSON object";
        // An empty or blank line is an error when a record follows it; at the end of the log it is
        // accepted, as wellFormedLogs shows.
        QTest::newRow("empty line between") << good + "\n" + good << 2 << "empty line";
        QTest::newRow("blank line before a record") << good + "  \n" + good << 2 << "empty line";
        // Missing fields
        for (const char *field :
             {"time", "host", "port", "controller", "reader", "command", "line"}) {
            QTest::addRow("missing %s", field)
                << good + logLineWith(field, "") << 2
                << QStringLiteral("missing field \"%1\"").arg(QLatin1String(field));
        }
        QTest::newRow("host not a string")
            << logLineWith("host", "5") << 1 << "field \"host\" is not a string";
        QTest::newRow("empty host") << logLineWith("host", R"("")") << 1 << "empty host";
        // Ports
        QTest::newRow("port 0") << logLineWith("port", "0") << 1 << "bad port 0";
        QTest::newRow("port 65536") << logLineWith("port", "65536") << 1 << "bad port 65536";
        QTest::newRow("port -1") << logLineWith("port", "-1") << 1 << "bad port -1";
        QTest::newRow("port 5001.5") << logLineWith("port", "5001.5") << 1 << "bad port 5001.5";
        QTest::newRow("port as text")
            << logLineWith("port", R"("5001")") << 1 << "bad port \"5001\"";
        QTest::newRow("port null") << logLineWith("port", "null") << 1 << "bad port null";
        // Times
        QTest::newRow("time words")
            << logLineWith("time", R"("yesterday")") << 1 << "bad time \"yesterday\"";
        // This is a valid ISO time, but without an offset it does not name one instant, so it is
        // refused.
        QTest::newRow("time without offset") << logLineWith("time", R"("2026-12-15T10:04:05.123")")
                                             << 1 << "bad time \"2026-12-15T10:04:05.123\"";
        QTest::newRow("month 13") << logLineWith("time", R"("2026-13-15T10:04:05.123+08:00")") << 1
                                  << "bad time \"2026-13-15T10:04:05.123+08:00\"";
        // IDs and commands
        QTest::newRow("controller 123")
            << logLineWith("controller", R"("123")") << 1 << "bad controller \"123\"";
        QTest::newRow("controller letters")
            << logLineWith("controller", R"("0x")") << 1 << "bad controller \"0x\"";
        QTest::newRow("reader 12") << logLineWith("reader", R"("12")") << 1 << "bad reader \"12\"";
        QTest::newRow("unknown command")
            << logLineWith("command", R"("blink")") << 1 << "unknown command \"blink\"";
        // Line escapes
        QTest::newRow("short escape") << logLineWith("line", R"("RE1-01J1L\\x7")") << 1
                                      << "bad escape in \"line\" at character 10";
        QTest::newRow("unknown escape")
            << logLineWith("line", R"("RE1\\n")") << 1 << "bad escape in \"line\" at character 4";
        QTest::newRow("raw control") << logLineWith("line", R"("RE1\u0001")") << 1
                                     << "bad escape in \"line\" at character 4";
        // The two bytes are valid UTF-8, so this too gets past the JSON parser and fails as a raw
        // byte outside printable ASCII.
        QTest::newRow("raw non-ASCII") << logLineWith("line", "\"RE1\xc3\xa9\"") << 1
                                       << "bad escape in \"line\" at character 4";
        QTest::newRow("empty line field") << logLineWith("line", R"("")") << 1 << "empty \"line\"";
        // The first bad line is the one named
        QTest::newRow("third of four") << good + good + logLineWith("port", "0") + "\n" + "x\n"
                                       << 3 << "bad port 0";
    }

    void malformedLogs()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, errorLine);
        QFETCH(QString, error);
        const LogReadResult result = parseTrafficLog(contents);
        QVERIFY(!result.ok());
        QCOMPARE(result.errorLine, errorLine);
        // The expected text need only be the start of the message, which leaves room for further
        // detail after it.
        QVERIFY2(result.error.startsWith(error), qPrintable(result.error));
        QVERIFY(result.entries.isEmpty());
    }

    void wellFormedLogs_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("lines");
        const QByteArray line = logLineWith("", "");
        QTest::newRow("empty file") << QByteArray() << 0;
        QTest::newRow("no final line feed") << line << 1;
        QTest::newRow("final line feed") << line + '\n' + line + '\n' << 2;
        QTest::newRow("carriage returns") << line + "\r\n" + line + "\r\n" << 2;
        QTest::newRow("a blank line at the end") << line + "\n  \n" << 1;
        QTest::newRow("blank lines at the end") << line + "\n\r\n\n" << 1;
        // Fields are found by name, so their order is free and an unknown one such as "note" is
        // ignored. The time may also use Z and leave out the milliseconds.
        QTest::newRow("fields in another order, one more")
            << QByteArray(R"({"line":"RE1-01J1L0","command":"mode","reader":"1",)"
                          R"("controller":"01","port":5001,"host":"h","note":1,)"
                          R"("time":"2026-12-15T02:04:05Z"})")
            << 1;
    }

    void wellFormedLogs()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, lines);
        const LogReadResult result = parseTrafficLog(contents);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.entries.size(), lines);
    }

    // A record is taken only when its line is the one line its command, controller and reader
    // make: a replay sends the line, so a record naming one thing must not carry another.
    void recordsAndTheirLines_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("controller");
        QTest::addColumn<QByteArray>("reader");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("error"); // empty: taken
        // Text shorter than its field is filled up with 0x7F: 16 bytes for a title or install
        // text, 128 for a message.
        const QByteArray fill16(16, '\x7f');
        const QByteArray fill128(128, '\x7f');
        const QByteArray hex64 = QByteArray(32, '\xa5').toHex().toUpper();

        // Lines as the sender builds them
        QTest::newRow("mode") << QByteArray("mode") << QByteArray("01") << QByteArray("1")
                              << QByteArray("RE1-01J1L1") << QString();
        // An empty reader leaves nothing between J and L, and the mode follows the L with its
        // sign.
        QTest::newRow("mode -1, no reader")
            << QByteArray("mode") << QByteArray("01") << QByteArray() << QByteArray("RE1-01JL-1")
            << QString();
        QTest::newRow("title") << QByteArray("title") << QByteArray("01") << QByteArray("1")
                               << "RE1-01J1L1Door A" + fill16.left(10) << QString();
        // An empty title has the same bytes as the clear-title row below. The bytes alone cannot
        // tell the two commands apart, so a record may name either.
        QTest::newRow("empty title") << QByteArray("title") << QByteArray("01") << QByteArray("1")
                                     << "RE1-01J1L1" + fill16 << QString();
        QTest::newRow("clear-title") << QByteArray("clear-title") << QByteArray("01")
                                     << QByteArray("1") << "RE1-01J1L1" + fill16 << QString();
        QTest::newRow("install") << QByteArray("install") << QByteArray("99") << QByteArray("8")
                                 << "RE1-99J8L3Hall" + fill16.left(12) << QString();
        QTest::newRow("message, the longest line")
            << QByteArray("message") << QByteArray("01") << QByteArray("1")
            << "RE1-01J1L4" + QByteArray(128, 'm') << QString();
        QTest::newRow("clear-message") << QByteArray("clear-message") << QByteArray("01")
                                       << QByteArray("1") << "RE1-01J1L4" + fill128 << QString();
        QTest::newRow("show") << QByteArray("show") << QByteArray("01") << QByteArray("1")
                              << "RE1-01J1H" + QByteArray(64, 's') << QString();
        QTest::newRow("icon-segment") << QByteArray("icon-segment") << QByteArray("01")
                                      << QByteArray("1") << "RE1-01J1M7" + hex64 << QString();

        // Another command's bytes
        QTest::newRow("show carrying Set Mode to 77/8")
            << QByteArray("show") << QByteArray("01") << QByteArray("1") << QByteArray("RE1-77J8L2")
            << "\"line\" is a mode line, not show";
        QTest::newRow("title logged as install")
            << QByteArray("install") << QByteArray("01") << QByteArray("1")
            << "RE1-01J1L1Door A" + fill16.left(10) << "\"line\" is a title line, not install";
        // The reverse does not hold: a clear-title record must have nothing but fill after its
        // prefix.
        QTest::newRow("clear-title holding text")
            << QByteArray("clear-title") << QByteArray("01") << QByteArray("1")
            << "RE1-01J1L1Door A" + fill16.left(10) << "\"line\" of clear-title holds text";
        // Another reader's
        QTest::newRow("another controller")
            << QByteArray("mode") << QByteArray("01") << QByteArray("1") << QByteArray("RE1-02J1L1")
            << "\"line\" is for controller \"02\" reader \"1\", not "
               "\"01\" \"1\"";
        QTest::newRow("another reader")
            << QByteArray("mode") << QByteArray("01") << QByteArray("1") << QByteArray("RE1-01J2L1")
            << "\"line\" is for controller \"01\" reader \"2\", not "
               "\"01\" \"1\"";
        QTest::newRow("a reader where none was")
            << QByteArray("mode") << QByteArray("01") << QByteArray() << QByteArray("RE1-01J1L1")
            << "\"line\" is for controller \"01\" reader \"1\", not \"01\" \"\"";
        // Not one whole line
        QTest::newRow("two lines")
            << QByteArray("mode") << QByteArray("01") << QByteArray("1")
            << QByteArray("RE1-01J1L1RE1-01J1L2") << "\"line\" is not one whole command line";
        // One byte after the prefix is too much for a mode line and too little for a title, which
        // needs 16.
        QTest::newRow("a byte more")
            << QByteArray("mode") << QByteArray("01") << QByteArray("1")
            << QByteArray("RE1-01J1L1x") << "\"line\" is not one whole command line";
        QTest::newRow("cut short")
            << QByteArray("title") << QByteArray("01") << QByteArray("1")
            << QByteArray("RE1-01J1L1Door") << "\"line\" is not one whole command line";
        // L3 begins an install line, so without the 16 bytes of text it is neither that nor a
        // mode.
        QTest::newRow("mode 3") << QByteArray("mode") << QByteArray("01") << QByteArray("1")
                                << QByteArray("RE1-01J1L3")
                                << "\"line\" is not one whole command line";
        // Segment digits must be capitals, as the sender writes them, though escapes in the log
        // accept both cases.
        QTest::newRow("lower-case segment")
            << QByteArray("icon-segment") << QByteArray("01") << QByteArray("1")
            << "RE1-01J1M7" + hex64.toLower() << "\"line\" is not one whole command line";
        QTest::newRow("no prefix")
            << QByteArray("mode") << QByteArray("01") << QByteArray("1") << QByteArray("XE1-01J1L1")
            << "\"line\" is not one whole command line";
        // The longest line is a message: 10 bytes of prefix and 128 of text make 138, and this one
        // has 139.
        QTest::newRow("longer than any line")
            << QByteArray("message") << QByteArray("01") << QByteArray("1")
            << "RE1-01J1L4" + QByteArray(129, 'm')
            << "\"line\" is longer than any command line (138 bytes)";
        // Line breaks, which a text payload would otherwise carry
        QTest::newRow("line feed in a title")
            << QByteArray("title") << QByteArray("01") << QByteArray("1")
            << "RE1-01J1L1Door\nA" + fill16.left(10) << "a line break in \"line\"";
        QTest::newRow("carriage return at the end")
            << QByteArray("mode") << QByteArray("01") << QByteArray("1")
            << QByteArray("RE1-01J1L1\r") << "a line break in \"line\"";
    }

    void recordsAndTheirLines()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, controller);
        QFETCH(QByteArray, reader);
        QFETCH(QByteArray, line);
        QFETCH(QString, error);
        LogEntry entry = doorTitle();
        // The result is used without a check, so a row must give a known command name.
        entry.command = *commandFromName(command);
        entry.controller = controller;
        entry.reader = reader;
        entry.line = line;
        QCOMPARE(lineMismatch(entry), error);

        // Whole logs hold it to the same, read at once or as a stream; the record is the second.
        const QByteArray contents = logLineText(doorTitle()) + logLineText(entry);
        QBuffer device;
        device.setData(contents);
        QVERIFY(device.open(QIODevice::ReadOnly));
        for (const LogReadResult &result : {parseTrafficLog(contents), readTrafficLog(device)}) {
            QCOMPARE(result.error, error);
            QCOMPARE(result.errorLine, error.isEmpty() ? 0 : 2);
            QCOMPARE(result.entries.size(), error.isEmpty() ? 2 : 0);
        }
    }

    // A stream is read no further than its limits: the whole log, and each record.
    void streamLimits_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<int>("errorLine");
        QTest::addColumn<QString>("error");
        const QByteArray record = logLineText(doorTitle());
        QTest::newRow("at the limit")
            << record + record << qint64(2 * record.size()) << 0 << QString();
        // The limit is reached inside the second record, so that is the line named, although its
        // text is well formed.
        QTest::newRow("a byte over the limit")
            << record + record << qint64(2 * record.size() - 1) << 2
            << "the log is larger than " + QString::number(2 * record.size() - 1) + " bytes";
        QByteArray longRecord = record;
        // Inserted just after the opening brace. An unknown field is allowed, so the record stays
        // valid JSON and its length is its only fault.
        longRecord.insert(1, R"("note":")" + QByteArray(4096, 'n') + R"(",)");
        QTest::newRow("a record too long")
            << record + longRecord + record << qint64(1 << 20) << 2 << "longer than 4096 bytes";
        // The length limit must also hold when the stream ends before a line feed is found.
        QTest::newRow("a record too long, last, no line feed")
            << record + longRecord.chopped(1) << qint64(1 << 20) << 2 << "longer than 4096 bytes";
        // Blank lines at the end are normally accepted, but not one longer than a record may be.
        QTest::newRow("a blank line too long") << record + QByteArray(5000, ' ') + '\n'
                                               << qint64(1 << 20) << 2 << "longer than 4096 bytes";
        // The log limit of 64 MB is far off, so the error must come from the record limit.
        QTest::newRow("a line of 8 MB without a line feed")
            << QByteArray(8 << 20, 'x') << qint64(64 << 20) << 1 << "longer than 4096 bytes";
    }

    void streamLimits()
    {
        QFETCH(QByteArray, contents);
        QFETCH(qint64, maxBytes);
        QBuffer device;
        device.setData(contents);
        QVERIFY(device.open(QIODevice::ReadOnly));
        const LogReadResult result = readTrafficLog(device, maxBytes);
        QTEST(result.errorLine, "errorLine");
        QTEST(result.error, "error");
        // Read at once, within the limit, the answer is the same.
        if (maxBytes >= contents.size()) {
            const LogReadResult whole = parseTrafficLog(contents);
            QCOMPARE(whole.errorLine, result.errorLine);
            QCOMPARE(whole.error, result.error);
        }
    }

    // An offset is the running sum of the gaps between neighbouring entries, each held between 0
    // and the cap, which is 1000 ms unless given.
    void replayGapsAreCapped()
    {
        QList<LogEntry> entries;
        for (const QDateTime &time :
             {at(10, 0, 0, 0), at(10, 0, 0, 200), at(10, 0, 3, 200), at(10, 0, 3, 150),
              at(10, 0, 4, 150), at(11, 30, 0, 0), at(11, 30, 0, 0)}) {
            LogEntry entry = doorTitle();
            entry.time = time;
            entries.append(entry);
        }
        // 200 kept, 3000 capped, backwards as none, 1000 kept, 1.5 h capped, none
        QCOMPARE(replayOffsets(entries), (QList<qint64>{0, 200, 1200, 1200, 2200, 3200, 3200}));
        // With a cap of 100 even the 200 ms gap is cut, so each forward step adds 100, while the
        // backward and the equal times add nothing.
        QCOMPARE(replayOffsets(entries, 100), (QList<qint64>{0, 100, 200, 200, 300, 400, 400}));
        QCOMPARE(replayOffsets({}), QList<qint64>{});
    }
};

// Runs the slots without a GUI. The .moc file is included below because the Q_OBJECT class is
// defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestTrafficLog)
#include "tst_trafficlog.moc"
