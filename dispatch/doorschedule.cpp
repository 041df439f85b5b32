/*
 * Works out when schedule rows apply, which doors they choose and what the doors want as a result.
 * A row is known by its index in one list, so the clock, the chooser and the tally must be built
 * from the same rows in the same order. Doors going past are numbered into classes chosen alike; a
 * class's rows in force are put in governing order, and applySchedule() lays them over the door.
 * For coming changes the tally counts doors by class and file values, then replays the rows'
 * boundaries in time order.
 */
#include "dispatch/doorschedule.h"

#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>
#include <map>

namespace lanvor {

// Tries the zone's nearby offsets and keeps those that hold at the instant they give. Where clocks
// go from +1 h to +2 h at 01:00 UTC, 02:30 fits neither offset: 01:30 UTC already has +2 h and
// 00:30 UTC still has +1 h. It therefore becomes the change itself, 01:00 UTC, which reads 03:00
// locally. The result is in UTC.
QDateTime wallClockMoment(QDate date, QTime time, const QTimeZone &zone)
{
    // The wall-clock reading taken as if it were UTC: a plain number of seconds from which an
    // offset can be subtracted, not yet a real instant.
    const qint64 wall = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    // The offsets in force a day either side: a wall-clock time is one of them applied to an
    // instant at which that offset holds, or falls in the gap between them.
    constexpr qint64 Day = 24 * 60 * 60;
    const auto offsetAt = [&zone](qint64 secs) {
        return qint64(zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc())));
    };
    const qint64 before = offsetAt(wall - Day);
    const qint64 after = offsetAt(wall + Day);
    std::optional<qint64> first;
    for (qint64 offset : {before, after, offsetAt(wall)}) {
        // When clocks go back from +2 h to +1 h at 01:00 UTC, 02:30 fits both offsets, as 00:30
        // and as 01:30 UTC. Keeping the smaller instant picks the first pass, whichever order the
        // offsets are tried in.
        const qint64 instant = wall - offset;
        if (offsetAt(instant) == offset && (!first || instant < *first))
            first = instant;
    }
    if (first)
        return QDateTime::fromSecsSinceEpoch(*first, QTimeZone::utc());
    // Skipped: the clock resumes at the change of offset.
    const QTimeZone::OffsetData change = zone.nextTransition(
        QDateTime::fromSecsSinceEpoch(wall - std::max(before, after) - 1, QTimeZone::utc()));
    // Without a transition to resume at, the offset of the day before is applied, so the caller
    // still gets a moment.
    return change.atUtc.isValid() ? change.atUtc.toUTC()
                                  : QDateTime::fromSecsSinceEpoch(wall - before, QTimeZone::utc());
}

// Resolves zones and the from and until limits once per row. The lists filled here run parallel to
// the rows, so each pass of the loop must append to all of them.
ScheduleClock::ScheduleClock(const QList<ScheduleRow> &rows, const QTimeZone &machineZone)
    : m_rows(rows)
{
    QHash<QString, int> zoneIndex;
    for (const ScheduleRow &row : rows) {
        const QTimeZone zone =
            row.timeZone.isEmpty() ? machineZone : QTimeZone(row.timeZone.toUtf8());
        m_zones.append(zone);
        // value() is evaluated before insert() changes the hash: a zone text seen before keeps its
        // number, a new one gets the count so far. Zone texts "A", "B", "A" give 0, 1, 0. Rows
        // without a zone share one number too.
        m_zoneIndex.append(
            *zoneIndex.insert(row.timeZone, zoneIndex.value(row.timeZone, int(zoneIndex.size()))));
        m_from.append(row.fromDate ? wallClockMoment(*row.fromDate, row.fromTime, zone)
                                   : QDateTime());
        m_until.append(row.untilDate ? wallClockMoment(*row.untilDate, row.untilTime, zone)
                                     : QDateTime());
    }
}

// Remembers results in m_wallClock, which this const method fills. The key packs the zone number
// above bit 48, the Julian day from bit 16 and the minute of the day below it; 07:00 is minute
// 420, and the largest, 1439, fits well within 16 bits. Seconds are not part of the key, so times
// within one minute share an entry.
QDateTime ScheduleClock::wallClock(int row, QDate date, QTime time) const
{
    // Rows share zones, days and times: each is worked out from the zone's rules once.
    const quint64 key = (quint64(m_zoneIndex[row]) << 48) | (quint64(date.toJulianDay()) << 16) |
                        quint64(time.msecsSinceStartOfDay() / 60000);
    auto found = m_wallClock.constFind(key);
    if (found == m_wallClock.cend())
        found = m_wallClock.insert(key, wallClockMoment(date, time, m_zones[row]));
    return *found;
}

