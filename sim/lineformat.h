#pragma once

// How received lines are written out: one JSON object per line for scripts, and the raw bytes
// in a readable form for the window's log.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace lanvor {

struct DecodedLine;
struct ReceivedLine;

// "mode", "title", "install", "message", "show", "icon-segment" or "unknown".
QString commandName(const DecodedLine &line);

// One JSON object, no line break, keys in a fixed order, e.g.
// {"controller":"01","reader":"1","command":"message","text":"Welcome","peer":"127.0.0.1:40000",
//  "listen":"127.0.0.2:5001"}
QByteArray jsonLine(const ReceivedLine &received);

// Printable ASCII as it is, a backslash doubled, other bytes as \xNN; a run of four or more of
// the same such byte as \xNN{count}, so the fill does not drown the text.
QString escapeBytes(QByteArrayView bytes);

} // namespace lanvor
