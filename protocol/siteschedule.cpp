/*
 * Turns the text of a schedule sheet into rows saying what to show on which doors and when.
 * SiteSheet decodes the bytes and hands over one record at a time; the first record is the header,
 * and it must be read before the rest, since it fixes which cell belongs to which column and is
 * given to the SiteCellChecker. Small parsers here judge names, days, times and dates, while the
 * checker judges the display cells and gathers the errors of both. A bad row doesn't stop the
 * read, so one pass can report several, but a single error leaves the result with no rows.
 */
#include "protocol/siteschedule.h"

#include "protocol/sitecolumns.h"
#include "protocol/sitesheet.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <array>

namespace lanvor {

namespace {

// Why a cell is bad, in the window's language; the command line says it in English.
struct ScheduleText
{
    // The string is the context translations are looked up under; changing it would leave the
    // existing ones unfound.
    Q_DECLARE_TR_FUNCTIONS(lanvor::SiteSchedule)
};

// The values index both ColumnNames and the table of header positions in readSiteSchedule(). Name
// to Zone must stay first and in the order of ColumnNames.
enum Column {
    Name,
    Doors,
    Priority,
    Days,
    Start,
    End,
    From,
    Until,
    Zone,
    Mode,
    Title,
    Install,
    Message,
    Icon,
    ColumnCount
};

// Only Name to Zone have a text here. The entries after them are null, which is why columnOf()
// stops its loop at Zone.
const char *const ColumnNames[ColumnCount] = {"name", "doors", "priority", "days",    "start",
                                              "end",  "from",  "until",    "timezone"};

// The column a header cell names, without regard to case or outer blanks, or -1. A site sheet's
// column that has no place in a schedule also ends as -1, and the caller passes over such columns
// without an error.
int columnOf(const QString &cell)
{
    const QString name = cell.trimmed().toLower();
    for (int c = Name; c <= Zone; ++c) {
        if (name == QLatin1String(ColumnNames[c]))
            return c;
    }
    // The display columns answer to the names a site sheet gives them in any language.
    if (const auto column = siteColumnOf(cell)) {
        switch (*column) {
        case SiteColumn::Mode:
            return Mode;
        case SiteColumn::Title:
            return Title;
        case SiteColumn::Install:
            return Install;
        case SiteColumn::Message:
            return Message;
        case SiteColumn::Icon:
            return Icon;
        default:
            break;
        }
    }
    return -1;
}

// "HH:MM" (or "H:MM"), 00:00 to 23:59.
std::optional<QTime> parseTime(QStringView text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    const auto match = pattern.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern lets only digits through, so the conversions can't fail; what is left to refuse
    // is a value out of range, such as 24:00 or 12:60.
    const int hour = match.capturedView(1).toInt();
    const int minute = match.capturedView(2).toInt();
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return QTime(hour, minute);
}

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM" (a "T" between them too).
bool parseMoment(QStringView text, QDate &date, QTime &time)
{
    // A false return may leave date and time already changed, so they count only after true.
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})(?:[ T]+([0-9]{1,2}:[0-9]{2}))?$"));
    const auto match = pattern.match(text.toString());
    if (!match.hasMatch())
        return false;
    // The pattern checks the shape alone: 2025-02-30 passes it and is refused by isValid().
    date = QDate(match.capturedView(1).toInt(), match.capturedView(2).toInt(),
                 match.capturedView(3).toInt());
    if (!date.isValid())
        return false;
    // A date without a time means the start of that day, 00:00.
    time = QTime(0, 0);
    if (match.capturedLength(4) > 0) {
        const auto parsed = parseTime(match.capturedView(4));
        if (!parsed)
            return false;
        time = *parsed;
    }
    return true;
}

// 1 for Monday to 7 for Sunday, and 0 for a word that is no day.
int dayOf(QStringView word)
{
    static const char *const names[7] = {"monday", "tuesday",  "wednesday", "thursday",
                                         "friday", "saturday", "sunday"};
    const QString lower = word.toString().toLower();
    if (lower.size() < 2)
        return 0;
    for (int d = 0; d < 7; ++d) {
        const QLatin1String name(names[d]);
        // "Mon", "Tue", "Thu", "Thurs", "Wednesday": a start of the name of three letters or
        // more, or the two-letter "Mo" ... "Su".
        if (name.startsWith(lower) && (lower.size() >= 3 || lower.size() == 2))
            return d + 1;
    }
    return 0;
}

} // namespace

