/*
 * Turns schedule rows into systemd calendar events and writes these, with a command line, into the
 * text of a service and a timer. scheduleCalendars() makes the list that siteUnitFiles() takes,
 * and timerCalendars() reads such a list back out of a timer's text, so the two can be compared.
 * The functions only return text: no file is written and no program is started. Descriptions and
 * command arguments are escaped differently, since only ExecStart= is split into words.
 */
#include "dispatch/systemdunits.h"

#include "dispatch/transienttimer.h"

#include <QFileInfo>

namespace lanvor {

namespace {

// "Mon..Fri", "Sat,Sun", "Mon,Wed,Fri": systemd's weekday list of the day bits.
QString weekdayList(int days)
{
    // Bit 0 is Monday and bit 6 Sunday.
    static const char *const names[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    QStringList parts;
    for (int d = 0; d < 7;) {
        if (!(days & (1 << d))) {
            ++d;
            continue;
        }
        int last = d;
        while (last + 1 < 7 && (days & (1 << (last + 1))))
            ++last;
        // Three or more days in a row become a range, two are listed: 0x1F gives "Mon..Fri", 0x60
        // "Sat,Sun". Runs do not wrap around the week, so 0x41 gives "Mon,Sun".
        if (last - d >= 2)
            parts.append(
                QStringLiteral("%1..%2").arg(QLatin1String(names[d]), QLatin1String(names[last])));
        else
            for (int i = d; i <= last; ++i)
                parts.append(QLatin1String(names[i]));
        d = last + 1;
    }
    return parts.join(QLatin1Char(','));
}

// Without a zone systemd reads the time in the machine's local zone.
QString calendar(const QString &date, QTime time, const QString &zone)
{
    QString text = date + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
    if (!zone.isEmpty())
        text += QLatin1Char(' ') + zone;
    return text;
}

// A single "%" would start a specifier, and a line break would end the setting and turn the rest
// into a line of its own.
QString descriptionText(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    escaped.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return escaped;
}

} // namespace

QString siteUnitName(const QString &sitePath)
{
    return QStringLiteral("lanvorw6-site-") + siteUnitHash(sitePath);
}

// An event does not say whether it is a start or an end. Where one row ends as another starts, the
// equal texts collapse into one event.
QStringList scheduleCalendars(const QList<ScheduleRow> &rows)
{
    QStringList calendars;
    const auto add = [&calendars](const QString &text) {
        if (!calendars.contains(text))
            calendars.append(text);
    };
    for (const ScheduleRow &row : rows) {
        if (row.isWeekly()) {
            // A missing time counts as midnight. With both missing, the end is not after the start
            // and so moves to the next day's midnight.
            const QTime start = row.start.value_or(QTime(0, 0));
            const QTime end = row.end.value_or(QTime(0, 0));
            // No day bits means every day. For an end on the next day the bits move up by one and
            // Sunday wraps to Monday: Friday 22:00 to 06:00 turns 0x10 into 0x20, Saturday, and
            // Sunday's 0x40 becomes 0x01.
            const int days = row.days == 0 ? 0x7F : row.days;
            // An end at or before the start falls on the next day.
            const int endDays = end <= start ? ((days << 1) | (days >> 6)) & 0x7F : days;
            const auto on = [](int d) {
                return d == 0x7F ? QStringLiteral("*-*-*")
                                 : weekdayList(d) + QStringLiteral(" *-*-*");
            };
            add(calendar(on(days), start, row.timeZone));
            add(calendar(on(endDays), end, row.timeZone));
        }
        // The date limits add events of their own, whether or not the row is weekly.
        if (row.fromDate)
            add(calendar(row.fromDate->toString(Qt::ISODate), row.fromTime, row.timeZone));
        if (row.untilDate)
            add(calendar(row.untilDate->toString(Qt::ISODate), row.untilTime, row.timeZone));
    }
    return calendars;
}

QString systemdExecArgument(const QString &argument)
{
    QString text = argument;
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    text.replace(QLatin1Char('$'), QStringLiteral("$$"));
    // An empty argument has to be quoted, or it would vanish from the line; a lone ";" would
    // separate two commands.
    const bool quote = text.isEmpty() || std::any_of(text.begin(), text.end(), [](QChar c) {
                           return c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') ||
                                  c == QLatin1Char('\\') || c == QLatin1Char(';');
                       });
    if (!quote)
        return text;
    // Backslashes go first: done after the quotes, this would double the backslashes just put
    // before them. a"b becomes "a\"b".
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

SiteUnitFiles
siteUnitFiles(const QString &sitePath, const QStringList &command, const QStringList &calendars)
{
    SiteUnitFiles files;
    files.name = siteUnitName(sitePath);
    const QString site = descriptionText(QFileInfo(sitePath).absoluteFilePath());
    QStringList exec;
    for (const QString &argument : command)
        exec.append(systemdExecArgument(argument));
    // Both values go in with one arg() call, so a "%2" in the site's path is not taken for the
    // place of the command.
    files.service = QStringLiteral("[Unit]\n"
                                   "Description=Apply the reader site %1 as its schedule says\n"
                                   "\n"
                                   "[Service]\n"
                                   "Type=oneshot\n"
                                   "ExecStart=%2\n")
                        .arg(site, exec.join(QLatin1Char(' ')))
                        .toUtf8();
    QString timer = QStringLiteral("[Unit]\n"
                                   "Description=The changes of the reader site %1's schedule\n"
                                   "\n"
                                   "[Timer]\n")
                        .arg(site);
    // Repeated OnCalendar= lines add up, and the timer fires at each of them.
    for (const QString &event : calendars)
        timer += QStringLiteral("OnCalendar=") + event + QLatin1Char('\n');
    // A change missed while the machine was off is caught up after boot; the default accuracy
    // of a minute would leave the old texts up that much longer.
    timer += QStringLiteral("Persistent=true\n"
                            "AccuracySec=1s\n"
                            "Unit=%1.service\n"
                            "\n"
                            "[Install]\n"
                            "WantedBy=timers.target\n")
                 .arg(files.name);
    files.timer = timer.toUtf8();
    return files;
}

QStringList timerCalendars(const QByteArray &timer)
{
    QStringList calendars;
    for (const QByteArray &line : timer.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        // 11 is the length of "OnCalendar=". Sections are not looked at, and an empty value comes
        // back as an empty string.
        if (trimmed.startsWith("OnCalendar="))
            calendars.append(QString::fromUtf8(trimmed.mid(11)).trimmed());
    }
    return calendars;
}

} // namespace lanvor