// The span belongs to the day it starts on: 22:00 to 06:00 on a Monday ends on Tuesday. A missing
// start or end counts as 00:00, so a row with neither covers the whole day, and equal times run to
// the same time next day. Both ends are resolved by the calendar, so a span across a clock change
// may be an hour longer or shorter.
ScheduleSpan ScheduleClock::occurrence(int row, QDate day) const
{
    const ScheduleRow &r = m_rows[row];
    const QTime start = r.start.value_or(QTime(0, 0));
    const QTime end = r.end.value_or(QTime(0, 0));
    // An end at or before the start runs past midnight; no end is the day's end.
    const QDate endDay = end <= start ? day.addDays(1) : day;
    return {wallClock(row, day, start), wallClock(row, endDay, end)};
}

// The from limit is inclusive and the until limit exclusive, as are a span's start and end, so
// where one row ends and another starts at the same instant the two never overlap. A row that is
// not weekly is limited by from and until alone.
bool ScheduleClock::inForce(int row, const QDateTime &moment) const
{
    if (m_from[row].isValid() && moment < m_from[row])
        return false;
    if (m_until[row].isValid() && moment >= m_until[row])
        return false;
    const ScheduleRow &r = m_rows[row];
    if (!r.isWeekly())
        return true;
    // The date is read in the row's zone, since its weekdays are meant there. Yesterday is tried
    // as well because its span may run past midnight: at 03:00 on Tuesday a Monday row from 22:00
    // to 06:00 is in force, though Tuesday may not be one of its days. No span reaches further
    // than the next day, so two days are enough.
    const QDate today = moment.toTimeZone(m_zones[row]).date();
    for (QDate day : {today.addDays(-1), today}) {
        if (!r.runsOn(day.dayOfWeek()))
            continue;
        const ScheduleSpan span = occurrence(row, day);
        if (span.start <= moment && moment < span.end)
            return true;
    }
    return false;
}

std::vector<bool> ScheduleClock::inForceAt(const QDateTime &moment) const
{
    std::vector<bool> inForce(m_rows.size());
    const QDateTime utc = moment.toUTC(); // compared once per row: converted once
    for (int row = 0; row < m_rows.size(); ++row)
        inForce[row] = this->inForce(row, utc);
    return inForce;
}

// Walks the days in order and passes each occurrence through add(), which cuts, filters and joins.
// Spans are cut to the row's own limits but not to from and to: a span already running keeps a
// start before from, and for a joined run that start may only be where the walk began.
QList<ScheduleSpan> ScheduleClock::spans(int row, const QDateTime &from, const QDateTime &to) const
{
    QList<ScheduleSpan> spans;
    const QDateTime &since = m_from[row];
    const QDateTime &until = m_until[row];
    const auto add = [&](ScheduleSpan span) {
        if (since.isValid() && (!span.start.isValid() || span.start < since))
            span.start = since;
        if (until.isValid() && (!span.end.isValid() || span.end > until))
            span.end = until;
        // Cutting to the limits can leave nothing, or turn a span round when it lies wholly
        // outside them; such a span is dropped before it could be joined to another.
        if (span.start.isValid() && span.end.isValid() && span.start >= span.end)
            return;
        if ((span.end.isValid() && span.end <= from) || (span.start.isValid() && span.start >= to))
            return;
        // Days arrive in order, so only the last span can touch the new one. A row that runs daily
        // from 00:00 to the day's end becomes one long span here; unjoined, it would seem to end
        // and start again every midnight.
        if (!spans.isEmpty() && spans.last().end.isValid() && span.start.isValid() &&
            spans.last().end >= span.start) {
            if (!span.end.isValid() || span.end > spans.last().end)
                spans.last().end = span.end;
            return;
        }
        spans.append(span);
    };
    const ScheduleRow &r = m_rows[row];
    if (!r.isWeekly()) {
        // An empty span means since ever and for ever; add() replaces its open ends with the row's
        // from and until where those are given.
        add({});
        return spans;
    }
    // Starts a day early for the span that began the evening before from and runs past midnight.
    const QDate first = from.toTimeZone(m_zones[row]).date().addDays(-1);
    const QDate last = to.toTimeZone(m_zones[row]).date();
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        if (r.runsOn(day.dayOfWeek()))
            add(occurrence(row, day));
    }
    return spans;
}

