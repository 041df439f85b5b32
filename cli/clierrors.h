#pragma once

// How lanvorw6ctl's commands report what stops them: one "lanvorw6ctl: " line on standard
// error, and the exit status 2 for a usage or input error.

#include <QByteArrayView>
#include <QCommandLineParser>
#include <QString>

#include <initializer_list>
#include <optional>

namespace lanvor {

void printError(const QString &message);
// The message, then the usage text; returns 2.
int usageError(const QString &message, const char *usage);
// The message; returns 2.
int inputError(const QString &message);
// "'COMMAND' takes no --OPTION" for the first of options that is set; empty when none is.
QString unwantedOption(const QCommandLineParser &parser,
                       const char *command,
                       std::initializer_list<QCommandLineOption> options);
// Writes bytes to standard output and flushes it. After a failed write (a closed pipe, a full
// disk) it says why once and returns false, and every later call does nothing and returns false,
// so a command stops at its first failed write.
bool writeOut(QByteArrayView bytes);
// A decimal count from low to high; nullopt for anything else.
std::optional<int> countOption(const QString &text, int low, int high);

} // namespace lanvor
