/*
 * Converts text to and from the bytes of a code page through iconv, and picks code pages by
 * locale, caption language, the text to be carried or ICU's reading of some bytes. The choosing
 * methods return names; a CodePage built from a name opens one converter for each direction, and
 * isValid() tells whether both exist. encode() and decode() run the same loop: convert until iconv
 * stops, put in a substitute, go on. unencodable() and carrierOf() rest on encode(). Even const
 * conversions change the state of an object's converters, so two threads must not use one object
 * at once.
 */
#include "protocol/codepage.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <unicode/ucsdet.h>

namespace lanvor {

namespace {

// What iconv_open() returns on failure, used here for "not opened" as well.
const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

// Length of the UTF-8 sequence that starts with lead (1 for a stray byte).
int utf8Length(unsigned char lead)
{
    // The tests must run from the highest threshold down: 0xE9 fails this one and passes the next,
    // giving 3.
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

void resetState(iconv_t cd)
{
    // Null buffers put the descriptor back in its initial state without writing anything.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
}

} // namespace

struct CodePage::Converters
{
    iconv_t toCodePage = NoConverter;
    iconv_t fromCodePage = NoConverter;
    ~Converters()
    {
        // Either open can fail alone, so each handle is tested before it is closed.
        if (toCodePage != NoConverter)
            iconv_close(toCodePage);
        if (fromCodePage != NoConverter)
            iconv_close(fromCodePage);
    }
};

CodePage::CodePage(const QString &name)
    : m_name(name.trimmed().toUpper())
    , m_converters(std::make_unique<Converters>())
{
    const QByteArray codeName = m_name.toLatin1();
    // glibc takes an empty name for the locale's own character set; returning here leaves both
    // handles unopened and the object invalid instead.
    if (codeName.isEmpty())
        return;
    m_converters->toCodePage = iconv_open(codeName.constData(), "UTF-8");
    m_converters->fromCodePage = iconv_open("UTF-8", codeName.constData());
}

// Defined here because unique_ptr needs the complete Converters type to delete it.
CodePage::~CodePage() = default;

bool CodePage::isValid() const
{
    return m_converters->toCodePage != NoConverter && m_converters->fromCodePage != NoConverter;
}

QString CodePage::ansiCodePageForLocale(const QString &localeName)
{
    // "zh_TW.UTF-8@modifier" -> language "zh", territory "TW"
    QString base = localeName.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    base.replace(QLatin1Char('-'), QLatin1Char('_'));
    const QStringList parts = base.split(QLatin1Char('_'));
    const QString language = parts.value(0).toLower();
    // The last part counts, so "zh_Hant_TW" gives "TW" and a bare "zh_Hant" gives "HANT", which
    // the list of traditional territories holds too.
    const QString territory = parts.size() > 1 ? parts.last().toUpper() : QString();
    // Searches the full localeName for "latin", since base has already lost its modifier:
    // "sr_RS@latin" is cut to "sr_RS".
    const bool latinScript = localeName.contains(QLatin1String("latin"), Qt::CaseInsensitive) ||
                             base.contains(QLatin1String("Latn"), Qt::CaseInsensitive);

    if (language == QLatin1String("zh")) {
        static const QStringList traditional = {"TW", "HK", "MO", "HANT"};
        return traditional.contains(territory) ? QStringLiteral("CP950") : QStringLiteral("CP936");
    }
    struct Group
    {
        const char *codePage;
        QStringList languages;
    };
    static const Group groups[] = {
        {"CP932", {"ja"}},
        {"CP949", {"ko"}},
        {"CP874", {"th"}},
        {"CP1258", {"vi"}},
        {"CP1250", {"cs", "hu", "pl", "ro", "hr", "sk", "sl", "sq", "bs", "hsb", "dsb"}},
        {"CP1251", {"ru", "uk", "be", "bg", "mk", "kk", "ky", "tt", "mn", "ba", "sah", "tg"}},
        {"CP1253", {"el"}},
        {"CP1254", {"tr", "az", "uz"}},
        {"CP1255", {"he", "iw", "yi"}},
        {"CP1256", {"ar", "fa", "ur", "ps", "ug", "sd", "ckb"}},
        {"CP1257", {"et", "lv", "lt"}},
    };
    if (language == QLatin1String("sr"))
        return latinScript ? QStringLiteral("CP1250") : QStringLiteral("CP1251");
    for (const Group &group : groups) {
        if (group.languages.contains(language))
            return QString::fromLatin1(group.codePage);
    }
    return QStringLiteral("CP1252");
}

QString CodePage::systemAnsiCodePage()
{
    // POSIX precedence: LC_ALL overrides LC_CTYPE, which overrides LANG, and an empty variable
    // counts as unset.
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return ansiCodePageForLocale(value);
    }
    return ansiCodePageForLocale(QLocale::system().name());
}

QString CodePage::unencodable(const QString &text) const
{
    QString missing;
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        // Each character is encoded alone, so a result of "?" means it was substituted. A real "?"
        // encodes to the same byte and has to be left out first.
        if (c != U'?' && encode(one) == "?" && !missing.contains(one))
            missing += one;
    }
    return missing;
}