// One distinct text from the rows' doors, shared by the rows that use it, so a door is tested
// against it once however many rows repeat it.
struct ScheduleDoors::Choice
{
    enum class Kind { Name, Group, Pattern };
    QString text;
    Kind kind = Kind::Name;
    QList<int> rows;
    bool chose = false;
    std::unique_ptr<DoorSelection> selection; // a pattern's, until it chose a door
    // Once it has, the pattern alone: a name's start (lower case) for "Hall*", else the pattern.
    QString prefix;
    QRegularExpression expression;

    // Takes over from the selection once the pattern has chosen a door. For "*" the prefix is
    // empty and no expression was set; the default expression has an empty pattern, which matches
    // any name.
    bool matches(const QString &name) const
    {
        return prefix.isEmpty() ? expression.match(name).hasMatch()
                                : name.startsWith(prefix, Qt::CaseInsensitive);
    }
};

// Sorts each distinct text into a lookup by name, by group or by pattern. Keeps a reference to
// rows, which must outlive this object and keep their order, since choices hold row indices.
ScheduleDoors::ScheduleDoors(const QList<ScheduleRow> &rows)
    : m_rows(rows)
{
    QHash<QString, int> known;
    for (int row = 0; row < rows.size(); ++row) {
        if (rows[row].doors.isEmpty()) {
            m_everyDoor.append(row);
            continue;
        }
        for (const QString &text : rows[row].doors) {
            auto found = known.constFind(text);
            if (found == known.cend()) {
                Choice choice;
                choice.text = text;
                const int index = int(m_choices.size());
                // Tested first, so a text starting with @ is a group even if it also contains
                // wildcard characters; those are then compared literally.
                if (text.startsWith(QLatin1Char('@'))) {
                    choice.kind = Choice::Kind::Group;
                    m_byGroup[text.sliced(1).toLower()].append(index);
                } else if (text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?')) ||
                           text.contains(QLatin1Char('['))) {
                    choice.kind = Choice::Kind::Pattern;
                    choice.selection = std::make_unique<DoorSelection>(QStringList{text});
                    // As the selection matches: shell wildcards, case aside.
                    const QString head = text.chopped(1);
                    // A single * at the very end needs no regular expression, just a comparison of
                    // the name's start. The head keeps the case it was written in and matches()
                    // ignores case, so "Hall*" takes "HALL 2".
                    if (text.endsWith(QLatin1Char('*')) && !head.contains(QLatin1Char('*')) &&
                        !head.contains(QLatin1Char('?')) && !head.contains(QLatin1Char('[')))
                        choice.prefix = head;
                    else
                        choice.expression =
                            QRegularExpression::fromWildcard(text, Qt::CaseInsensitive);
                    m_patterns.append(index);
                } else {
                    m_byName[text.toLower()].append(index);
                }
                m_choices.push_back(std::move(choice));
                found = known.insert(text, index);
            }
            // A row that lists the same text twice is still recorded once for it.
            if (!m_choices[*found].rows.contains(row))
                m_choices[*found].rows.append(row);
        }
    }
}

// Defined here because destroying m_choices needs the full definition of Choice, which the header
// only declares.
ScheduleDoors::~ScheduleDoors() = default;

