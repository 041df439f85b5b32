// Any bytes as the text of the port edit, read as UTF-8, as Latin-1 and as raw UTF-16 (which lets
// lone surrogates through). The conversion must agree with a second, differently built reading of
// the same grammar, and the port must be the integer's low 16 bits.

#include "link/porttext.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <optional>

using namespace lanvor;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

int digitValue(char16_t c, bool hex)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (hex && c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (hex && c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Splits the text into blanks, sign, prefix and digits first, validates the digits, then drops
// leading zeros and judges the range by the count and the value of what is left.
std::optional<qint32> reference(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    QStringView rest = text.sliced(i);
    bool negative = false;
    if (rest.startsWith(u'-') || rest.startsWith(u'+')) {
        negative = rest.front() == u'-';
        rest = rest.sliced(1);
    }
    bool hex = true;
    if (rest.startsWith(u"0x") || rest.startsWith(u"0X"))
        rest = rest.sliced(2);
    else if (rest.startsWith(u'$') || rest.startsWith(u'x') || rest.startsWith(u'X'))
        rest = rest.sliced(1);
    else
        hex = false;
    if (rest.isEmpty())
        return std::nullopt;
    for (QChar c : rest) {
        if (digitValue(c.unicode(), hex) < 0)
            return std::nullopt;
    }
    while (rest.size() > 1 && rest.front() == u'0')
        rest = rest.sliced(1);

    if (hex) {
        if (rest.size() > 8)
            return std::nullopt;
        std::uint32_t bits = 0;
        for (QChar c : rest)
            bits = (bits << 4) | std::uint32_t(digitValue(c.unicode(), true));
        return qint32(negative ? std::uint32_t(-std::int64_t(bits)) : bits);
    }
    if (rest.size() > 10)
        return std::nullopt;
    std::int64_t magnitude = 0;
    for (QChar c : rest)
        magnitude = magnitude * 10 + digitValue(c.unicode(), false);
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < -2147483648LL || value > 2147483647LL)
        return std::nullopt;
    return qint32(value);
}

void checkText(const QString &text)
{
    const std::optional<qint32> got = textToInteger(text);
    const std::optional<qint32> expected = reference(text);
    check(got == expected);
    if (got) {
        const std::int64_t wide = *got;
        check(portFromInteger(*got) == ((wide % 65536) + 65536) % 65536);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    checkText(QString::fromUtf8(bytes, qsizetype(size)));
    checkText(QString::fromLatin1(bytes, qsizetype(size)));
    QString utf16(qsizetype(size / 2), Qt::Uninitialized);
    for (std::size_t i = 0; i + 1 < size; i += 2)
        utf16[qsizetype(i / 2)] = QChar(char16_t(data[i] | (data[i + 1] << 8)));
    checkText(utf16);
    return 0;
}
