/*
 * Walks UTF-16 text one code point at a time, so a whole surrogate pair is judged as one character
 * and a lone half is caught. firstUnprintable() and visibleText() share that walk and its test, so
 * visibleText() changes a text exactly when firstUnprintable() finds something in it.
 */
#include "protocol/printabletext.h"

namespace lanvor {

namespace {

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The code point that starts at text[i] and how many UTF-16 units it takes; a lone surrogate is
// itself, one unit.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype &units)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    units = 1;
    return c.unicode();
}

bool isUnprintable(char32_t c)
{
    return isControl(c) || QChar::isSurrogate(c);
}

} // namespace

std::optional<char32_t> firstUnprintable(QStringView text)
{
    // codePointAt() sets units to 1 or 2 before the step adds it, so the walk always advances.
    for (qsizetype i = 0, units = 0; i < text.size(); i += units) {
        const char32_t c = codePointAt(text, i, units);
        if (isUnprintable(c))
            return c;
    }
    return std::nullopt;
}

QString codePointText(char32_t c)
{
    // Pads to four hex digits: 0x7F gives "U+007F".
    return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

QString visibleText(QStringView text)
{
    QString visible;
    visible.reserve(text.size());
    for (qsizetype i = 0, units = 0; i < text.size(); i += units) {
        const char32_t c = codePointAt(text, i, units);
        if (isUnprintable(c))
            visible += codePointText(c);
        else
            visible += text.sliced(i, units);
    }
    return visible;
}

} // namespace lanvor