// Collects the choices that match the door and uses that set to find or make its class. Marking
// choices and collecting groups happens before the lookup, so a door of a known class still counts
// towards what unmatched() reports.
int ScheduleDoors::classify(const SiteDoor &door)
{
    QVarLengthArray<int, 16> matched;
    const auto take = [&](int index) {
        m_choices[index].chose = true;
        matched.append(index);
    };
    if (!m_byName.isEmpty()) {
        if (const auto found = m_byName.constFind(door.name.toLower()); found != m_byName.cend()) {
            for (int index : *found)
                take(index);
        }
    }
    for (const QString &group : door.groups) {
        const QString lower = group.toLower();
        m_groups.insert(lower);
        if (const auto found = m_byGroup.constFind(lower); found != m_byGroup.cend()) {
            for (int index : *found)
                take(index);
        }
    }
    // The selection says why a pattern chose no door, from the doors that went past it; once
    // it has chosen one, the pattern alone is asked.
    for (int index : std::as_const(m_patterns)) {
        Choice &choice = m_choices[index];
        if (choice.chose ? choice.matches(door.name) : choice.selection->choosesByName(door.name))
            take(index);
    }
    // Matches were gathered by name, then group, then pattern. Sorted, the same set gives the same
    // key bytes: 2 found by group and 0 by pattern becomes 0, 2.
    std::sort(matched.begin(), matched.end());
    const QByteArray key(reinterpret_cast<const char *>(matched.constData()),
                         matched.size() * qsizetype(sizeof(int)));
    if (const auto found = m_classOf.constFind(key); found != m_classOf.cend())
        return *found;
    // Several matched choices may belong to one row, which must appear once. A row listing both a
    // door's group and its name yields a single entry with byName set, whichever choice comes
    // first.
    QList<Chosen> chosen;
    for (int row : std::as_const(m_everyDoor))
        chosen.append({row, false});
    for (int index : matched) {
        const bool byName = m_choices[index].kind == Choice::Kind::Name;
        for (int row : std::as_const(m_choices[index].rows)) {
            auto at = std::find_if(chosen.begin(), chosen.end(),
                                   [row](const Chosen &c) { return c.row == row; });
            if (at == chosen.end())
                chosen.append({row, byName});
            else
                at->byName = at->byName || byName;
        }
    }
    std::sort(chosen.begin(), chosen.end(),
              [](const Chosen &a, const Chosen &b) { return a.row < b.row; });
    // Classes are only ever appended, so a class's number stays a valid index, also for results
    // others keep by class.
    m_classes.append(chosen);
    return *m_classOf.insert(key, int(m_classes.size() - 1));
}

// Covers the doors seen so far, so call it after the last one. A choice that matched nothing is
// reported once for each row using it, with the row's number from the file rather than its index
// here.
QList<SiteError> ScheduleDoors::unmatched(const QString &fileName) const
{
    std::map<std::pair<int, QString>, QString> errors; // by row, then choice
    // A set has no dependable order; sorting keeps the message the same from run to run.
    QStringList groups(m_groups.cbegin(), m_groups.cend());
    groups.sort();
    for (const Choice &choice : m_choices) {
        if (choice.chose)
            continue;
        QString why;
        switch (choice.kind) {
        case Choice::Kind::Name:
            why = QStringLiteral("'%1' matches no door").arg(choice.text);
            break;
        case Choice::Kind::Group:
            why =
                groups.isEmpty()
                    ? QStringLiteral("'%1': no such group; the site has no groups").arg(choice.text)
                    : QStringLiteral("'%1': no such group; the groups: %2")
                          .arg(choice.text, groups.join(QLatin1String(", ")));
            break;
        case Choice::Kind::Pattern:
            why = choice.selection->unmatched(QString()).value(0).trimmed();
            break;
        }
        for (int row : choice.rows)
            errors[{m_rows[row].row, choice.text}] = why;
    }
    QList<SiteError> list;
    for (const auto &[where, why] : errors) {
        SiteError error;
        error.file = fileName;
        error.row = where.first;
        error.column = QStringLiteral("doors");
        error.reason = why;
        list.append(error);
    }
    return list;
}

// The order of the members in the class matters: the clock and the chooser are built from m_rows,
// and m_inForce from the clock. The chooser refers to m_rows itself, and scheduledFor() hands out
// pointers into it.
SiteScheduleAt::SiteScheduleAt(QList<ScheduleRow> rows,
                               const QDateTime &moment,
                               const QTimeZone &machineZone)
    : m_rows(std::move(rows))
    , m_clock(m_rows, machineZone)
    , m_doors(m_rows)
    , m_inForce(m_clock.inForceAt(moment))
{}

QList<const ScheduleRow *> SiteScheduleAt::scheduledFor(const SiteDoor &door)
{
    // Doors of a class want the same rows: worked out once per class.
    const int cls = m_doors.classify(door);
    if (m_scheduled.size() <= cls)
        m_scheduled.resize(cls + 1);
    // An unset optional means not worked out yet, which an empty list could not say, as a class
    // may have no row in force. The pointers lead into m_rows and last as long as this object.
    if (!m_scheduled[cls])
        m_scheduled[cls] = lanvor::scheduledFor(m_rows, m_doors.classChosen(cls), m_inForce);
    return *m_scheduled[cls];
}

