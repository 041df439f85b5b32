/*
 * Parses text into a 32-bit integer in one left-to-right pass, an index moving past blanks, sign
 * and hexadecimal prefix before the digit loop, and words the message for text that is not a
 * number.
 */
#include "link/porttext.h"

namespace lanvor {

std::optional<qint32> textToInteger(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == QLatin1Char('$') || text[i] == QLatin1Char('x') ||
                  text[i] == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // A sign or prefix with no digit after it, such as "-" or "0x", is not a number, and neither
    // is blank text.
    if (i >= n)
        return std::nullopt;

    quint64 value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        value = value * (hex ? 16 : 10) + digit;
        // Hexadecimal takes any 32-bit pattern; decimal stays within the signed range.
        const quint64 limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
        // Checked after each digit, so value is at most 0xFFFFFFFF before the next multiplication
        // and cannot overflow 64 bits, however long the text.
        if (value > limit)
            return std::nullopt;
    }
    const quint32 bits = static_cast<quint32>(value);
    // Unsigned negation wraps: "-1" gives 0xFFFFFFFF, which reads back as -1, and "-2147483648"
    // stays 0x80000000.
    const quint32 result = negative ? 0u - bits : bits;
    return static_cast<qint32>(result);
}

QString notAnIntegerText(const QString &text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

} // namespace lanvor