QStringList CodePage::ansiCodePageNames()
{
    return {QStringLiteral("CP1252"), QStringLiteral("CP936"),  QStringLiteral("CP950"),
            QStringLiteral("CP1250"), QStringLiteral("CP1251"), QStringLiteral("CP1253"),
            QStringLiteral("CP1254"), QStringLiteral("CP1255"), QStringLiteral("CP1256"),
            QStringLiteral("CP1257"), QStringLiteral("CP1258"), QStringLiteral("CP874"),
            QStringLiteral("CP932"),  QStringLiteral("CP949")};
}

QString CodePage::forLanguage(int languageIndex)
{
    switch (languageIndex) {
    case 1:
        return QStringLiteral("CP936");
    case 2:
        return QStringLiteral("CP950");
    default:
        return systemAnsiCodePage();
    }
}

std::optional<QString> CodePage::decodeUtf16(QByteArrayView bytes, bool littleEndian)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QString text(bytes.size() / 2, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const uchar *>(bytes.data());
    // Units are put together byte by byte, whatever the host's byte order or the data's alignment:
    // 80 95 in little-endian order gives 0x9580.
    for (qsizetype i = 0; i < text.size(); ++i, in += 2)
        text[i] = QChar(littleEndian ? char16_t(in[0] | in[1] << 8) : char16_t(in[0] << 8 | in[1]));
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A proper pair is stepped over as a whole, so its low half is not taken for a stray one
        // in the next round.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

QString CodePage::carrierOf(const QString &text, const QString &besides)
{
    // besides is compared by spelling with names such as "CP936", so " cp936 " matches but an
    // alias does not.
    const QString skipped = besides.trimmed().toUpper();
    for (const char *locale : {"zh_CN", "zh_TW", "en_US"}) {
        const QString name = ansiCodePageForLocale(QString::fromLatin1(locale));
        if (name == skipped)
            continue;
        const CodePage page(name);
        if (page.isValid() && page.unencodable(text).isEmpty())
            return name;
    }
    return {};
}

QList<CodePage::Guess> CodePage::guess(QByteArrayView bytes)
{
    // ICU's names, as iconv takes them. A Windows spreadsheet writes the Windows code page:
    // ISO-8859-1 and -9 are windows-1252 and -1254 but for C1 controls, which ICU answers with
    // the windows name when the bytes have them; Big5, Shift_JIS and EUC-KR as Windows extends
    // them. GB18030 holds GBK (CP936) whole.
    static const struct
    {
        const char *icu;
        const char *ours;
    } names[] = {
        {"GB18030", "GB18030"},       {"Big5", "CP950"},
        {"Shift_JIS", "CP932"},       {"EUC-KR", "CP949"},
        {"EUC-JP", "EUC-JP"},         {"ISO-8859-1", "CP1252"},
        {"windows-1252", "CP1252"},   {"ISO-8859-2", "ISO-8859-2"},
        {"windows-1250", "CP1250"},   {"ISO-8859-5", "ISO-8859-5"},
        {"windows-1251", "CP1251"},   {"KOI8-R", "KOI8-R"},
        {"ISO-8859-6", "ISO-8859-6"}, {"windows-1256", "CP1256"},
        {"ISO-8859-7", "ISO-8859-7"}, {"windows-1253", "CP1253"},
        {"ISO-8859-8", "ISO-8859-8"}, {"ISO-8859-8-I", "ISO-8859-8"},
        {"windows-1255", "CP1255"},   {"ISO-8859-9", "CP1254"},
        {"windows-1254", "CP1254"},
    };
    QList<Guess> guesses;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCharsetDetector, void (*)(UCharsetDetector *)> detector(
        ucsdet_open(&status), ucsdet_close);
    if (U_FAILURE(status))
        return guesses;
    // ICU keeps a pointer to the bytes rather than a copy, and its length is an int32_t, so longer
    // input is examined only up to that limit.
    ucsdet_setText(detector.get(), bytes.data(),
                   int32_t(std::min<qsizetype>(bytes.size(), INT32_MAX)), &status);
    int32_t count = 0;
    // The matches belong to the detector and must not be freed here. ICU calls do nothing once
    // status holds a failure, so the check below covers ucsdet_setText() too.
    const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status))
        return guesses;
    for (int32_t i = 0; i < count; ++i) {
        UErrorCode matchStatus = U_ZERO_ERROR;
        const char *icuName = ucsdet_getName(matches[i], &matchStatus);
        const int confidence = ucsdet_getConfidence(matches[i], &matchStatus);
        if (U_FAILURE(matchStatus) || !icuName)
            continue;
        // A charset without a row in the table, UTF-8 for one, adds no guess.
        for (const auto &name : names) {
            if (qstrcmp(icuName, name.icu) != 0)
                continue;
            const QString ours = QString::fromLatin1(name.ours);
            // Several ICU names can lead to one of ours, as ISO-8859-8 and ISO-8859-8-I do; the
            // first one met keeps its confidence.
            const bool seen = std::any_of(guesses.cbegin(), guesses.cend(),
                                          [&ours](const Guess &g) { return g.name == ours; });
            if (!seen) // the list is most confident first
                guesses.append({ours, confidence});
            break;
        }
    }
    return guesses;
}