// Bit 0 stands for Monday and bit 6 for Sunday, so Mon-Fri gives 31. Text without a word gives 0
// rather than nullopt, which callers must tell apart. A range may hold no blanks: "Mon - Fri"
// splits into three words, and the lone dash has no day on either side.
std::optional<int> parseScheduleDays(QStringView text)
{
    int days = 0;
    static const QRegularExpression between(QStringLiteral("[\\s,;]+"));
    const QList<QStringView> words = text.split(between, Qt::SkipEmptyParts);
    for (QStringView word : words) {
        const qsizetype dash = word.indexOf(QLatin1Char('-'));
        const int first = dayOf(dash < 0 ? word : word.left(dash));
        const int last = dash < 0 ? first : dayOf(word.mid(dash + 1));
        if (first == 0 || last == 0)
            return std::nullopt;
        // A range may wrap round the week: Fri-Mon.
        for (int d = first;; d = d % 7 + 1) {
            days |= 1 << (d - 1);
            if (d == last)
                break;
        }
    }
    return days;
}

// Only the last suffix is replaced: "north.hall.csv" becomes "north.hall.schedule.csv". The extra
// 1 takes off the dot; a path without a suffix just gets the ending added.
QString schedulePathFor(const QString &sitePath)
{
    const QFileInfo info(sitePath);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? sitePath : sitePath.chopped(suffix.size() + 1);
    return base + QStringLiteral(".schedule.csv");
}

