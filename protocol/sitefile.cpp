#include "protocol/sitefile.h"

#include "protocol/bytecounter.h"
#include "protocol/codepage.h"
#include "protocol/commandline.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace lanvor {

namespace {

constexpr int HighestController = 99;
constexpr int HighestReader = 8;
constexpr int HighestMode = 2;

enum Column { Door, Host, Port, Controller, Reader, Mode, Title, Install, Message, Icon, Known };

const std::array<const char *, Known> ColumnNames{
    "door", "host", "port", "controller", "reader", "mode", "title", "install", "message", "icon"};

bool isDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool hasLineBreak(QStringView text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// Letters, digits, dots, hyphens and underscores: a host name or a dotted IPv4 address.
bool isHostText(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                        c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!ok)
            return false;
    }
    return true;
}

// The decoded text and the name of what it was read as.
struct Decoded
{
    QString text;
    QString encoding;
    QString error;
};

Decoded decode(QByteArrayView bytes, const SiteReadOptions &options)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {QString::fromUtf8(bytes.sliced(3)), QStringLiteral("UTF-8"), {}};
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = bytes[0] == '\xFF';
        QStringDecoder decoder(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        const QString text = decoder.decode(bytes.sliced(2));
        return {text, little ? QStringLiteral("UTF-16LE") : QStringLiteral("UTF-16BE"), {}};
    }
    QString name = options.fileEncoding;
    if (name.isEmpty()) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (!utf8.hasError())
            return {std::move(text), QStringLiteral("UTF-8"), {}};
        name = options.localeEncoding;
    }
    const CodePage codePage(name);
    if (!codePage.isValid())
        return {{}, name, QStringLiteral("unknown encoding '%1'").arg(name)};
    return {codePage.decode(bytes), codePage.name(), {}};
}

// The separator of the header: the most frequent of tab, semicolon and comma outside quotes.
QChar sniffSeparator(QStringView text)
{
    int tabs = 0, semicolons = 0, commas = 0;
    bool quoted = false;
    for (QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            break;
        else if (c == QLatin1Char('\t'))
            ++tabs;
        else if (c == QLatin1Char(';'))
            ++semicolons;
        else if (c == QLatin1Char(','))
            ++commas;
    }
    if (tabs > semicolons && tabs > commas)
        return QLatin1Char('\t');
    if (semicolons > commas)
        return QLatin1Char(';');
    return QLatin1Char(',');
}

class Checker
{
public:
    Checker(const SiteReadOptions &options, SiteFile &file, const QStringList &header)
        : m_options(options)
        , m_file(file)
        , m_header(header)
        , m_codePage(options.wireCodePage)
    {}

    void error(int row, int column, const QString &why)
    {
        const QString name = column >= 0 ? m_header.value(column) : QString();
        m_file.errors.append(
            name.isEmpty()
                ? QStringLiteral("%1:%2: %3").arg(m_options.fileName).arg(row).arg(why)
                : QStringLiteral("%1:%2:%3: %4").arg(m_options.fileName).arg(row).arg(name, why));
    }

    std::optional<int> number(int row, int column, QStringView cell, int highest, int digits)
    {
        const QStringView text = cell.trimmed();
        if (text.isEmpty()) {
            error(row, column, QStringLiteral("empty; give a number from 0 to %1").arg(highest));
            return std::nullopt;
        }
        if (!isDigits(text) || text.size() > digits || text.toInt() > highest) {
            error(row, column,
                  QStringLiteral("'%1' is not a number from 0 to %2").arg(text).arg(highest));
            return std::nullopt;
        }
        return text.toInt();
    }