namespace {

// Which of two rows choosing a door governs first: the higher priority, then the one naming the
// door, then the later in the file.
bool governsBefore(const QList<ScheduleRow> &rows,
                   const ScheduleDoors::Chosen &a,
                   const ScheduleDoors::Chosen &b)
{
    // A row of priority 5 that reaches the door through a group beats one of priority 0 that names
    // it. Since a list holds each row once, the last comparison always decides and the order has
    // no ties.
    const int pa = rows[a.row].priority, pb = rows[b.row].priority;
    if (pa != pb)
        return pa > pb;
    if (a.byName != b.byName)
        return a.byName;
    return a.row > b.row;
}

} // namespace

// The result points into rows, not into chosen, so rows must outlive it while chosen may go after
// the call.
QList<const ScheduleRow *> scheduledFor(const QList<ScheduleRow> &rows,
                                        const QList<ScheduleDoors::Chosen> &chosen,
                                        const std::vector<bool> &inForce)
{
    QList<const ScheduleDoors::Chosen *> active;
    for (const ScheduleDoors::Chosen &c : chosen) {
        if (inForce[c.row])
            active.append(&c);
    }
    std::sort(active.begin(), active.end(),
              [&rows](const ScheduleDoors::Chosen *a, const ScheduleDoors::Chosen *b) {
                  return governsBefore(rows, *a, *b);
              });
    QList<const ScheduleRow *> scheduled;
    scheduled.reserve(active.size());
    for (const ScheduleDoors::Chosen *c : std::as_const(active))
        scheduled.append(&rows[c->row]);
    return scheduled;
}

// Relies on scheduled having the governing row first: a field is taken from the first row that
// manages it and then closed to later ones. If the first row sets only the mode and the second
// sets mode and title, the mode comes from the first and the title from the second. Fields that no
// row manages keep the file's values, and their entries in governors stay as passed in.
void applySchedule(SiteDoor &door,
                   const QList<const ScheduleRow *> &scheduled,
                   FieldGovernors *governors)
{
    std::array<bool, SiteFieldCount> set{};
    for (const ScheduleRow *row : scheduled) {
        const SiteDoor &content = row->content;
        for (int f = 0; f < SiteFieldCount; ++f) {
            const SiteField field = SiteField(f);
            if (set[f] || !content.manages(field))
                continue;
            set[f] = true;
            if (governors)
                (*governors)[f] = {FieldGovernor::Kind::Schedule, row->name, row->row};
            switch (field) {
            case SiteField::Mode:
                door.mode = content.mode;
                door.sentMode = content.mode;
                break;
            case SiteField::Title:
                door.title = content.title;
                break;
            case SiteField::Install:
                door.install = content.install;
                break;
            case SiteField::Message:
                door.message = content.message;
                break;
            case SiteField::Icon:
                door.icon = content.icon;
                door.iconPicture = content.iconPicture;
                door.iconHash = content.iconHash;
                break;
            }
        }
        if (std::all_of(set.cbegin(), set.cend(), [](bool s) { return s; }))
            break;
    }
}

// Numbers the distinct values the rows want, separately for each field, so later comparisons are
// between integers. Titles "Open", "Closed", "Open" in three rows become 0, 1, 0. Numbers start at
// 0 and so never meet Unmanaged or Other. rows is kept by reference and must outlive the tally.
ScheduleDoorTally::ScheduleDoorTally(const QList<ScheduleRow> &rows)
    : m_rows(rows)
    , m_rowValue(rows.size())
    , m_rowClasses(rows.size())
{
    for (int row = 0; row < rows.size(); ++row) {
        for (int f = 0; f < SiteFieldCount; ++f) {
            int &id = m_rowValue[row][f];
            id = Unmanaged;
            if (!rows[row].content.manages(SiteField(f)))
                continue;
            QHash<QString, int> &ids = m_valueIds[f];
            const QString value = rows[row].content.wanted(SiteField(f));
            auto found = ids.constFind(value);
            if (found == ids.cend())
                found = ids.insert(value, int(ids.size()));
            id = *found;
        }
    }
}

