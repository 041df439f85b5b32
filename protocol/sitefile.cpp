#include "protocol/sitefile.h"
#include "protocol/sitesheet.h"

#include "protocol/bytecounter.h"
#include "protocol/codepage.h"
#include "protocol/commandline.h"
#include "protocol/iconfile.h"
#include "protocol/printabletext.h"
#include "protocol/sitecolumns.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace lanvor {

namespace {

// Why a cell is bad, in the window's language; the command line loads no translation and says
// it in English.
struct SiteFileText
{
    Q_DECLARE_TR_FUNCTIONS(lanvor::SiteFile)
};

constexpr int HighestController = 99;
constexpr int HighestReader = 8;
constexpr int HighestMode = 2;

// In the order of SiteColumn.
enum Column {
    Door,
    Host,
    Port,
    Controller,
    Reader,
    Mode,
    Title,
    Install,
    Message,
    Icon,
    Groups,
    Known
};
static_assert(Known == SiteColumnCount);

bool isDigits(QByteArrayView text)
{
    return !text.isEmpty() &&
           std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isAscii(QByteArrayView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](char c) { return uchar(c) < 0x80; });
}

bool hasLineBreak(QStringView text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

bool hasLineBreak(QByteArrayView text)
{
    return text.contains('\n') || text.contains('\r');
}

// A cell without the white space around it, Unicode's included (a spreadsheet's no-break space
// around a number), in spare when it takes a copy.
QByteArrayView trimmedCell(QByteArrayView cell, QByteArray &spare)
{
    if (isAscii(cell))
        return cell.trimmed();
    spare = QString::fromUtf8(cell).trimmed().toUtf8();
    return spare;
}

bool isBlank(QByteArrayView cell)
{
    QByteArray spare;
    return trimmedCell(cell, spare).isEmpty();
}

// The file as UTF-8 and the name of what it was read as. A UTF-8 file is used where it lies;
// any other is decoded and written out as UTF-8 (a character the decoding cannot read becomes
// U+FFFD, which the checks then name).
struct Decoded
{
    QByteArrayView utf8;
    QByteArray converted;
    QString encoding;
    std::optional<int> confidence; // set when the encoding was detected: the detector's
    QString error;                 // about the file as a whole: "why", without its name
    QList<SiteError> rowErrors;
};

void addError(SiteFile &file, SiteError error)
{
    file.errors.append(error.text());
    file.siteErrors.append(std::move(error));
}

// The length of the well-formed UTF-8 sequence at bytes[at] (1 for ASCII); 0 when there is none,
// and then skip is the length of the longest start of one there (at least 1), which Unicode
// counts as one bad sequence.
int utf8SequenceAt(QByteArrayView bytes, qsizetype at, int &skip)
{
    const uchar lead = uchar(bytes[at]);
    if (lead < 0x80)
        return 1;
    int length = 0;
    uchar low = 0x80, high = 0xBF; // what the second byte may be
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
    skip = 1;
    if (length == 0)
        return 0;
    for (int i = 1; i < length; ++i, low = 0x80, high = 0xBF) {
        if (at + i >= bytes.size() || uchar(bytes[at + i]) < low || uchar(bytes[at + i]) > high) {
            skip = i;
            return 0;
        }
    }
    return length;
}

// A file that is UTF-8 but for a few bytes is one a spreadsheet saved as UTF-8 that something
// then wrote a few bytes of another code page into (an editor, a pasted cell). Read whole in a
// code page it would garble every other non-ASCII character, so it is refused, the first bad
// byte of each of its rows named, rather than read as anything.
//
// "A few": the bad sequences (each the longest start of a valid one, as Unicode counts them) are
// no more than the valid multi-byte characters. Text in a code page makes valid UTF-8 only by
// chance: windows-1252 practically never (an accented capital and then a byte of 0x80-0xBF), GBK
// or Big5 about one character in seven, each of the others making one or two bad sequences. Such
// a file stays far below the line; a UTF-8 file with a stray byte or two is far above it.
struct AlmostUtf8
{
    int multiByte = 0; // valid characters of two to four bytes
    int bad = 0;       // bad sequences
    struct Bad
    {
        int row;
        int column; // in characters from the start of its line, a bad byte counting as one
        uchar byte;
    };
    QList<Bad> rows; // the first bad byte of each row that has one

    bool isAlmost() const { return multiByte > 0 && bad <= multiByte; }
};

AlmostUtf8 checkUtf8(QByteArrayView bytes)
{
    AlmostUtf8 check;
    // Rows as the CSV reader numbers them: a line end inside quotes does not end one.
    int row = 1, column = 1;
    bool quoted = false;
    for (qsizetype at = 0; at < bytes.size();) {
        const char c = bytes[at];
        if (c == '\r' || c == '\n') {
            at += c == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1;
            if (!quoted)
                ++row;
            column = 1;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        int skip = 1;
        const int length = utf8SequenceAt(bytes, at, skip);
        if (length == 0) {
            ++check.bad;
            if (check.rows.isEmpty() || check.rows.last().row != row)
                check.rows.append({row, column, uchar(c)});
            at += skip;
        } else {
            check.multiByte += length > 1 ? 1 : 0;
            at += length;
        }
        ++column;
    }
    return check;
}

// The name CodePage::guess() gives the code page named: the locale's "CP936" is "GB18030".
QString guessName(const QString &codePage)
{
    const QString upper = codePage.trimmed().toUpper();
    if (upper == QLatin1String("CP936") || upper == QLatin1String("GBK") ||
        upper == QLatin1String("GB2312") || upper == QLatin1String("GB18030"))
        return QStringLiteral("GB18030");
    if (upper == QLatin1String("CP950") || upper == QLatin1String("BIG5") ||
        upper == QLatin1String("BIG-5"))
        return QStringLiteral("CP950");
    if (upper.startsWith(QLatin1String("WINDOWS-")))
        return QStringLiteral("CP") + upper.mid(8);
    return upper;
}

// The double-byte code pages the detector names: their characters are pairs of bytes that must
// fit their tables, which text in another code page seldom does throughout.
bool isDoubleByte(const QString &guess)
{
    for (const char *name : {"GB18030", "CP950", "CP932", "CP949", "EUC-JP"}) {
        if (guess == QLatin1String(name))
            return true;
    }
    return false;
}

// The Latin code pages the detector names, and the locales' others.
bool isLatin(const QString &guess)
{
    for (const char *name : {"CP1252", "CP1250", "CP1254", "ISO-8859-2", "CP1257", "CP1258"}) {
        if (guess == QLatin1String(name))
            return true;
    }
    return false;
}

// text, read in a Latin code page, looks like double-byte text read so. A Latin language writes
// its accented letters in words with plain ones (Café, Grüße, Recepção), and its signs beside
// words, spaces or digits (“Welcome”, 8–18 Uhr, 5 €); a Chinese name read as windows-1252 is a
// run of accented letters and signs between commas ("´óÃÅ"), and Big5's second bytes, often
// ASCII letters, come one at a time between them ("«nªù" for 南門, "«e¥x" for 前台). So: fewer
// than half of the non-ASCII characters are such letters and signs.
bool looksLikeDoubleBytes(QStringView text)
{
    // For each letter, the ASCII letters of its word.
    QList<int> asciiInWord(text.size(), 0);
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype start = i;
        int ascii = 0;
        for (; i < text.size() && text[i].isLetter(); ++i)
            ascii += text[i].unicode() < 0x80 ? 1 : 0;
        std::fill(asciiInWord.begin() + start, asciiInWord.begin() + i, ascii);
        if (i == start)
            ++i;
    }
    const auto latinBeside = [&](qsizetype i) {
        if (i < 0 || i >= text.size())
            return false;
        const QChar c = text[i];
        return asciiInWord[i] >= 2 || c == QLatin1Char(' ') ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    };
    qsizetype nonAscii = 0, latin = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() < 0x80)
            continue;
        ++nonAscii;
        if (text[i].isLetter() ? asciiInWord[i] >= 2 : latinBeside(i - 1) || latinBeside(i + 1))
            ++latin;
    }
    return latin * 2 < nonAscii;
}

