#pragma once

// A site's schedule: what chosen doors show by the clock, one row per window, in a sheet beside
// the site file (site.schedule.csv for site.csv), read as the site file is.
//
//   name,doors,priority,days,start,end,from,until,timezone,mode,title,install,message,icon
//   Deliveries,@dock,,Mon-Fri,08:00,16:00,,,,,,,Deliveries 8-16,
//   Closed,,,,18:00,07:00,,,,,,,Closed,
//   Holidays,,10,,,,2026-12-24,2027-01-02,,,,,Closed until 2 January,
//
// Display cells follow the site file's rules: empty leaves the field to the file (or a row
// below), "-" clears it. Times are wall-clock times in the row's time zone.

#include "protocol/sitefile.h"

#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace lanvor {

struct ScheduleRow
{
    int row = 0; // as the spreadsheet numbers it
    QString name;
    QStringList doors; // door-name patterns and "@group"s; empty: every door
    int priority = 0;
    int days = 0; // bit n for Qt's day of the week n + 1 (Monday is bit 0); 0: every day
    std::optional<QTime> start, end;
    // Local date-times in the row's zone; the from moment is inside, the until moment outside.
    std::optional<QDate> fromDate, untilDate;
    QTime fromTime{0, 0}, untilTime{0, 0};
    QString timeZone; // an IANA name; empty: the machine's
    // The display fields the row sets: mode, title, install, message, icon (picture and hash).
    SiteDoor content;

    // A weekly window (days, start or end given), within from and until when given; else a
    // one-time event from from to until (either open).
    bool isWeekly() const { return days != 0 || start || end; }
    bool runsOn(int dayOfWeek) const { return days == 0 || (days & (1 << (dayOfWeek - 1))); }
};

struct SiteSchedule
{
    QList<ScheduleRow> rows; // in the order of the file
    QList<SiteError> siteErrors;
    QStringList errors;     // the same, each as its text()
    QStringList wireErrors; // WireText::Apart: the cells left out
    QString encoding;
    std::optional<int> encodingConfidence;

    bool ok() const { return errors.isEmpty(); }
};

// Any problem of a row makes the whole schedule unusable, as with the site file: rows is
// empty then.
SiteSchedule readSiteSchedule(QByteArrayView bytes, const SiteReadOptions &options);

// The schedule beside a site: its name with the extension replaced ("site.schedule.csv").
QString schedulePathFor(const QString &sitePath);

// "Mon-Fri", "Sat,Sun", "Mon Wed Fri": the day bits of ScheduleRow::days; nullopt when a word
// is not a day.
std::optional<int> parseScheduleDays(QStringView text);

} // namespace lanvor
