#pragma once

// The units that wake an apply of a site at its schedule's changes: a oneshot service that runs
// it and a timer with a calendar event for each start and end of the schedule's rows, written
// in systemd's own syntax, for the service manager to run (nothing of ours waits).

#include "protocol/siteschedule.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lanvor {

// "lanvorw6-site-HASH", HASH as the site's other units have it (see siteUnitHash()).
QString siteUnitName(const QString &sitePath);

// The calendar events of the rows' starts and ends, as OnCalendar= takes them: weekday lists
// and times with the row's zone ("Mon..Fri *-*-* 08:00:00 Europe/Berlin"), the from and until
// of a row as full date-times; each once, in the order of the rows.
QStringList scheduleCalendars(const QList<ScheduleRow> &rows);

// An argument of ExecStart= as systemd splits and expands the line: quoted where it holds
// white space, quotes or backslashes; "%" and "$" doubled so they are not specifiers or
// variables.
QString systemdExecArgument(const QString &argument);

struct SiteUnitFiles
{
    QString name; // without the suffix
    QByteArray service;
    QByteArray timer;
};

// command: the program (an absolute path) and its arguments.
SiteUnitFiles
siteUnitFiles(const QString &sitePath, const QStringList &command, const QStringList &calendars);

// The OnCalendar= values of a timer unit's text, in its order.
QStringList timerCalendars(const QByteArray &timer);

} // namespace lanvor