// What a file with no BOM that is not UTF-8 is in, asked of ICU's detector, each code page it
// names tried in turn by decoding the whole file; the first that decodes it plausibly (see
// CodePage::isPlausibleDecoding) is taken:
// - in the detector's order, but the code pages the reader has reason to expect count 20 points
//   more than the detector gives them: the locale's, the wire's (the texts are meant to go out
//   in it), and windows-1252 under a locale whose code page is not a Latin one (Chinese, say), as
//   the Latin code page most sheets are in. On a sheet of short names the detector's letter
//   statistics part near equals: ISO-8859-2, as Romanian, often comes before windows-1252 for
//   French or German. At equal points the wire's comes first, then GBK before Big5, which reads
//   more of GBK without fault than the other way round, and both before the rest;
// - Japanese and Korean code pages only when the locale's or the wire's is one: their byte
//   ranges hold GBK's and Big5's, so a Chinese sheet decodes in them as plausibly, and on a short
//   one the detector often rates EUC-KR far above GB18030;
// - a Latin reading that looks like double-byte text (looksLikeDoubleBytes) gives way to a
//   double-byte code page that decodes the file plausibly: with ten Chinese characters or fewer
//   the detector gives GB18030 and Big5 10 points whatever they are, and the ASCII around them
//   gives windows-1252 40 or 50.
// When none does, the file is read in the locale's code page, confidence 0, as it was before the
// detector was asked, and the checks of each cell name what does not read.
void detect(QByteArrayView bytes, const SiteReadOptions &options, Decoded &decoded)
{
    constexpr int ExpectedBonus = 20;
    const QString locale = guessName(options.localeEncoding);
    const QString wire = guessName(options.wireCodePage);
    const QString latinLocale = isLatin(locale) ? locale : QStringLiteral("CP1252");
    const auto isJapaneseOrKorean = [](const QString &name) {
        return name == QLatin1String("CP932") || name == QLatin1String("EUC-JP") ||
               name == QLatin1String("CP949");
    };
    const bool japaneseOrKorean = isJapaneseOrKorean(locale) || isJapaneseOrKorean(wire);
    QList<CodePage::Guess> guesses = CodePage::guess(bytes);
    if (!japaneseOrKorean)
        guesses.removeIf(
            [&](const CodePage::Guess &guess) { return isJapaneseOrKorean(guess.name); });
    const auto points = [&](const CodePage::Guess &guess) {
        const bool expected =
            guess.name == locale || guess.name == wire || guess.name == latinLocale;
        return guess.confidence + (expected ? ExpectedBonus : 0);
    };
    const auto preference = [&wire](const CodePage::Guess &guess) {
        return guess.name == wire                       ? 0
               : guess.name == QLatin1String("GB18030") ? 1
               : guess.name == QLatin1String("CP950")   ? 2
                                                        : 3;
    };
    std::stable_sort(guesses.begin(), guesses.end(),
                     [&](const CodePage::Guess &a, const CodePage::Guess &b) {
                         if (points(a) != points(b))
                             return points(a) > points(b);
                         return preference(a) < preference(b);
                     });
    const auto take = [&decoded](const QString &name, int confidence, const QString &text) {
        decoded.encoding = name;
        decoded.confidence = confidence;
        decoded.converted = text.toUtf8();
        decoded.utf8 = decoded.converted;
    };
    std::optional<CodePage::Guess> latin; // a Latin reading that looks like double-byte text
    QString latinText;
    for (const CodePage::Guess &guess : std::as_const(guesses)) {
        if (latin && !isDoubleByte(guess.name))
            continue;
        const CodePage codePage(guess.name);
        if (!codePage.isValid())
            continue;
        QString text = codePage.decode(bytes);
        if (!CodePage::isPlausibleDecoding(text))
            continue;
        if (!latin && isLatin(guess.name) && looksLikeDoubleBytes(text)) {
            latin = guess;
            latinText = std::move(text);
            continue;
        }
        take(codePage.name(), guess.confidence, text);
        return;
    }
    if (latin) {
        take(latin->name, latin->confidence, latinText);
        return;
    }
    const CodePage codePage(options.localeEncoding);
    if (!codePage.isValid()) {
        decoded.encoding.clear();
        decoded.error = SiteFileText::tr("no code page reads it plausibly; save the sheet as "
                                         "UTF-8 or name its encoding");
        return;
    }
    take(codePage.name(), 0, codePage.decode(bytes));
}

