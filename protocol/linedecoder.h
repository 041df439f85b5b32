#pragma once

// Reading command lines back, as a reader would. Lines carry no terminator, so a burst (the bytes
// that arrived together) is cut into lines by the command layouts alone.

#include "protocol/commandline.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace lanvor {

class CodePage;

struct DecodedLine
{
    // nullopt when the bytes fit no layout. A clear line decodes as its set command with an
    // empty text: on the wire the two are the same bytes.
    std::optional<Command> command;
    QByteArray raw;          // the line as received
    QByteArray controller;   // two digits
    QByteArray reader;       // one digit, or empty
    int mode = 0;            // Set Mode: 0..2 or -1
    QString text;            // title, install, message, show: without the trailing fill
    QByteArray textBytes;    // that text as sent, to be read again in another code page
    int segment = -1;        // title icon segment 0..7
    QByteArray segmentBytes; // its 32 bytes

    bool isKnown() const { return command.has_value(); }
};

// Splits a burst into lines and decodes them. Of the ways a burst can be split, the one leaving
// the fewest bytes unparsed wins, then the one with fewer lines: a 26-byte "L1" line is a title,
// a 10-byte one Set Mode 1. Bytes that fit nowhere come back as unknown lines, each reaching up
// to the next place where a line could start.
QList<DecodedLine> decodeBurst(QByteArrayView burst, const CodePage &codePage);

// The one command line that bytes are, whole: nullopt unless they are exactly one line of a
// known layout, not a part of one and not two. As in a burst, a clear line comes back as its set
// command; the text is not decoded (raw holds it).
std::optional<DecodedLine> decodeWholeLine(QByteArrayView bytes);

// The length in bytes of the longest command line there is.
qsizetype longestCommandLineLength();

// A text payload without the 0x7F fill at its end.
QByteArrayView stripFill(QByteArrayView payload);

} // namespace lanvor
