#pragma once

// Files the operator names for a run to read or write whole: traffic logs, reports, targets and
// hosts files. A FIFO or a socket in their place would hold the run until some other program
// opened the far end, perhaps never, so they are refused without waiting.

#include <QByteArray>
#include <QString>

class QFile;
class QIODevice;

#include <sys/types.h>

namespace lanvor {

// Opens path as open(2) does with flags (O_CLOEXEC added), but refuses a FIFO or a socket
// without waiting for its far end, and a folder. Returns the descriptor, or -1 with the reason in
// *why
// ("it is a FIFO", or the system's words).
int openPlainFile(const QString &path, int flags, mode_t mode, QString *why);

// The same into file, open for reading (O_RDONLY) or writing; false with the reason in *why.
bool openPlainFile(QFile &file, const QString &path, int flags, QString *why);

// The reason path names a FIFO, a socket or a folder; empty for anything else, a missing file
// included.
QString specialFileReason(const QString &path);

// Everything left in file up to limit + 1 bytes, so that a size over limit shows as one. A
// file of known size is read in one piece of that size, not grown towards the limit.
QByteArray readAtMost(QIODevice &file, qint64 limit);

} // namespace lanvor
