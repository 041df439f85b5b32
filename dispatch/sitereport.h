#pragma once

// The record of a site run that scripts read: one JSON object per reader, written as each reader
// finishes, so a run that is stopped still leaves a true report.

#include "dispatch/sitescheduler.h"

#include <QByteArray>
#include <QString>

namespace lanvor {

// {"host","port","controller","reader","command","ok","error","started","finished"} in that
// order, with a newline, and "door" after "reader" when the run came from a site file; error is
// null when the reader was set, started null when none of its lines went. Times are UTC, ISO 8601
// with milliseconds.
QByteArray
readerReportLine(const ReaderOutcome &outcome, const QString &command, const QString &door = {});

} // namespace lanvor