    bool text(int row, int column, const QString &cell, int width, SiteText &out)
    {
        if (cell.isEmpty())
            return true;
        if (cell == QLatin1String("-")) {
            out.kind = SiteText::Kind::Clear;
            return true;
        }
        if (hasLineBreak(cell)) {
            error(row, column, QStringLiteral("a line break inside the text"));
            return false;
        }
        if (cell.contains(QChar::ReplacementCharacter)) {
            error(row, column,
                  QStringLiteral("bytes that are not valid %1 (see --site-encoding)")
                      .arg(m_file.encoding));
            return false;
        }
        // Most texts are ASCII, which the Windows code pages carry as it is.
        const bool ascii = m_asciiAsIs && std::all_of(cell.cbegin(), cell.cend(),
                                                      [](QChar c) { return c.unicode() < 0x80; });
        QByteArray wire = ascii ? cell.toLatin1() : m_codePage.encode(cell);
        // A "?" more than the text has is a character the code page lacks.
        if (!m_options.replace && !ascii && wire.count('?') != cell.count(QLatin1Char('?'))) {
            const QString missing = m_codePage.unencodable(cell);
            if (!missing.isEmpty()) {
                error(row, column,
                      QStringLiteral("\"%1\" cannot be sent in %2; --replace sends it as ?")
                          .arg(missing, codePageDisplayName(m_codePage.name())));
                return false;
            }
        }
        if (wire.size() > width) {
            error(row, column,
                  QStringLiteral("%1 bytes in %2, longer than the field's %3")
                      .arg(wire.size())
                      .arg(codePageDisplayName(m_codePage.name()))
                      .arg(width));
            return false;
        }
        out.kind = SiteText::Kind::Set;
        out.text = cell;
        out.wire = std::move(wire);
        return true;
    }

    bool icon(int row, int column, const QString &cell, SiteDoor &door)
    {
        if (cell.isEmpty())
            return true;
        if (cell == QLatin1String("-")) {
            error(row, column, QStringLiteral("an icon cannot be cleared; leave the cell empty"));
            return false;
        }
        if (hasLineBreak(cell)) {
            error(row, column, QStringLiteral("a line break inside the file name"));
            return false;
        }
        const QString path = QDir(m_options.folder).absoluteFilePath(cell);
        auto cached = m_icons.constFind(path);
        if (cached == m_icons.cend()) {
            SiteIconRead read;
            if (m_options.loadIcon) {
                read = m_options.loadIcon(path);
            } else {
                read.icon = readTitleIconFile(path);
                if (!read.icon)
                    read.error = QStringLiteral("cannot open icon file '%1'").arg(path);
            }
            Icon icon{read.error, nullptr, {}};
            if (read.icon) {
                icon.picture = std::make_shared<const TitleIcon>(*read.icon);
                icon.hash = titleIconHash(*read.icon);
            }
            cached = m_icons.insert(path, icon);
        }
        if (!cached->picture) {
            error(row, column, cached->error);
            return false;
        }
        door.icon = cell;
        door.iconPicture = cached->picture;
        door.iconHash = cached->hash;
        return true;
    }

private:
    const SiteReadOptions &m_options;
    SiteFile &m_file;
    const QStringList &m_header;
    CodePage m_codePage;
    bool m_asciiAsIs = false;
    struct Icon
    {
        QString error;
        std::shared_ptr<const TitleIcon> picture;
        QByteArray hash;
    };
    QHash<QString, Icon> m_icons;
};

} // namespace

QString siteFieldName(SiteField field)
{
    switch (field) {
    case SiteField::Mode:
        return QStringLiteral("mode");
    case SiteField::Title:
        return QStringLiteral("title");
    case SiteField::Install:
        return QStringLiteral("install");
    case SiteField::Message:
        return QStringLiteral("message");
    case SiteField::Icon:
        break;
    }
    return QStringLiteral("icon");
}

bool SiteDoor::manages(SiteField field) const
{
    switch (field) {
    case SiteField::Mode:
        return mode.has_value();
    case SiteField::Title:
        return title.kind != SiteText::Kind::Unmanaged;
    case SiteField::Install:
        return install.kind != SiteText::Kind::Unmanaged;
    case SiteField::Message:
        return message.kind != SiteText::Kind::Unmanaged;
    case SiteField::Icon:
        break;
    }
    return !icon.isEmpty();
}

QString SiteDoor::wanted(SiteField field) const
{
    auto text = [](const SiteText &t) {
        return t.kind == SiteText::Kind::Clear ? QStringLiteral("-") : t.text;
    };
    switch (field) {
    case SiteField::Mode:
        return mode ? QString::number(*mode) : QString();
    case SiteField::Title:
        return text(title);
    case SiteField::Install:
        return text(install);
    case SiteField::Message:
        return text(message);
    case SiteField::Icon:
        break;
    }
    return QString::fromLatin1(iconHash);
}

