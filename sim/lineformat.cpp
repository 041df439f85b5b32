/*
 * Turns received lines into text, as JSON objects for scripts and as escaped bytes for people.
 * jsonLine builds its object by hand, which keeps the keys in the order of the calls; appendField
 * adds the commas and appendJsonString the quoting. Lines that were not recognised still produce
 * an object, with their raw bytes in hex. escapeBytes stands apart and works on the bytes without
 * decoding them.
 */
#include "sim/lineformat.h"

#include "sim/simserver.h"

namespace lanvor {

namespace {

constexpr int ShortestEscapedRun = 4;

void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (char c : utf8) {
        // Unsigned, because a plain char may be negative for bytes from 0x80 up and would then
        // pass the test for control characters below.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                out += "\\u00";
                out += QByteArray::number(byte, 16).rightJustified(2, '0');
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendField(QByteArray &out, const char *key, const QString &value)
{
    // A size of 1 means only the opening brace is there, so the first field gets no comma. The
    // caller must have put that brace in out already.
    if (out.size() > 1)
        out += ',';
    appendJsonString(out, QString::fromLatin1(key));
    out += ':';
    appendJsonString(out, value);
}

void appendField(QByteArray &out, const char *key, int value)
{
    if (out.size() > 1)
        out += ',';
    appendJsonString(out, QString::fromLatin1(key));
    out += ':';
    out += QByteArray::number(value);
}

} // namespace

QString commandName(const DecodedLine &line)
{
    if (!line.isKnown())
        return QStringLiteral("unknown");
    // Setting and clearing share a name, so scripts tell them apart by the text field, not by the
    // command. There is no default label, which lets the compiler warn when a Command is added; a
    // value outside the list ends at the last return.
    switch (*line.command) {
    case Command::SetMode:
        return QStringLiteral("mode");
    case Command::SetTitle:
    case Command::ClearTitle:
        return QStringLiteral("title");
    case Command::SetInstall:
    case Command::ClearInstall:
        return QStringLiteral("install");
    case Command::SetMessage:
    case Command::ClearMessage:
        return QStringLiteral("message");
    case Command::ShowMessage:
        return QStringLiteral("show");
    case Command::TitleIconSegment:
        return QStringLiteral("icon-segment");
    }
    return QStringLiteral("unknown");
}

QByteArray jsonLine(const ReceivedLine &received)
{
    const DecodedLine &line = received.line;
    QByteArray out("{");
    if (line.isKnown()) {
        appendField(out, "controller", QString::fromLatin1(line.controller));
        appendField(out, "reader", QString::fromLatin1(line.reader));
    }
    appendField(out, "command", commandName(line));
    // This test has to come first: the branches after it dereference line.command.
    if (!line.isKnown()) {
        appendField(out, "hex", QString::fromLatin1(line.raw.toHex()));
    } else if (*line.command == Command::SetMode) {
        appendField(out, "mode", line.mode);
    } else if (*line.command == Command::TitleIconSegment) {
        appendField(out, "segment", line.segment);
        appendField(out, "data", QString::fromLatin1(line.segmentBytes.toHex().toUpper()));
    } else {
        appendField(out, "text", line.text);
    }
    appendField(out, "peer", received.peer);
    // The key is left out altogether when the listening address is empty, so readers of the JSON
    // must not count on it.
    if (!received.listen.isEmpty())
        appendField(out, "listen", received.listen);
    out += '}';
    return out;
}

QString escapeBytes(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            if (byte == '\\')
                out += QLatin1Char('\\');
            out += QLatin1Char(char(byte));
            ++i;
            continue;
        }
        qsizetype run = 1;
        // Counts how many equal bytes follow from here; only bytes outside printable ASCII get
        // this far, so a run of spaces is never shortened.
        while (i + run < bytes.size() && bytes[i + run] == bytes[i])
            ++run;
        const QString escaped = QStringLiteral("\\x%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
        // Four zero bytes become \x00{4}. Three are written one by one as \x00\x00\x00, the run
        // being counted again, one shorter, on each pass.
        if (run >= ShortestEscapedRun) {
            out += escaped + QLatin1Char('{') + QString::number(run) + QLatin1Char('}');
            i += run;
        } else {
            out += escaped;
            ++i;
        }
    }
    return out;
}

} // namespace lanvor
