// Any bytes as a traffic log to replay. Read whole or as a stream, the log must give one answer;
// every record taken must carry exactly the one command line its fields name, and come back the
// same through the log's own writer; a limit below the log's size must stop the reading.

#include "protocol/linedecoder.h"
#include "protocol/trafficlog.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

using namespace lanvor;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

LogReadResult readStream(const QByteArray &bytes, qint64 maxBytes)
{
    QBuffer device;
    device.setData(bytes);
    check(device.open(QIODevice::ReadOnly));
    return readTrafficLog(device, maxBytes);
}

void checkEntry(const LogEntry &entry)
{
    check(lineMismatch(entry).isEmpty());
    check(!entry.line.contains('\n') && !entry.line.contains('\r'));
    check(entry.line.size() <= longestCommandLineLength());
    const std::optional<DecodedLine> decoded = decodeWholeLine(entry.line);
    check(decoded.has_value());
    check(decoded->controller == entry.controller && decoded->reader == entry.reader);
    check(decoded->raw == entry.line);

    const QByteArray text = logLineText(entry);
    check(text.endsWith('\n') && text.count('\n') == 1);
    QString error;
    const std::optional<LogEntry> again = parseLogLine(QByteArrayView(text).chopped(1), &error);
    check(again.has_value());
    check(*again == entry);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const LogReadResult whole = parseTrafficLog(bytes);
    const LogReadResult stream = readStream(bytes, MaxTrafficLogBytes);
    check(whole.errorLine == stream.errorLine);
    check(whole.error == stream.error);
    check(whole.entries == stream.entries);
    check(whole.ok() == whole.error.isEmpty());
    check(whole.ok() || (whole.errorLine >= 1 && whole.entries.isEmpty()));
    for (const LogEntry &entry : whole.entries)
        checkEntry(entry);

    if (!bytes.isEmpty()) {
        const LogReadResult cut = readStream(bytes, bytes.size() - 1);
        check(!cut.ok() && cut.entries.isEmpty());
        if (whole.ok())
            check(cut.error.startsWith(QLatin1String("the log is larger than")));
        check(cut.errorLine >= 1 && cut.errorLine <= bytes.count('\n') + 1);
    }
    return 0;
}