QString SiteDoor::readerKey() const
{
    return QStringLiteral("%1:%2/%3/%4")
        .arg(host.toLower())
        .arg(port)
        .arg(controller, 2, 10, QLatin1Char('0'))
        .arg(reader);
}

QByteArray titleIconHash(const TitleIcon &icon)
{
    QByteArray block = titleIconFile(icon).mid(IconBitmapOffset);
    block.append(IconReadBlock - block.size(), char(0xFF));
    return "sha256:" + QCryptographicHash::hash(block, QCryptographicHash::Sha256).toHex();
}

CsvParse parseCsv(QStringView text, QChar separator)
{
    CsvParse parse;
    const qsizetype size = text.size();
    qsizetype i = 0;
    int row = 1;
    while (i < size) {
        CsvRecord record;
        record.row = row;
        QString cell;
        bool recordDone = false;
        while (!recordDone) {
            cell.clear();
            if (i < size && text[i] == QLatin1Char('"')) {
                const int quoteRow = row;
                ++i;
                for (;;) {
                    if (i >= size) {
                        parse.error = QStringLiteral("a quote that is never closed");
                        parse.errorRow = quoteRow;
                        return parse;
                    }
                    const QChar c = text[i++];
                    if (c == QLatin1Char('"')) {
                        if (i < size && text[i] == QLatin1Char('"')) {
                            cell += c;
                            ++i;
                            continue;
                        }
                        break;
                    }
                    cell += c;
                }
                if (i < size && text[i] != separator && text[i] != QLatin1Char('\n') &&
                    text[i] != QLatin1Char('\r')) {
                    parse.error = QStringLiteral("text after a closing quote");
                    parse.errorRow = row;
                    return parse;
                }
            } else {
                const qsizetype start = i;
                while (i < size && text[i] != separator && text[i] != QLatin1Char('\n') &&
                       text[i] != QLatin1Char('\r'))
                    ++i;
                cell = text.sliced(start, i - start).toString();
            }
            record.cells.append(cell);
            if (i < size && text[i] == separator) {
                ++i;
                continue;
            }
            // The end of the record: \r\n, \n, a lone \r, or the end of the text.
            if (i < size && text[i] == QLatin1Char('\r'))
                ++i;
            if (i < size && text[i] == QLatin1Char('\n'))
                ++i;
            recordDone = true;
        }
        ++row;
        parse.records.append(std::move(record));
    }
    return parse;
}