// Finds the class by the address of the list's data, or else by a text of its contents. Separate
// lists with equal rows thus lead to one class. The address stands for the contents, so lists
// passed in must stay alive and unaltered while doors are added.
int ScheduleDoorTally::classOf(const QList<ScheduleDoors::Chosen> &chosen)
{
    // Doors of one class share the chooser's list: its data finds the class at once.
    if (const auto found = m_classOfData.constFind(chosen.constData());
        found != m_classOfData.cend())
        return *found;
    QString key;
    // The character after each number says how the row was chosen and also ends the number: rows 1
    // and 2 give "1,2,", which cannot be taken for row 12, "12,".
    for (const ScheduleDoors::Chosen &c : chosen) {
        appendDecimal(key, c.row);
        key.append(c.byName ? QLatin1Char('n') : QLatin1Char(','));
    }
    auto found = m_classOfKey.constFind(key);
    if (found == m_classOfKey.cend()) {
        found = m_classOfKey.insert(key, int(m_classes.size()));
        Class added;
        added.chosen = chosen;
        QList<ScheduleDoors::Chosen> ordered = chosen;
        std::sort(ordered.begin(), ordered.end(),
                  [this](const ScheduleDoors::Chosen &a, const ScheduleDoors::Chosen &b) {
                      return governsBefore(m_rows, a, b);
                  });
        // Filling the fields in governing order lets changes() take the first row in force as the
        // governor, without sorting again.
        for (const ScheduleDoors::Chosen &c : std::as_const(ordered)) {
            for (int f = 0; f < SiteFieldCount; ++f) {
                if (m_rows[c.row].content.manages(SiteField(f)))
                    added.byField[f].append(c.row);
            }
            m_rowClasses[c.row].append(int(m_classes.size()));
        }
        m_classes.append(added);
    }
    if (!chosen.isEmpty())
        m_classOfData.insert(chosen.constData(), *found);
    return *found;
}

// Reduces the door to one small number per field and counts it with the doors that have the same
// ones. If the rows' titles are "Open" (0) and "Closed" (1), a door titled "Closed" gets 1 and one
// titled "Lobby" gets Other.
void ScheduleDoorTally::add(const SiteDoor &door, const QList<ScheduleDoors::Chosen> &chosen)
{
    Class &cls = m_classes[classOf(chosen)];
    std::array<int, SiteFieldCount> file;
    for (int f = 0; f < SiteFieldCount; ++f) {
        const SiteField field = SiteField(f);
        // A field no row sets never comes in.
        file[f] = m_valueIds[f].isEmpty() || !door.manages(field)
                      ? Unmanaged
                      : m_valueIds[f].value(door.wanted(field), Other);
    }
    const QByteArray key(reinterpret_cast<const char *>(file.data()), qsizetype(sizeof(file)));
    auto found = cls.kindOf.constFind(key);
    if (found == cls.kindOf.cend()) {
        found = cls.kindOf.insert(key, int(cls.kinds.size()));
        cls.kinds.append({file, 0});
    }
    ++cls.kinds[*found].doors;
    ++cls.doors;
}

