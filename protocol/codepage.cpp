#include "protocol/codepage.h"

#include <QLocale>
#include <QStringList>

#include <cerrno>
#include <iconv.h>

namespace lanvor {

namespace {

const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

// Length of the UTF-8 sequence that starts with lead (1 for a stray byte).
int utf8Length(unsigned char lead)
{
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
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
}

} // namespace

struct CodePage::Converters
{
    iconv_t toCodePage = NoConverter;
    iconv_t fromCodePage = NoConverter;
    ~Converters()
    {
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
    if (codeName.isEmpty())
        return;
    m_converters->toCodePage = iconv_open(codeName.constData(), "UTF-8");
    m_converters->fromCodePage = iconv_open("UTF-8", codeName.constData());
}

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
    const QString territory = parts.size() > 1 ? parts.last().toUpper() : QString();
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