SiteFile readSiteFile(QByteArrayView bytes, const SiteReadOptions &options)
{
    SiteFile file;
    const Decoded decoded = decode(bytes, options);
    file.encoding = decoded.encoding;
    if (!decoded.error.isEmpty()) {
        file.errors.append(QStringLiteral("%1: %2").arg(options.fileName, decoded.error));
        return file;
    }
    file.separator = sniffSeparator(decoded.text);
    const CsvParse csv = parseCsv(decoded.text, file.separator);
    if (!csv.error.isEmpty()) {
        file.errors.append(
            QStringLiteral("%1:%2: %3").arg(options.fileName).arg(csv.errorRow).arg(csv.error));
        return file;
    }
    if (csv.records.isEmpty()) {
        file.errors.append(
            QStringLiteral("%1: empty; the first row names the columns").arg(options.fileName));
        return file;
    }

    const QStringList header = csv.records.first().cells;
    Checker check(options, file, header);
    std::array<int, Known> at;
    at.fill(-1);
    for (int c = 0; c < header.size(); ++c) {
        const QString name = header[c].trimmed().toLower();
        for (int k = 0; k < Known; ++k) {
            if (name != QLatin1String(ColumnNames[k]))
                continue;
            if (at[k] >= 0)
                check.error(1, c, QStringLiteral("a second '%1' column").arg(name));
            else
                at[k] = c;
        }
    }
    for (int k : {Door, Host, Controller, Reader}) {
        if (at[k] < 0)
            check.error(1, -1, QStringLiteral("no '%1' column").arg(QLatin1String(ColumnNames[k])));
    }
    if (!file.errors.isEmpty())
        return file;

    QHash<QString, int> doorRows;
    QHash<QString, std::pair<QString, int>> readerRows;
    file.doors.reserve(csv.records.size() - 1);
    for (qsizetype r = 1; r < csv.records.size(); ++r) {
        const CsvRecord &record = csv.records[r];
        const auto cell = [&record, &at](int column) {
            return at[column] < 0 ? QString() : record.cells.value(at[column]);
        };
        // A row with nothing in any of our columns is a spreadsheet's blank line.
        bool blank = true;
        for (int k = 0; k < Known && blank; ++k)
            blank = cell(k).trimmed().isEmpty();
        if (blank)
            continue;

        const int row = record.row;
        const int errorsBefore = int(file.errors.size());
        SiteDoor door;
        door.row = row;
        door.name = cell(Door).trimmed();
        if (door.name.isEmpty())
            check.error(row, at[Door], QStringLiteral("no door name"));
        else if (hasLineBreak(door.name))
            check.error(row, at[Door], QStringLiteral("a line break inside the name"));
        else if (const auto first = doorRows.constFind(door.name); first != doorRows.cend())
            check.error(
                row, at[Door],
                QStringLiteral("door '%1' is already on row %2").arg(door.name).arg(*first));
        else
            doorRows.insert(door.name, row);

        door.host = cell(Host).trimmed();
        if (!isHostText(door.host))
            check.error(row, at[Host],
                        door.host.isEmpty()
                            ? QStringLiteral("no host")
                            : QStringLiteral("'%1' is not a host name or address").arg(door.host));
        door.port = options.defaultPort;
        const QString portText = cell(Port).trimmed();
        if (!portText.isEmpty()) {
            const int port = isDigits(portText) && portText.size() <= 5 ? portText.toInt() : 0;
            if (port < 1 || port > 65535)
                check.error(row, at[Port],
                            QStringLiteral("'%1' is not a port from 1 to 65535").arg(portText));
            else
                door.port = quint16(port);
        }
        const auto controller =
            check.number(row, at[Controller], cell(Controller), HighestController, 2);
        const auto reader = check.number(row, at[Reader], cell(Reader), HighestReader, 1);
        door.controller = controller.value_or(0);
        door.reader = reader.value_or(0);
        if (controller && reader && file.errors.size() == errorsBefore) {
            const QString key = door.readerKey();
            if (const auto first = readerRows.constFind(key); first != readerRows.cend())
                check.error(row, at[Reader],
                            QStringLiteral("door '%1' on row %2 has this reader already")
                                .arg(first->first)
                                .arg(first->second));
            else
                readerRows.insert(key, {door.name, row});
        }

        const QString modeText = cell(Mode).trimmed();
        if (!modeText.isEmpty()) {
            if (modeText == QLatin1String("-"))
                check.error(row, at[Mode],
                            QStringLiteral("a mode cannot be cleared; leave the cell empty"));
            else
                door.mode = check.number(row, at[Mode], modeText, HighestMode, 1);
        }
        check.text(row, at[Title], cell(Title), TitleWidth, door.title);
        check.text(row, at[Install], cell(Install), InstallWidth, door.install);
        check.text(row, at[Message], cell(Message), MessageWidth, door.message);
        check.icon(row, at[Icon], cell(Icon), door);
        door.sentMode = door.mode ? door.mode : options.defaultMode;
        if (!door.sentMode && modeText.isEmpty() &&
            (door.manages(SiteField::Title) || door.manages(SiteField::Icon)))
            check.error(row, at[Mode] >= 0 ? at[Mode] : -1,
                        QStringLiteral("a title or icon goes with the title mode; give the door "
                                       "a mode (or --mode)"));
        if (file.errors.size() == errorsBefore)
            file.doors.append(std::move(door));
    }
    if (file.errors.isEmpty() && file.doors.isEmpty())
        file.errors.append(QStringLiteral("%1: no doors below the header").arg(options.fileName));
    return file;
}

} // namespace lanvor
