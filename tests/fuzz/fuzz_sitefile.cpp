// Any bytes as a site file. The reader must not crash, and what it accepts must hold: doors only
// when there is no error, every error naming the file, IDs in range, texts within their fields
// in bytes, door names and readers each once. The CSV layer must read back what it writes: the
// records of the input, written out again with every cell quoted, parse to the same cells.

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

void checkText(const SiteText &text, int width)
{
    if (text.kind == SiteText::Kind::Set) {
        check(!text.text.isEmpty() && text.text != QLatin1String("-"));
        check(text.wire.size() <= width);
        check(!text.text.contains(QLatin1Char('\n')) && !text.text.contains(QLatin1Char('\r')));
    }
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
    options.wireCodePage = QStringLiteral("GBK");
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
        checkText(door.title, TitleWidth);
        checkText(door.install, InstallWidth);
        checkText(door.message, MessageWidth);
        check(door.icon.isEmpty() == !door.iconPicture);
        if (door.manages(SiteField::Title) || door.manages(SiteField::Icon))
            check(door.sentMode.has_value());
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
