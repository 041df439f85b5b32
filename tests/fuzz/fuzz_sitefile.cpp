// Any bytes as a site file. The reader must not crash, and what it accepts must hold: doors only
// when there is no error, every error naming the file, IDs in range, texts within their fields
// in bytes, door names and readers each once, names and texts printable, no "?" for a character
// the wire lacks unless asked, UTF-16 of an odd length refused. Every line a plan of the doors
// would send is its command's width and printable byte by byte: the fill only at its end, no
// control character, C0 or C1, once its text is read back in the wire's code page. The CSV layer
// must read back what it writes: the records of the input, written out again with every cell
// quoted, parse to the same cells.

#include "dispatch/siteplan.h"
#include "protocol/codepage.h"
#include "protocol/commandline.h"
#include "protocol/sitefile.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace lanvor;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// No C0 or C1 control, no DEL, no half of a surrogate pair.
bool isPrintable(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            return false;
    }
    return text.isValidUtf16();
}

void checkText(const SiteText &text, int width, bool replace)
{
    if (text.kind == SiteText::Kind::Set) {
        check(!text.text.isEmpty() && text.text != QLatin1String("-"));
        check(text.wire.size() <= width);
        check(isPrintable(text.text));
        check(replace || text.wire.count('?') == text.text.count(QLatin1Char('?')));
    }
}

// A line as it would go out: prefix, code and payload at the command's width, the fill only
// after the text, and the text printable in the wire's code page.
void checkLine(const PlannedLine &line, const CodePage &wire)
{
    const QByteArray &bytes = line.bytes;
    const CommandLayout &layout = layoutOf(line.command);
    // "RE1-", the controller in two digits, "J", the reader in one.
    constexpr qsizetype Prefix = 8;
    check(bytes.startsWith("RE1-") && bytes.size() > Prefix && bytes[6] == 'J');
    const qsizetype head = Prefix + qsizetype(qstrlen(layout.code));
    if (layout.payloadWidth > 0)
        check(bytes.size() == head + layout.payloadWidth);
    qsizetype fill = bytes.indexOf('\x7F');
    if (fill < 0)
        fill = bytes.size();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        check(uchar(bytes[i]) >= 0x20);
        check(i < fill || bytes[i] == '\x7F');
    }
    check(isPrintable(wire.decode(QByteArrayView(bytes).first(fill))));
}

QString quoted(const QStringList &cells, QChar separator)
{
    QStringList out;
    for (QString cell : cells)
        out.append(QLatin1Char('"') + cell.replace(QLatin1Char('"'), QLatin1String("\"\"")) +
                   QLatin1Char('"'));
    return out.join(separator);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    SiteReadOptions options;
    options.fileName = QStringLiteral("site.csv");
    // Bytes 0x80-0x9F are printable characters in windows-1252, C1 controls in Latin-1.
    options.wireCodePage = size % 5 == 0 ? QStringLiteral("CP1252") : QStringLiteral("GBK");
    options.localeEncoding = QStringLiteral("GBK");
    options.replace = size % 2 == 0;
    if (size % 3 == 0)
        options.defaultMode = 1;
    // An icon cell names a file only its own test knows: "good.ico" is a blank icon, any other
    // cannot be read.
    options.loadIcon = [](const QString &path) {
        SiteIconRead read;
        if (path.endsWith(QLatin1String("/good.ico")))
            read.icon = TitleIcon();
        else
            read.error = QStringLiteral("cannot open icon file");
        return read;
    };
    const SiteFile file = readSiteFile(bytes, options);

    check(file.ok() == file.errors.isEmpty());
    if (!file.ok())
        check(file.doors.isEmpty());
    else
        check(!file.doors.isEmpty());
    for (const QString &error : file.errors)
        check(error.startsWith(QLatin1String("site.csv:")));
    // UTF-16 cut in the middle of a character is refused, not read short.
    if ((bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) && size % 2 == 1)
        check(!file.ok());
    QSet<QString> names, readers;
    for (const SiteDoor &door : file.doors) {
        check(!door.name.isEmpty() && !names.contains(door.name));
        names.insert(door.name);
        check(!readers.contains(door.readerKey()));
        readers.insert(door.readerKey());
        check(door.controller >= 0 && door.controller <= 99);
        check(door.reader >= 0 && door.reader <= 8);
        check(door.port >= 1);
        check(!door.mode || (*door.mode >= 0 && *door.mode <= 2));
        check(door.row >= 2);
        check(isPrintable(door.name));
        checkText(door.title, TitleWidth, options.replace);
        checkText(door.install, InstallWidth, options.replace);
        checkText(door.message, MessageWidth, options.replace);
        check(door.icon.isEmpty() == !door.iconPicture);
        if (door.manages(SiteField::Title) || door.manages(SiteField::Icon))
            check(door.sentMode.has_value());
    }
    if (!file.doors.isEmpty()) {
        const CodePage wire(options.wireCodePage);
        for (int i = 0; i < file.doors.size(); ++i) {
            for (const PlannedLine &line : planDoor(file.doors[i], i, nullptr, true).plan.lines)
                checkLine(line, wire);
        }
    }

    // The CSV layer on the bytes as UTF-8 text, with each separator.
    const QString text = QString::fromUtf8(bytes);
    for (QChar separator : {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')}) {
        const CsvParse parse = parseCsv(text, separator);
        if (!parse.error.isEmpty()) {
            check(parse.errorRow >= 1);
            continue;
        }
        int row = 0;
        QString written;
        for (const CsvRecord &record : parse.records) {
            check(record.row == ++row);
            written += quoted(record.cells, separator) + QLatin1String("\r\n");
        }
        const CsvParse again = parseCsv(written, separator);
        check(again.error.isEmpty());
        check(again.records.size() == parse.records.size());
        for (qsizetype i = 0; i < parse.records.size(); ++i)
            check(again.records[i].cells == parse.records[i].cells);
    }
    return 0;
}