bool CodePage::isPlausibleDecoding(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80)
            continue;
        // Joins a pair so that the category is looked up for the whole code point; a lone half
        // stays as it is and is rejected below.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        // Values under 0x80 were passed above, so c <= 0x9F means just the C1 controls 0x80 to
        // 0x9F.
        if (c == QChar::ReplacementCharacter || c <= 0x9F ||
            QChar::category(c) == QChar::Other_PrivateUse ||
            QChar::category(c) == QChar::Other_NotAssigned || QChar::isSurrogate(c))
            return false;
    }
    return true;
}

QByteArray CodePage::encode(const QString &text) const
{
    if (!isValid())
        return text.toLatin1();
    QByteArray input = text.toUtf8();
    QByteArray output(input.size() * 4 + 8, Qt::Uninitialized);
    char *in = input.data();
    std::size_t inLeft = input.size();
    char *out = output.data();
    std::size_t outLeft = output.size();
    resetState(m_converters->toCodePage);
    while (inLeft > 0) {
        // On failure iconv has already written what came before the bad character and moved in up
        // to it. For "A門B" in CP1252, "A" is out and in points at the three bytes of 門; one "?"
        // replaces them and the next round adds "B".
        if (iconv(m_converters->toCodePage, &in, &inLeft, &out, &outLeft) != std::size_t(-1))
            break;
        if (errno == E2BIG)
            break; // cannot happen: four bytes out per byte in is more than any code page needs
        // The character is missing from the code page (or not valid UTF-8): one "?" for it.
        const std::size_t skip =
            std::min<std::size_t>(utf8Length(static_cast<unsigned char>(*in)), inLeft);
        in += skip;
        inLeft -= skip;
        *out++ = '?';
        --outLeft;
        resetState(m_converters->toCodePage);
    }
    output.truncate(out - output.data());
    return output;
}

QString CodePage::decode(QByteArrayView bytes) const
{
    if (!isValid())
        return QString::fromLatin1(bytes);
    QByteArray input = bytes.toByteArray();
    // A replaced byte costs three bytes of output, within the four allowed for each byte of input.
    QByteArray output(input.size() * 4 + 8, Qt::Uninitialized);
    char *in = input.data();
    std::size_t inLeft = input.size();
    char *out = output.data();
    std::size_t outLeft = output.size();
    const QByteArray replacement = QString(QChar::ReplacementCharacter).toUtf8();
    resetState(m_converters->fromCodePage);
    while (inLeft > 0) {
        if (iconv(m_converters->fromCodePage, &in, &inLeft, &out, &outLeft) != std::size_t(-1))
            break;
        if (errno == E2BIG)
            break;
        // An invalid or truncated sequence: replace its first byte and go on after it.
        ++in;
        // Just one byte is dropped, because the next may start a valid character: in CP936, 81 20
        // becomes U+FFFD and a space. A lead byte left alone at the end also comes out as one
        // U+FFFD.
        --inLeft;
        for (char c : replacement) {
            *out++ = c;
            --outLeft;
        }
        resetState(m_converters->fromCodePage);
    }
    output.truncate(out - output.data());
    return QString::fromUtf8(output);
}

} // namespace lanvor
