#pragma once

// What a reader's display can show: printable characters only. A control character would end or
// shift a fixed-width command line (NUL, line breaks) or be taken for the fill byte (DEL), and
// half of a surrogate pair is no character at all. The site file, the window's fields and the
// single commands all refuse such a text with this one check.

#include <QString>
#include <QStringView>

#include <optional>

namespace lanvor {

// The first character of text that is a C0 control (U+0000-U+001F), DEL (U+007F), a C1 control
// (U+0080-U+009F) or a lone surrogate; nullopt when there is none.
std::optional<char32_t> firstUnprintable(QStringView text);

// "U+0000": how a message names a character.
QString codePointText(char32_t c);

// text with each character firstUnprintable() would name written as "U+0000", so a message
// quoting it prints whole.
QString visibleText(QStringView text);

} // namespace lanvor