SiteSchedule readSiteSchedule(QByteArrayView bytes, const SiteReadOptions &options)
{
    SiteSchedule schedule;
    SiteSheet sheet(bytes, options);
    // Set before any check, so a refused file still tells how it was read.
    schedule.encoding = sheet.encoding();
    schedule.encodingConfidence = sheet.encodingConfidence();
    // Each way out goes through here, which keeps siteErrors and errors in step and drops the rows
    // once there is an error. Wire errors are not among these and leave the rows in place.
    const auto finish = [&schedule](const QList<SiteError> &errors) {
        for (const SiteError &error : errors) {
            schedule.siteErrors.append(error);
            schedule.errors.append(error.text());
        }
        if (!schedule.errors.isEmpty())
            schedule.rows.clear();
        return schedule;
    };
    SheetRecord record;
    // False means either a sheet that can't be read, which then has its own errors, or one without
    // a record, for which the error is made here.
    if (!sheet.next(record)) {
        QList<SiteError> errors = sheet.errors();
        if (errors.isEmpty()) {
            SiteError error;
            error.file = options.fileName;
            error.reason = ScheduleText::tr("empty; the first row names the columns");
            errors.append(error);
        }
        return finish(errors);
    }
    QStringList header;
    for (QByteArrayView cell : std::as_const(record.cells))
        header.append(QString::fromUtf8(cell).trimmed());
    SiteCellChecker check(options, sheet.encoding(), header);
    std::array<int, ColumnCount> at;
    // -1 marks a column the header lacks; the row code tests for it before using the position.
    at.fill(-1);
    for (int c = 0; c < header.size(); ++c) {
        const int k = columnOf(header[c]);
        if (k < 0)
            continue;
        // The first of two equal columns keeps its place. For "name,title,Title" the error falls
        // on the third cell and points to cell 2.
        if (at[k] >= 0)
            check.error(1, c,
                        ScheduleText::tr("names the same column as '%1', cell %2 of the header")
                            .arg(header[at[k]])
                            .arg(at[k] + 1));
        else
            at[k] = c;
    }
    // The one column that must be there. The read ends here, but repeated columns found above are
    // still reported.
    if (at[Name] < 0) {
        SiteError error;
        error.file = options.fileName;
        error.row = 1;
        error.missingColumn = QStringLiteral("name");
        error.reason = ScheduleText::tr("no 'name' column");
        QList<SiteError> errors = check.errors();
        errors.append(error);
        return finish(errors);
    }

    while (sheet.next(record)) {
        // A missing column and a row too short to reach it both read as empty. The checker gets
        // the cell untrimmed, through raw.
        const auto text = [&](int column) {
            return at[column] < 0 ? QString()
                                  : QString::fromUtf8(record.cells.value(at[column])).trimmed();
        };
        const auto raw = [&](int column) {
            return at[column] < 0 ? QByteArrayView() : record.cells.value(at[column]);
        };
        // Only known columns count, so a row with nothing but a remark in some other column is
        // skipped too.
        bool blank = true;
        for (int k = 0; k < ColumnCount && blank; ++k)
            blank = text(k).isEmpty();
        if (blank)
            continue;
        const int row = record.row;
        // A higher count further down tells that this row had a bad cell.
        const qsizetype errorsBefore = check.errorCount();
        ScheduleRow entry;
        entry.row = row;
        entry.name = text(Name);
        if (entry.name.isEmpty())
            check.error(row, at[Name], ScheduleText::tr("no name"));
        entry.doors = text(Doors).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Only the spelling of group names is checked; other words are taken as they are.
        for (const QString &choice : std::as_const(entry.doors)) {
            if (choice.startsWith(QLatin1Char('@')) && !isGroupName(QStringView(choice).mid(1)))
                check.error(row, at[Doors],
                            ScheduleText::tr("'%1' is not a group's name: letters, digits, '-' "
                                             "and '_' after the '@'")
                                .arg(choice));
        }
        if (const QString priority = text(Priority); !priority.isEmpty()) {
            // Six digits at most, so toInt() can't overflow.
            static const QRegularExpression integer(QStringLiteral("^[-+]?[0-9]{1,6}$"));
            if (integer.match(priority).hasMatch())
                entry.priority = priority.toInt();
            else
                check.error(row, at[Priority],
                            ScheduleText::tr("'%1' is not a whole number").arg(priority));
        }
        if (const QString days = text(Days); !days.isEmpty()) {
            const auto parsed = parseScheduleDays(days);
            // 0 comes from a cell of separators alone, such as ",", and is refused like an unknown
            // day.
            if (parsed && *parsed != 0)
                entry.days = *parsed;
            else
                check.error(row, at[Days],
                            ScheduleText::tr("'%1' is not a list of days such as Mon-Fri or "
                                             "Sat,Sun")
                                .arg(days));
        }
        // The two are not compared, so 22:00 to 06:00 is accepted.
        for (int k : {Start, End}) {
            const QString time = text(k);
            if (time.isEmpty())
                continue;
            const auto parsed = parseTime(time);
            if (!parsed)
                check.error(row, at[k],
                            ScheduleText::tr("'%1' is not a time of day as HH:MM").arg(time));
            else
                (k == Start ? entry.start : entry.end) = parsed;
        }
        for (int k : {From, Until}) {
            const QString moment = text(k);
            if (moment.isEmpty())
                continue;
            QDate date;
            QTime time;
            if (!parseMoment(moment, date, time)) {
                check.error(row, at[k],
                            ScheduleText::tr("'%1' is not a date as YYYY-MM-DD or a date and "
                                             "time as YYYY-MM-DD HH:MM")
                                .arg(moment));
            } else if (k == From) {
                entry.fromDate = date;
                entry.fromTime = time;
            } else {
                entry.untilDate = date;
                entry.untilTime = time;
            }
        }
        // UTC serves only to put the two clock readings in order, whatever the row's zone. Equal
        // moments are refused: 2025-03-01 in both cells is midnight twice. A cell that failed
        // above left its date unset, so it gets no second error here.
        if (entry.fromDate && entry.untilDate &&
            QDateTime(*entry.untilDate, entry.untilTime, QTimeZone::utc()) <=
                QDateTime(*entry.fromDate, entry.fromTime, QTimeZone::utc()))
            check.error(row, at[Until],
                        ScheduleText::tr("'%1' is not after the row's from").arg(text(Until)));
        entry.timeZone = text(Zone);
        if (!entry.timeZone.isEmpty() && !QTimeZone::isTimeZoneIdAvailable(entry.timeZone.toUtf8()))
            check.error(row, at[Zone],
                        ScheduleText::tr("'%1' is not a time zone this system knows, such as "
                                         "Europe/Berlin")
                            .arg(entry.timeZone));
        if (at[Mode] >= 0)
            entry.content.mode = check.mode(row, at[Mode], raw(Mode));
        if (at[Title] >= 0)
            check.text(row, at[Title], raw(Title), SiteField::Title, entry.content.title);
        if (at[Install] >= 0)
            check.text(row, at[Install], raw(Install), SiteField::Install, entry.content.install);
        if (at[Message] >= 0)
            check.text(row, at[Message], raw(Message), SiteField::Message, entry.content.message);
        if (at[Icon] >= 0)
            check.icon(row, at[Icon], raw(Icon), entry.content);
        // A refused cell may be the only one the row had; going on would add a misleading "changes
        // nothing" to its real error.
        if (check.errorCount() != errorsBefore)
            continue;
        bool changes = false;
        for (int f = 0; f < SiteFieldCount; ++f)
            changes = changes || entry.content.manages(SiteField(f));
        if (!changes) {
            // The fault lies in no single cell, hence -1 for the column.
            check.error(row, -1,
                        ScheduleText::tr("changes nothing; give it a mode, title, install, "
                                         "message or icon"));
            continue;
        }
        entry.content.name = entry.name;
        entry.content.row = row;
        schedule.rows.append(std::move(entry));
    }
    schedule.wireErrors = check.wireErrors();
    // The loop also ends when the sheet fails midway, so its errors must be fetched after it;
    // otherwise a file cut short would pass as complete.
    QList<SiteError> errors = sheet.errors();
    errors = check.errors() + errors;
    return finish(errors);
}

} // namespace lanvor
