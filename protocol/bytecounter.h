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
    QString unencodable;        // characters the code page lacks, each once, in order
    QString text;               // the counter's words, translated

    bool isOver() const { return bytes > width; }
    // The reader will not show the text as typed: cut short, or with "?" for some characters.
    bool isWarning() const { return isOver() || !unencodable.isEmpty(); }
    int bytesCut() const { return isOver() ? bytes - width : 0; }
};

int fieldWidth(TextField field);
// The name operators know a code page by: "GBK" for CP936, "Big5" for CP950, "windows-1252"...
QString codePageDisplayName(const QString &name);
// The script a code page carries, translated: "Simplified Chinese" for GBK; empty when unknown.
QString codePageScript(const QString &name);
// "GBK — Simplified Chinese": a code page as the operator chooses it.
QString codePageChoiceText(const QString &name);
// "門 廳": characters named one by one.
QString characterList(const QString &characters);
// How many characters (not UTF-16 units) a text holds.
int characterCount(const QString &text);
FieldBytes countFieldBytes(TextField field, const QString &text, const CodePage &codePage);

} // namespace lanvor