// Gathers the rows' boundaries by instant, then replays them, comparing the governing row of each
// affected field before and after. clock must come from the same rows as the tally. A change that
// alters no door's wants is still listed, with doors at 0.
QList<ScheduleChange>
ScheduleDoorTally::changes(const ScheduleClock &clock, const QDateTime &moment, int days) const
{
    // In UTC: a local moment goes through the C library's time zone rules on every comparison.
    const QDateTime from = moment.toUTC();
    // The days are added before converting to UTC, so they are calendar days in the moment's own
    // zone even across a clock change.
    const QDateTime to = moment.addDays(days).toUTC();
    // Every boundary in (from, to], by instant.
    std::map<qint64, ScheduleChange> changes;
    for (int row = 0; row < m_rows.size(); ++row) {
        for (const ScheduleSpan &span : clock.spans(row, from, to)) {
            // A boundary exactly at from is left out because the state the replay begins with,
            // inForceAt(from), already includes it.
            if (span.start.isValid() && span.start > from && span.start <= to) {
                ScheduleChange &change = changes[span.start.toMSecsSinceEpoch()];
                change.when = span.start;
                change.starting.append(row);
            }
            if (span.end.isValid() && span.end > from && span.end <= to) {
                ScheduleChange &change = changes[span.end.toMSecsSinceEpoch()];
                change.when = span.end;
                change.ending.append(row);
            }
        }
    }
    // Bytes, not bits: the lists are walked for every class at every change.
    const auto governor = [](const QList<int> &byField, const std::vector<char> &state) {
        for (int row : byField) {
            if (state[row])
                return row;
        }
        return -1;
    };
    const std::vector<bool> inForceFrom = clock.inForceAt(from);
    std::vector<char> inForce(inForceFrom.cbegin(), inForceFrom.cend());
    QList<ScheduleChange> list;
    // Per class, the index of the last change that looked at it. Comparing with the current index
    // keeps a class from being counted twice when several of its rows change together, with
    // nothing to reset in between.
    std::vector<int> touched(m_classes.size(), -1);
    for (auto &[instant, change] : changes) {
        std::vector<char> after = inForce;
        // Only fields managed by a row that starts or ends now can get another governor; the
        // others are skipped below.
        std::array<bool, SiteFieldCount> fields{};
        for (const QList<int> *rowList : {&change.starting, &change.ending}) {
            for (int row : *rowList) {
                after[row] = rowList == &change.starting;
                for (int f = 0; f < SiteFieldCount; ++f)
                    fields[f] = fields[f] || m_rows[row].content.manages(SiteField(f));
            }
        }
        const int mark = int(list.size());
        for (const QList<int> *rowList : {&change.starting, &change.ending}) {
            for (int row : *rowList) {
                for (int c : m_rowClasses[row]) {
                    if (touched[c] == mark)
                        continue;
                    touched[c] = mark;
                    const Class &cls = m_classes[c];
                    // The governing row per field before and after the change, -1 where the file's
                    // own value stands.
                    std::array<int, SiteFieldCount> was, is;
                    bool differs = false, byDoor = false, byClass = false;
                    for (int f = 0; f < SiteFieldCount; ++f) {
                        was[f] = is[f] = -1;
                        if (!fields[f])
                            continue;
                        was[f] = governor(cls.byField[f], inForce);
                        is[f] = governor(cls.byField[f], after);
                        if (was[f] == is[f])
                            continue;
                        // Two rows with different values change the whole class, whatever the file
                        // says. If one side is the file, the answer depends on each door. Two rows
                        // with the same value change nothing.
                        differs = true;
                        if (was[f] < 0 || is[f] < 0)
                            byDoor = true;
                        else if (m_rowValue[was[f]][f] != m_rowValue[is[f]][f])
                            byClass = true;
                    }
                    if (!differs)
                        continue;
                    if (byClass) {
                        change.doors += cls.doors;
                        continue;
                    }
                    if (!byDoor)
                        continue;
                    // Suppose a row titled "Open" (0) starts where the file's title stood, in a
                    // class of 10 doors of which 4 already have "Open". Their kind goes from 0 to
                    // 0 and is not counted; the other 6 go from Other to 0 and are.
                    for (const Kind &kind : cls.kinds) {
                        for (int f = 0; f < SiteFieldCount; ++f) {
                            // A field the file leaves alone keeps what the row put there.
                            if (was[f] == is[f] || (is[f] < 0 && kind.file[f] == Unmanaged))
                                continue;
                            const int before = was[f] >= 0 ? m_rowValue[was[f]][f] : kind.file[f];
                            const int now = is[f] >= 0 ? m_rowValue[is[f]][f] : kind.file[f];
                            // Other equals no row's value, so it differs from any of them.
                            if (before != now) {
                                change.doors += kind.doors;
                                // One differing field is enough; going on would count the same
                                // doors again for the next.
                                break;
                            }
                        }
                    }
                }
            }
        }
        // The state after this change is the starting point of the next, which is why the changes
        // must be walked in time order, as the map keeps them.
        inForce = std::move(after);
        list.append(std::move(change));
    }
    return list;
}

// The one-call form for a site held whole. chosen runs parallel to doors and needs an entry for
// each.
QList<ScheduleChange> comingChanges(const QList<ScheduleRow> &rows,
                                    const ScheduleClock &clock,
                                    const QList<SiteDoor> &doors,
                                    const QList<QList<ScheduleDoors::Chosen>> &chosen,
                                    const QDateTime &moment,
                                    int days)
{
    ScheduleDoorTally tally(rows);
    for (qsizetype d = 0; d < doors.size(); ++d)
        tally.add(doors[d], chosen[d]);
    return tally.changes(clock, moment, days);
}

} // namespace lanvor
