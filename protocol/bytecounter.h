#pragma once

// How much of a text reaches the reader: its size on the wire against its field's width, for
// the counter below the designed area ("Title: 12 / 16 bytes (GBK)"). The line builders cut a
// long text without a word and may cut a double-byte character in half; this says so first.

#include <QString>

namespace lanvor {

class CodePage;

enum class TextField { Title, Install, Message, Show };

struct FieldBytes
{
    TextField field = TextField::Title;
    int bytes = 0;              // the text in the wire code page
    int width = 0;              // the field's payload width
    bool cutsCharacter = false; // the cut falls inside a character of two (or more) bytes
    QString text;               // the counter's words, translated

    bool isOver() const { return bytes > width; }
    int bytesCut() const { return isOver() ? bytes - width : 0; }
};

int fieldWidth(TextField field);
// The name operators know a code page by: "GBK" for CP936, "Big5" for CP950, "windows-1252"...
QString codePageDisplayName(const QString &name);
FieldBytes countFieldBytes(TextField field, const QString &text, const CodePage &codePage);

} // namespace lanvor