Decoded decode(QByteArrayView bytes, const SiteReadOptions &options)
{
    Decoded decoded;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        decoded.utf8 = bytes.sliced(3);
        decoded.encoding = QStringLiteral("UTF-8");
        return decoded;
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = bytes[0] == '\xFF';
        decoded.encoding = little ? QStringLiteral("UTF-16LE") : QStringLiteral("UTF-16BE");
        const auto text = CodePage::decodeUtf16(bytes.sliced(2), little);
        if (!text) {
            decoded.error = SiteFileText::tr("an odd number of bytes, which %1 cannot be; the "
                                             "last character is cut short")
                                .arg(decoded.encoding);
            return decoded;
        }
        decoded.converted = text->toUtf8();
        decoded.utf8 = decoded.converted;
        return decoded;
    }
    const QString name = options.fileEncoding;
    if (name.isEmpty()) {
        decoded.encoding = QStringLiteral("UTF-8");
        if (bytes.isValidUtf8()) {
            decoded.utf8 = bytes;
            return decoded;
        }
        const AlmostUtf8 utf8 = checkUtf8(bytes);
        if (utf8.isAlmost()) {
            for (const AlmostUtf8::Bad &bad : utf8.rows) {
                SiteError error;
                error.file = options.fileName;
                error.row = bad.row;
                error.reason = SiteFileText::tr("not UTF-8 (byte 0x%1 at column %2); save the "
                                                "sheet as UTF-8 or name its encoding")
                                   .arg(QString::number(bad.byte, 16)
                                            .toUpper()
                                            .rightJustified(2, QLatin1Char('0')))
                                   .arg(bad.column);
                decoded.rowErrors.append(error);
            }
            return decoded;
        }
        detect(bytes, options, decoded);
        return decoded;
    }
    const CodePage codePage(name);
    decoded.encoding = codePage.isValid() ? codePage.name() : name;
    if (!codePage.isValid()) {
        decoded.error = SiteFileText::tr("unknown encoding '%1'").arg(name);
        return decoded;
    }
    decoded.converted = codePage.decode(bytes).toUtf8();
    decoded.utf8 = decoded.converted;
    return decoded;
}

// The separator of the header: the most frequent of tab, semicolon and comma outside quotes.
char sniffSeparator(QByteArrayView text)
{
    int tabs = 0, semicolons = 0, commas = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == '\n' || c == '\r')
            break;
        else if (c == '\t')
            ++tabs;
        else if (c == ';')
            ++semicolons;
        else if (c == ',')
            ++commas;
    }
    if (tabs > semicolons && tabs > commas)
        return '\t';
    if (semicolons > commas)
        return ';';
    return ',';
}

class Checker
{
public:
    Checker(const SiteReadOptions &options, SiteFile &file, const QStringList &header)
        : m_options(options)
        , m_file(file)
        , m_header(header)
        , m_codePage(options.wireCodePage)
    {
        // The Windows code pages, double-byte ones included, carry ASCII as it is; checked here
        // on every printable character rather than assumed of a name.
        QString printable;
        for (char16_t c = 0x20; c < 0x7F; ++c)
            printable.append(QChar(c));
        m_asciiAsIs = m_codePage.isValid() && m_codePage.encode(printable) == printable.toLatin1();
    }

    void error(int row, int column, const QString &why, QStringList *errors = nullptr)
    {
        SiteError error;
        error.file = m_options.fileName;
        error.row = row;
        error.column = column >= 0 ? m_header.value(column) : QString();
        error.reason = why;
        if (errors)
            errors->append(error.text());
        else
            addError(m_file, std::move(error));
    }

    // An error whose text names no column of the header: the row lacks the column, or the
    // cell (at index cell of the row) lies past the header.
    void errorOutside(int row, const QString &missingColumn, int cell, const QString &why)
    {
        SiteError error;
        error.file = m_options.fileName;
        error.row = row;
        error.missingColumn = missingColumn;
        error.cell = cell >= 0 ? cell + 1 : 0;
        error.reason = why;
        addError(m_file, std::move(error));
    }

    std::optional<int> number(int row, int column, QByteArrayView cell, int highest, int digits)
    {
        QByteArray spare;
        const QByteArrayView text = trimmedCell(cell, spare);
        if (text.isEmpty()) {
            error(row, column, SiteFileText::tr("empty; give a number from 0 to %1").arg(highest));
            return std::nullopt;
        }
        if (!isDigits(text) || text.size() > digits || text.toInt() > highest) {
            error(row, column,
                  SiteFileText::tr("'%1' is not a number from 0 to %2")
                      .arg(visibleText(QString::fromUtf8(text)))
                      .arg(highest));
            return std::nullopt;
        }
        return text.toInt();
    }

    bool text(int row, int column, QByteArrayView cell, int width, SiteText &out)
    {
        if (cell.isEmpty())
            return true;
        if (cell == "-") {
            out.kind = SiteText::Kind::Clear;
            return true;
        }
        if (hasLineBreak(cell)) {
            error(row, column, SiteFileText::tr("a line break inside the text"));
            return false;
        }
        // Most texts are ASCII, which the Windows code pages carry as it is.
        const bool asciiCell = isAscii(cell);
        const bool ascii = m_asciiAsIs && asciiCell;
        QString text = asciiCell ? QString::fromLatin1(cell) : QString::fromUtf8(cell);
        if (!unprintable(row, column, text))
            return false;
        if (!asciiCell && text.contains(QChar::ReplacementCharacter)) {
            error(row, column,
                  SiteFileText::tr("bytes that are not valid %1 (see --site-encoding)")
                      .arg(m_file.encoding));
            return false;
        }
        QByteArray wire = ascii ? cell.toByteArray() : m_codePage.encode(text);
        const bool checkWire = m_options.wireText != SiteReadOptions::WireText::Skip;
        // A "?" more than the text has is a character the code page lacks.
        if (checkWire && !m_options.replace && !ascii &&
            wire.count('?') != text.count(QLatin1Char('?'))) {
            const QString missing = m_codePage.unencodable(text);
            if (!missing.isEmpty()) {
                const QString carrier = CodePage::carrierOf(text, m_codePage.name());
                const QString lacks = codePageDisplayName(m_codePage.name());
                error(row, column,
                      carrier.isEmpty()
                          ? SiteFileText::tr("\"%1\" cannot be sent in %2, which lacks \"%3\"; "
                                             "--replace sends it as ?")
                                .arg(text, lacks, missing)
                          : SiteFileText::tr("\"%1\" cannot be sent in %2, which lacks \"%3\"; "
                                             "--codepage %4 carries it")
                                .arg(text, lacks, missing, carrier),
                      m_options.wireText == SiteReadOptions::WireText::Apart ? &m_file.wireErrors
                                                                             : nullptr);
                return false;
            }
        }
        if (checkWire && wire.size() > width) {
            error(row, column,
                  SiteFileText::tr("%1 bytes in %2, longer than the field's %3")
                      .arg(wire.size())
                      .arg(codePageDisplayName(m_codePage.name()))
                      .arg(width));
            return false;
        }
        out.kind = SiteText::Kind::Set;
        out.text = std::move(text);
        out.wire = std::move(wire);
        return true;
    }

