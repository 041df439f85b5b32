#pragma once

#include <QString>

#include <optional>

namespace lanvor {

// The toolkit's text-to-integer conversion: leading blanks, an optional sign, then decimal digits
// or hexadecimal digits after "$", "x" or "0x"; the 32-bit range. nullopt for anything else.
std::optional<qint32> textToInteger(const QString &text);

// "'%s' is not a valid integer value"
QString notAnIntegerText(const QString &text);

// The port the link connects to: the integer taken modulo 65536 (so -1 is 65535).
inline quint16 portFromInteger(qint32 value)
{
    return static_cast<quint16>(static_cast<quint32>(value) & 0xFFFFu);
}

} // namespace lanvor