    // False, and the cell named, when text holds what no display shows.
    bool unprintable(int row, int column, QStringView text)
    {
        const auto c = firstUnprintable(text);
        if (!c)
            return true;
        error(row, column,
              QChar::isSurrogate(*c)
                  ? SiteFileText::tr("half of a surrogate pair (%1)").arg(codePointText(*c))
                  : SiteFileText::tr("a control character (%1)").arg(codePointText(*c)));
        return false;
    }

    bool icon(int row, int column, QByteArrayView bytes, SiteDoor &door)
    {
        const QString cell = QString::fromUtf8(bytes);
        if (cell.isEmpty())
            return true;
        if (cell == QLatin1String("-")) {
            error(row, column, SiteFileText::tr("an icon cannot be cleared; leave the cell empty"));
            return false;
        }
        if (hasLineBreak(cell)) {
            error(row, column, SiteFileText::tr("a line break inside the file name"));
            return false;
        }
        const QString path = QDir(m_options.folder).absoluteFilePath(cell);
        // A cell names a file of the site's own; one that leads elsewhere would send (and show)
        // whatever file the site's author pointed at.
        if (!m_options.iconsAnywhere && !isInsideFolder(cell, path)) {
            if (!m_file.iconsOutside.contains(cell))
                m_file.iconsOutside.append(cell);
            error(row, column,
                  SiteFileText::tr("'%1' is outside the site file's folder; --icons-anywhere "
                                   "allows it")
                      .arg(cell));
            return false;
        }
        auto cached = m_icons.constFind(path);
        if (cached == m_icons.cend()) {
            SiteIconRead read;
            if (m_options.loadIcon) {
                read = m_options.loadIcon(path);
            } else {
                const IconFileKind kind = iconFileKindOf(path);
                if (kind == IconFileKind::TitleIconFile)
                    read.icon = readTitleIconFile(path);
                if (!read.icon)
                    read.error =
                        kind == IconFileKind::Unreadable
                            ? SiteFileText::tr("cannot open icon file '%1'").arg(path)
                            : SiteFileText::tr("'%1' is not a whole one-bit icon file").arg(path);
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

    // Names separated by white space, each once in the cell's order, case aside.
    void groups(int row, int column, QByteArrayView bytes, SiteDoor &door)
    {
        // Split by hand: a regular expression's split costs more than the rest of a large
        // site's row.
        const QString cell = QString::fromUtf8(bytes);
        for (qsizetype at = 0; at < cell.size();) {
            if (cell[at].isSpace()) {
                ++at;
                continue;
            }
            qsizetype end = at;
            while (end < cell.size() && !cell[end].isSpace())
                ++end;
            const QStringView name = QStringView(cell).mid(at, end - at);
            at = end;
            if (!isGroupName(name)) {
                error(row, column,
                      SiteFileText::tr("'%1' is not a group name: letters, digits, '-' and '_', "
                                       "names separated by spaces")
                          .arg(visibleText(name)));
                return;
            }
            const QString lower = name.toString().toLower();
            if (!door.groups.contains(lower))
                door.groups.append(lower);
        }
    }

private:
    // cell, relative to the site's folder, stays in it: by name and, where it exists, after
    // symbolic links are followed.
    bool isInsideFolder(const QString &cell, const QString &path) const
    {
        if (QDir::isAbsolutePath(cell))
            return false;
        auto inside = [](const QString &file, const QString &folder) {
            return !folder.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
        };
        if (!inside(QDir::cleanPath(path), QDir::cleanPath(m_options.folder)))
            return false;
        const QString canonical = QFileInfo(path).canonicalFilePath();
        return canonical.isEmpty() ||
               inside(canonical, QFileInfo(m_options.folder).canonicalFilePath());
    }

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

// The column a header cell names, or -1.
int knownColumn(QByteArrayView cell)
{
    const auto column = siteColumnOf(QString::fromUtf8(cell));
    return column ? int(*column) : -1;
}

QString dottedQuad(quint32 address)
{
    QString text;
    text.reserve(15);
    for (int shift = 24; shift >= 0; shift -= 8) {
        appendDecimal(text, int((address >> shift) & 0xFF));
        if (shift > 0)
            text.append(QLatin1Char('.'));
    }
    return text;
}

// Who each row's host is. Rows of one controller mostly follow each other, so the last host is
// kept and a row that repeats it costs a comparison of its cell.
class SiteHosts
{
public:
    struct Host
    {
        QByteArray cell;
        QString text;    // trimmed, as written
        QString address; // as SiteDoor::address
        // The address; a name that has none, a number above every address.
        quint64 identity = 0;
        int spelling = 0; // rows whose host is written alike, case aside, have one number
    };

    explicit SiteHosts(const SiteReadOptions &options)
        : m_options(options)
    {}

    const Host &host(QByteArrayView cell)
    {
        if (m_valid && cell == m_last.cell)
            return m_last;
        m_valid = true;
        m_last.cell = cell.toByteArray();
        m_last.text = QString::fromUtf8(cell).trimmed();
        const QString lower = m_last.text.toLower();
        int &spelling = m_spellings[lower];
        if (spelling == 0)
            spelling = int(m_spellings.size());
        m_last.spelling = spelling;
        if (const auto address = parseIPv4Address(m_last.text)) {
            m_last.address = dottedQuad(*address);
            m_last.identity = *address;
            return m_last;
        }
        auto name = m_names.constFind(lower);
        if (name == m_names.cend()) {
            const auto address = m_options.addressOf && isHostText(lower)
                                     ? m_options.addressOf(lower)
                                     : std::nullopt;
            name = m_names.insert(lower, address ? Name{dottedQuad(*address), *address}
                                                 : Name{lower, NameIdentities + m_names.size()});
        }
        m_last.address = name->address;
        m_last.identity = name->identity;
        return m_last;
    }

private:
    static constexpr quint64 NameIdentities = quint64(1) << 32;
    struct Name
    {
        QString address;
        quint64 identity;
    };
    const SiteReadOptions &m_options;
    Host m_last;
    bool m_valid = false;
    QHash<QString, int> m_spellings;
    QHash<QString, Name> m_names;
};

// One number for a reader of a bus, so the check of a million-row site keeps no string per door:
// the host's identity (33 bits), the port (16) and the reader among the bus's 900 (10).
quint64 readerIdentity(quint64 host, quint16 port, int controller, int reader)
{
    return (host << 26) | (quint64(port) << 10) |
           quint64(controller * (HighestReader + 1) + reader);
}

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

bool holdsField(SiteField field,
                const std::optional<int> &mode,
                const SiteText &title,
                const SiteText &install,
                const SiteText &message,
                bool icon)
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
    return icon;
}

bool SiteDoor::manages(SiteField field) const
{
    return holdsField(field, mode, title, install, message, !icon.isEmpty());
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

bool isGroupName(QStringView name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_');
    });
}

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

namespace {

// Made by hand, not with arg(): every door's key is made on each plan of a large site.
QString readerKeyOf(const QString &address, int port, int controller, int reader)
{
    QString key = address;
    key.reserve(key.size() + 12);
    key.append(QLatin1Char(':'));
    appendDecimal(key, port);
    key.append(QLatin1Char('/'));
    appendDecimal(key, controller, 2);
    key.append(QLatin1Char('/'));
    appendDecimal(key, reader);
    return key;
}

// A number of a numeric host's part as strtoul reads it with base 0 ("0x1f", "017", "31") from
// at, which holds a digit; nullopt past 32 bits.
std::optional<quint32> ipv4Part(QStringView text, qsizetype &at)
{
    int base = 10;
    if (text[at] == QLatin1Char('0')) {
        base = 8;
        ++at;
        if (at + 1 < text.size() &&
            (text[at] == QLatin1Char('x') || text[at] == QLatin1Char('X'))) {
            const char16_t next = text[at + 1].toLower().unicode();
            // "0x" with no hex digit after it is the number 0 followed by an "x".
            if ((next >= u'0' && next <= u'9') || (next >= u'a' && next <= u'f')) {
                base = 16;
                ++at;
            }
        }
    }
    quint64 value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].toLower().unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else
            break;
        if (digit >= base)
            break;
        value = value * quint64(base) + quint64(digit);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return quint32(value);
}

} // namespace

std::optional<quint32> parseIPv4Address(QStringView text)
{
    // a, a.b (b 24 bits), a.b.c (c 16 bits) or a.b.c.d, each part decimal, octal or hex.
    constexpr std::array<quint32, 4> LastPartMax{0xFFFFFFFFu, 0xFFFFFFu, 0xFFFFu, 0xFFu};
    std::array<quint32, 3> leading{};
    int parts = 0;
    qsizetype at = 0;
    for (;;) {
        if (at >= text.size() || text[at] < QLatin1Char('0') || text[at] > QLatin1Char('9'))
            return std::nullopt;
        const auto value = ipv4Part(text, at);
        if (!value)
            return std::nullopt;
        if (at < text.size() && text[at] == QLatin1Char('.')) {
            if (parts == 3 || *value > 0xFF)
                return std::nullopt;
            leading[parts++] = *value;
            ++at;
            continue;
        }
        if (at != text.size() || *value > LastPartMax[parts])
            return std::nullopt;
        quint32 address = *value;
        for (int i = 0; i < parts; ++i)
            address |= leading[i] << (24 - 8 * i);
        return address;
    }
}

QString canonicalReaderKey(const QString &key)
{
    // HOST:PORT/CC/R
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    const QList<QStringView> ids = QStringView(key).mid(colon + 1).split(QLatin1Char('/'));
    if (colon < 0 || ids.size() != 3)
        return key;
    const QStringView host = QStringView(key).left(colon);
    auto number = [](QStringView text, int digits, int lowest, int highest) -> std::optional<int> {
        if (text.isEmpty() || text.size() > digits)
            return std::nullopt;
        for (QChar c : text) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        const int value = text.toInt();
        if (value < lowest || value > highest)
            return std::nullopt;
        return value;
    };
    const auto port = number(ids[0], 5, 1, 65535);
    const auto controller = number(ids[1], 2, 0, HighestController);
    const auto reader = number(ids[2], 1, 0, HighestReader);
    if (!isHostText(host) || !port || !controller || !reader)
        return key;
    const auto address = parseIPv4Address(host);
    return readerKeyOf(address ? dottedQuad(*address) : host.toString().toLower(), *port,
                       *controller, *reader);
}

QString SiteDoor::readerKey() const
{
    return readerKeyOf(address, port, controller, reader);
}

QString SiteDoor::busKey() const
{
    QString key = address;
    key.reserve(key.size() + 6);
    key.append(QLatin1Char(':'));
    appendDecimal(key, port);
    return key;
}

void appendDecimal(QString &text, int value, int width)
{
    char digits[16];
    int count = 0;
    unsigned rest = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        digits[count++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0)
        text.append(QLatin1Char('-'));
    for (int pad = count; pad < width; ++pad)
        text.append(QLatin1Char('0'));
    while (count > 0)
        text.append(QLatin1Char(digits[--count]));
}

QByteArray titleIconHash(const TitleIcon &icon)
{
    QByteArray block = titleIconFile(icon).mid(IconBitmapOffset);
    block.append(IconReadBlock - block.size(), char(0xFF));
    return "sha256:" + QCryptographicHash::hash(block, QCryptographicHash::Sha256).toHex();
}

CsvReader::CsvReader(QStringView text, QChar separator)
    : m_text(text)
    , m_separator(separator)
{}

namespace {

// One tokenizer for decoded text and for UTF-8 bytes: separators, quotes and line ends are ASCII,
// which no byte of a multi-byte UTF-8 character is, so a site file in UTF-8 is read where it
// lies rather than decoded whole first.
template<typename View> struct CsvText;
template<> struct CsvText<QStringView>
{
    using Owned = QString;
    static QChar of(char c) { return QLatin1Char(c); }
};
template<> struct CsvText<QByteArrayView>
{
    using Owned = QByteArray;
    static char of(char c) { return c; }
};

// A record's cells as views: into the text, or, for a quoted cell with doubled quotes, into
// owned. Valid until the next record is read into them.
template<typename View> struct CsvCells
{
    QList<View> cells;
    QList<typename CsvText<View>::Owned> owned;
    int row = 0;
    bool lineEnd = false; // false: the text ended the record, with no line end after it
};

template<typename View, typename Char>
bool readCsvRecord(View text, Char separator, CsvPosition &position, CsvCells<View> &record)
{
    using T = CsvText<View>;
    const qsizetype size = text.size();
    qsizetype &at = position.at;
    if (at >= size || !position.error.isEmpty())
        return false;
    record.cells.clear();
    record.owned.clear();
    record.row = position.row;
    record.lineEnd = false;
    const Char quote = T::of('"'), cr = T::of('\r'), lf = T::of('\n');
    const auto ends = [&](Char c) {
        return c == separator || c == lf || c == cr;
    };
    const auto fail = [&position](const QString &why) {
        position.error = why;
        position.errorRow = position.row;
        return false;
    };
    for (;;) {
        if (text[at] == quote) {
            // Up to the closing quote the cell is the text itself; only a doubled quote inside
            // makes it a copy of its own.
            const qsizetype start = ++at;
            typename T::Owned *copy = nullptr;
            for (;;) {
                const qsizetype closing = text.indexOf(quote, at);
                if (closing < 0)
                    return fail(SiteFileText::tr("a quote that is never closed"));
                const bool doubled = closing + 1 < size && text[closing + 1] == quote;
                if (doubled && !copy) {
                    record.owned.append(typename T::Owned());
                    copy = &record.owned.last();
                    copy->append(text.sliced(start, closing + 1 - start));
                } else if (copy) {
                    copy->append(text.sliced(at, closing + (doubled ? 1 : 0) - at));
                }
                at = closing + 1;
                if (!doubled) {
                    record.cells.append(copy ? View(*copy) : text.sliced(start, closing - start));
                    break;
                }
                ++at;
            }
            if (at < size && !ends(text[at]))
                return fail(SiteFileText::tr("text after a closing quote"));
        } else {
            const qsizetype start = at;
            while (at < size && !ends(text[at]))
                ++at;
            record.cells.append(text.sliced(start, at - start));
        }
        if (at < size && text[at] == separator) {
            ++at;
            if (at < size)
                continue;
            record.cells.append(View()); // a separator at the very end: one more empty cell
            break;
        }
        // The end of the record: \r\n, \n, a lone \r, or the end of the text.
        record.lineEnd = at < size;
        if (at < size && text[at] == cr)
            ++at;
        if (at < size && text[at] == lf)
            ++at;
        break;
    }
    ++position.row;
    return true;
}

} // namespace

bool CsvReader::next(CsvRecord &record)
{
    CsvCells<QStringView> cells;
    if (!readCsvRecord(m_text, m_separator, m_position, cells))
        return false;
    record.row = cells.row;
    record.cells.clear();
    record.cells.reserve(cells.cells.size());
    for (QStringView cell : std::as_const(cells.cells))
        record.cells.append(cell.toString());
    return true;
}

CsvParse parseCsv(QStringView text, QChar separator)
{
    CsvParse parse;
    CsvReader reader(text, separator);
    CsvRecord record;
    while (reader.next(record))
        parse.records.append(record);
    parse.error = reader.error();
    parse.errorRow = reader.errorRow();
    return parse;
}

SiteFile readSiteFile(QByteArrayView bytes, const SiteReadOptions &options)
{
    SiteFile file;
    const Decoded decoded = decode(bytes, options);
    file.encoding = decoded.encoding;
    file.encodingConfidence = decoded.confidence;
    // An error of the file as a whole, or of a row where no cell is to blame.
    auto fileError = [&file, &options](int row, const QString &why) {
        SiteError error;
        error.file = options.fileName;
        error.row = row;
        error.reason = why;
        addError(file, std::move(error));
    };
    if (!decoded.error.isEmpty()) {
        fileError(0, decoded.error);
        return file;
    }
    if (!decoded.rowErrors.isEmpty()) {
        for (const SiteError &error : decoded.rowErrors)
            addError(file, error);
        return file;
    }
    const QByteArrayView text = decoded.utf8;
    const char separator = sniffSeparator(text);
    file.separator = QLatin1Char(separator);
    CsvPosition csv;
    CsvCells<QByteArrayView> record;
    if (!readCsvRecord(text, separator, csv, record)) {
        if (csv.error.isEmpty())
            fileError(0, SiteFileText::tr("empty; the first row names the columns"));
        else
            fileError(csv.errorRow, csv.error);
        return file;
    }
    QStringList header;
    for (QByteArrayView cell : std::as_const(record.cells))
        header.append(QString::fromUtf8(cell).trimmed());
    Checker check(options, file, header);
    std::array<int, Known> at;
    at.fill(-1);
    for (int c = 0; c < header.size(); ++c) {
        const int k = knownColumn(record.cells[c]);
        if (k < 0)
            continue;
        if (at[k] >= 0)
            check.error(1, c,
                        SiteFileText::tr("names the same column as '%1', cell %2 of the header")
                            .arg(header[at[k]])
                            .arg(at[k] + 1));
        else
            at[k] = c;
    }
    // A missing column is named in the language of the header's other names.
    int language = 0;
    for (qsizetype c = 0; c < header.size() && language == 0; ++c)
        language = siteColumnLanguage(header[c]);
    for (int k : {Door, Host, Controller, Reader}) {
        if (at[k] >= 0)
            continue;
        const QString name = siteColumnName(SiteColumn(k), language);
        check.errorOutside(
            1, name, -1,
            language == 0
                ? SiteFileText::tr("no '%1' column").arg(name)
                : SiteFileText::tr("no '%1' column (%2)").arg(name, siteColumnName(SiteColumn(k))));
    }
    if (!file.errors.isEmpty())
        return file;

    // One door a line, near enough: neither the list nor the tables are copied as they grow.
    const qsizetype lines = text.count('\n');
    QHash<QString, int> doorRows;
    doorRows.reserve(lines);
    // The first door on each reader, as one more than its place in readerDoors.
    SiteHosts hosts(options);
    QHash<quint64, int> readers;
    struct ReaderDoor
    {
        QString name;
        int row;
        int hostSpelling;
    };
    QList<ReaderDoor> readerDoors;
    if (!options.takeDoor)
        file.doors.reserve(lines);
    readers.reserve(lines);
    readerDoors.reserve(lines);
    while (readCsvRecord(text, separator, csv, record)) {
        const auto cell = [&record, &at](int column) {
            return at[column] < 0 ? QByteArrayView() : record.cells.value(at[column]);
        };
        // A cell past the header is a text that held the separator unquoted ("Hello, World"):
        // every cell after it has moved a column on. Empty ones are a spreadsheet's padding.
        if (record.cells.size() > header.size()) {
            qsizetype extra = header.size();
            while (extra < record.cells.size() && isBlank(record.cells[extra]))
                ++extra;
            if (extra < record.cells.size()) {
                QString shown = QString::fromUtf8(record.cells[extra]).trimmed();
                for (QLatin1Char lineEnd : {QLatin1Char('\n'), QLatin1Char('\r')}) {
                    if (shown.contains(lineEnd))
                        shown.truncate(shown.indexOf(lineEnd));
                }
                if (shown.size() > 40)
                    shown = shown.left(39) + QChar(0x2026);
                check.errorOutside(
                    record.row, {}, int(extra),
                    SiteFileText::tr("%1 cells, the header has %2; the first extra is "
                                     "\"%3\"")
                        .arg(record.cells.size())
                        .arg(header.size())
                        .arg(shown));
                continue;
            }
        }
        // A row with nothing in any of our columns is a spreadsheet's blank line.
        bool blank = true;
        for (int k = 0; k < Known && blank; ++k)
            blank = isBlank(cell(k));
        if (blank)
            continue;
        // The last row, with no line end after it and fewer cells than the header: the file
        // was cut off there (a copy or a download that stopped), not saved so.
        if (!record.lineEnd && record.cells.size() < header.size()) {
            check.errorOutside(
                record.row, header.value(record.cells.size()), int(record.cells.size()),
                SiteFileText::tr("the last row is cut short: %1 cells, the header has %2, "
                                 "and no line end")
                    .arg(record.cells.size())
                    .arg(header.size()));
            continue;
        }

        const int row = record.row;
        const int errorsBefore = int(file.errors.size());
        const qsizetype wireErrorsBefore = file.wireErrors.size();
        SiteDoor door;
        door.row = row;
        door.name = QString::fromUtf8(cell(Door)).trimmed();
        if (door.name.isEmpty())
            check.error(row, at[Door], SiteFileText::tr("no door name"));
        else if (hasLineBreak(door.name))
            check.error(row, at[Door], SiteFileText::tr("a line break inside the name"));
        else if (const auto first = doorRows.constFind(door.name); first != doorRows.cend())
            check.error(
                row, at[Door],
                SiteFileText::tr("door '%1' is already on row %2").arg(door.name).arg(*first));
        else if (check.unprintable(row, at[Door], door.name))
            doorRows.insert(door.name, row);

        const SiteHosts::Host &host = hosts.host(cell(Host));
        door.host = host.text;
        door.address = host.address;
        if (!isHostText(door.host))
            check.error(row, at[Host],
                        door.host.isEmpty() ? SiteFileText::tr("no host")
                                            : SiteFileText::tr("'%1' is not a host name or address")
                                                  .arg(visibleText(door.host)));
        door.port = options.defaultPort;
        QByteArray spare;
        const QByteArrayView portText = trimmedCell(cell(Port), spare);
        if (!portText.isEmpty()) {
            const int port = isDigits(portText) && portText.size() <= 5 ? portText.toInt() : 0;
            if (port < 1 || port > 65535)
                check.error(row, at[Port],
                            SiteFileText::tr("'%1' is not a port from 1 to 65535")
                                .arg(visibleText(QString::fromUtf8(portText))));
            else
                door.port = quint16(port);
        }
        const auto controller =
            check.number(row, at[Controller], cell(Controller), HighestController, 2);
        const auto reader = check.number(row, at[Reader], cell(Reader), HighestReader, 1);
        door.controller = controller.value_or(0);
        door.reader = reader.value_or(0);
        if (controller && reader && file.errors.size() == errorsBefore) {
            int &first = readers[readerIdentity(host.identity, door.port, *controller, *reader)];
            if (first == 0) {
                readerDoors.append({door.name, row, host.spelling});
                first = int(readerDoors.size());
            } else {
                const ReaderDoor &earlier = readerDoors.at(first - 1);
                // Written alike, the reader repeats; written otherwise, the host is what the
                // operator did not see was the same.
                if (earlier.hostSpelling == host.spelling) {
                    check.error(row, at[Reader],
                                SiteFileText::tr("door '%1' on row %2 has this reader already")
                                    .arg(earlier.name)
                                    .arg(earlier.row));
                } else {
                    QString reader = door.busKey();
                    reader.append(QLatin1Char(' '));
                    appendDecimal(reader, door.controller, 2);
                    reader.append(QLatin1Char('/'));
                    appendDecimal(reader, door.reader);
                    check.error(row, at[Host],
                                SiteFileText::tr("the same reader as row %1 (%2)")
                                    .arg(earlier.row)
                                    .arg(reader));
                }
            }
        }

        const QByteArrayView modeText = trimmedCell(cell(Mode), spare);
        if (!modeText.isEmpty()) {
            if (modeText == "-")
                check.error(row, at[Mode],
                            SiteFileText::tr("a mode cannot be cleared; leave the cell empty"));
            else
                door.mode = check.number(row, at[Mode], modeText, HighestMode, 1);
        }
        check.text(row, at[Title], cell(Title), TitleWidth, door.title);
        check.text(row, at[Install], cell(Install), InstallWidth, door.install);
        check.text(row, at[Message], cell(Message), MessageWidth, door.message);
        check.icon(row, at[Icon], cell(Icon), door);
        if (const QByteArrayView groups = cell(Groups); !groups.isEmpty())
            check.groups(row, at[Groups], groups, door);
        door.sentMode = door.mode ? door.mode : options.defaultMode;
        if (!door.sentMode && modeText.isEmpty() &&
            (door.manages(SiteField::Title) || door.manages(SiteField::Icon))) {
            const QString why = SiteFileText::tr("a title or icon goes with the title mode; give "
                                                 "the door a mode (or --mode)");
            if (at[Mode] >= 0)
                check.error(row, at[Mode], why);
            else
                check.errorOutside(row, siteColumnName(SiteColumn(Mode)), -1, why);
        }
        if (file.errors.size() != errorsBefore || file.wireErrors.size() != wireErrorsBefore)
            continue;
        ++file.doorCount;
        if (options.takeDoor)
            options.takeDoor(std::move(door));
        else
            file.doors.append(std::move(door));
    }
    if (!csv.error.isEmpty())
        fileError(csv.errorRow, csv.error);
    if (!file.errors.isEmpty()) {
        file.doors.clear(); // nothing of a file with a bad cell is used
        file.doorCount = 0;
    }
    if (file.errors.isEmpty() && file.wireErrors.isEmpty() && file.doorCount == 0)
        fileError(0, SiteFileText::tr("no doors below the header"));
    return file;
}

QString SiteError::text() const
{
    if (row <= 0)
        return QStringLiteral("%1: %2").arg(file, reason);
    if (column.isEmpty())
        return QStringLiteral("%1:%2: %3").arg(file, QString::number(row), reason);
    return QStringLiteral("%1:%2:%3: %4").arg(file, QString::number(row), column, reason);
}

QStringList commonSiteEncodings()
{
    // What the detector names and the spreadsheets of our locales save, then UTF-16 without a BOM.
    return {QStringLiteral("UTF-8"),   QStringLiteral("GB18030"), QStringLiteral("CP950"),
            QStringLiteral("CP1252"),  QStringLiteral("CP1250"),  QStringLiteral("CP1251"),
            QStringLiteral("CP932"),   QStringLiteral("CP949"),   QStringLiteral("UTF-16LE"),
            QStringLiteral("UTF-16BE")};
}

QStringList siteHostNames(QByteArrayView bytes, const SiteReadOptions &options)
{
    QStringList names;
    const Decoded decoded = decode(bytes, options);
    if (!decoded.error.isEmpty() || !decoded.rowErrors.isEmpty())
        return names;
    const QByteArrayView text = decoded.utf8;
    const char separator = sniffSeparator(text);
    CsvPosition csv;
    CsvCells<QByteArrayView> record;
    if (!readCsvRecord(text, separator, csv, record))
        return names;
    qsizetype hostColumn = -1;
    for (qsizetype c = 0; c < record.cells.size() && hostColumn < 0; ++c) {
        if (knownColumn(record.cells[c]) == Host)
            hostColumn = c;
    }
    if (hostColumn < 0)
        return names;
    QSet<QString> seen;
    QByteArray last;
    while (readCsvRecord(text, separator, csv, record)) {
        const QByteArrayView cell = record.cells.value(hostColumn);
        if (cell == last)
            continue;
        last = cell.toByteArray();
        const QString host = QString::fromUtf8(cell).trimmed().toLower();
        if (isHostText(host) && !parseIPv4Address(host) && !seen.contains(host)) {
            seen.insert(host);
            names.append(host);
        }
    }
    return names;
}

struct SiteSheet::Impl
{
    Decoded decoded;
    char separator = ',';
    CsvPosition csv;
    CsvCells<QByteArrayView> cells;
    QList<SiteError> errors;
    QString fileName;
};

SiteSheet::SiteSheet(QByteArrayView bytes, const SiteReadOptions &options)
    : d(std::make_unique<Impl>())
{
    d->fileName = options.fileName;
    d->decoded = decode(bytes, options);
    if (!d->decoded.error.isEmpty()) {
        SiteError error;
        error.file = options.fileName;
        error.reason = d->decoded.error;
        d->errors.append(error);
    }
    d->errors += d->decoded.rowErrors;
    d->separator = sniffSeparator(d->decoded.utf8);
}

SiteSheet::~SiteSheet() = default;

QString SiteSheet::encoding() const
{
    return d->decoded.encoding;
}

std::optional<int> SiteSheet::encodingConfidence() const
{
    return d->decoded.confidence;
}

QChar SiteSheet::separator() const
{
    return QLatin1Char(d->separator);
}

bool SiteSheet::next(SheetRecord &record)
{
    if (!d->errors.isEmpty())
        return false;
    if (!readCsvRecord(d->decoded.utf8, d->separator, d->csv, d->cells)) {
        if (!d->csv.error.isEmpty()) {
            SiteError error;
            error.file = d->fileName;
            error.row = d->csv.errorRow;
            error.reason = d->csv.error;
            d->errors.append(error);
        }
        return false;
    }
    record.cells = d->cells.cells;
    record.row = d->cells.row;
    record.lineEnd = d->cells.lineEnd;
    return true;
}

QList<SiteError> SiteSheet::errors() const
{
    return d->errors;
}

struct SiteCellChecker::Impl
{
    Impl(const SiteReadOptions &readOptions, const QString &encoding, const QStringList &names)
        : options(readOptions)
        , header(names)
    {
        file.encoding = encoding;
    }
    SiteReadOptions options;
    SiteFile file;
    QStringList header;
    Checker check{options, file, header};
};

SiteCellChecker::SiteCellChecker(const SiteReadOptions &options,
                                 const QString &encoding,
                                 const QStringList &header)
    : d(std::make_unique<Impl>(options, encoding, header))
{}

SiteCellChecker::~SiteCellChecker() = default;

std::optional<int> SiteCellChecker::mode(int row, int column, QByteArrayView cell)
{
    QByteArray spare;
    const QByteArrayView text = trimmedCell(cell, spare);
    if (text.isEmpty())
        return std::nullopt;
    if (text == "-") {
        d->check.error(row, column,
                       SiteFileText::tr("a mode cannot be cleared; leave the cell empty"));
        return std::nullopt;
    }
    return d->check.number(row, column, text, HighestMode, 1);
}

bool SiteCellChecker::text(int row, int column, QByteArrayView cell, SiteField field, SiteText &out)
{
    const int width = field == SiteField::Message   ? MessageWidth
                      : field == SiteField::Install ? InstallWidth
                                                    : TitleWidth;
    return d->check.text(row, column, cell, width, out);
}

bool SiteCellChecker::icon(int row, int column, QByteArrayView cell, SiteDoor &door)
{
    return d->check.icon(row, column, cell, door);
}

void SiteCellChecker::error(int row, int column, const QString &why)
{
    d->check.error(row, column, why);
}

QList<SiteError> SiteCellChecker::errors() const
{
    return d->file.siteErrors;
}

QStringList SiteCellChecker::wireErrors() const
{
    return d->file.wireErrors;
}

qsizetype SiteCellChecker::errorCount() const
{
    return d->file.siteErrors.size() + d->file.wireErrors.size();
}

} // namespace lanvor
