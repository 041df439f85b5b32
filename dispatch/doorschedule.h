#pragma once

// When a schedule's rows are in force and which doors each chooses: the layer of what a door
// wants between the site file and the takeovers (see doorWantsAt()).
//
// Times are wall-clock times of the row's zone, by the calendar: a 07:00 start is 07:00 local
// on both sides of a daylight-saving change, a start in a skipped hour starts when the clock
// resumes, and a repeated hour counts once (its first pass).

#include "dispatch/doorselection.h"
#include "dispatch/doorwants.h"
#include "protocol/siteschedule.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace lanvor {

// The instant the wall-clock time of date and time begins in zone: in a skipped hour, when the
// clock resumes; in a repeated hour, its first pass.
QDateTime wallClockMoment(QDate date, QTime time, const QTimeZone &zone);

struct ScheduleSpan
{
    QDateTime start; // invalid: since ever
    QDateTime end;   // invalid: for ever
};

class ScheduleClock
{
public:
    explicit ScheduleClock(const QList<ScheduleRow> &rows,
                           const QTimeZone &machineZone = QTimeZone::systemTimeZone());

    QTimeZone zoneOf(int row) const { return m_zones[row]; }
    bool inForce(int row, const QDateTime &moment) const;
    // Each row's inForce(), by index.
    std::vector<bool> inForceAt(const QDateTime &moment) const;
    // The row's times in force that overlap [from, to), within its from and until, in order,
    // touching ones joined: a boundary is where the row really starts or ends.
    QList<ScheduleSpan> spans(int row, const QDateTime &from, const QDateTime &to) const;

private:
    ScheduleSpan occurrence(int row, QDate day) const;
    QDateTime wallClock(int row, QDate date, QTime time) const;

    QList<ScheduleRow> m_rows;
    QList<QTimeZone> m_zones;
    QList<int> m_zoneIndex; // per row: rows of one zone have one number
    mutable QHash<quint64, QDateTime> m_wallClock;
    QList<QDateTime> m_from, m_until; // invalid: not given
};

// The schedule's rows that choose each door, found as every door goes past (a row naming a door
// or group that no door is, is an error of that row, known once all went past).
class ScheduleDoors
{
public:
    explicit ScheduleDoors(const QList<ScheduleRow> &rows);
    ~ScheduleDoors();

    struct Chosen
    {
        int row = 0;         // index into the rows
        bool byName = false; // a choice of it is the door's own name
    };
    // The rows choosing door, in the order of the file. Every door read must come past here.
    // Doors chosen by the same choices share one list (the same data).
    QList<Chosen> choose(const SiteDoor &door) { return m_classes[classify(door)]; }
    // The same as the number of the doors' class: doors of a class are chosen alike.
    int classify(const SiteDoor &door);
    const QList<Chosen> &classChosen(int cls) const { return m_classes[cls]; }
    // After every door went past: one error per row choice that chose none.
    QList<SiteError> unmatched(const QString &fileName) const;

private:
    struct Choice;
    const QList<ScheduleRow> &m_rows;
    std::vector<Choice> m_choices;
    QHash<QString, QList<int>> m_byName;  // a door's name in lower case: its choices
    QHash<QString, QList<int>> m_byGroup; // a group's name in lower case: its choices
    QList<int> m_patterns;                // choices with wildcards
    QList<int> m_everyDoor;               // rows with no choices
    QSet<QString> m_groups;               // every group seen
    QHash<QByteArray, int> m_classOf;     // the choices a class's doors match: its number
    QList<QList<Chosen>> m_classes;
};

// A schedule at one moment: each door's rows in force as the doors go past, for doorWantsAt().
class SiteScheduleAt
{
public:
    SiteScheduleAt(QList<ScheduleRow> rows,
                   const QDateTime &moment,
                   const QTimeZone &machineZone = QTimeZone::systemTimeZone());
    SiteScheduleAt(const SiteScheduleAt &) = delete;
    SiteScheduleAt &operator=(const SiteScheduleAt &) = delete;

    const QList<ScheduleRow> &rows() const { return m_rows; }
    const ScheduleClock &clock() const { return m_clock; }
    const std::vector<bool> &inForce() const { return m_inForce; }
    // Every door read must come past here (see ScheduleDoors::choose()).
    QList<ScheduleDoors::Chosen> choose(const SiteDoor &door) { return m_doors.choose(door); }
    QList<const ScheduleRow *> scheduledFor(const SiteDoor &door);
    QList<SiteError> unmatched(const QString &fileName) const
    {
        return m_doors.unmatched(fileName);
    }

private:
    const QList<ScheduleRow> m_rows;
    ScheduleClock m_clock;
    ScheduleDoors m_doors;
    std::vector<bool> m_inForce;
    QList<std::optional<QList<const ScheduleRow *>>> m_scheduled; // by class
};

// The rows chosen for a door that are in force (inForce by row index), the one that governs
// first: the highest priority, then one naming the door by name, then the later in the file.
QList<const ScheduleRow *> scheduledFor(const QList<ScheduleRow> &rows,
                                        const QList<ScheduleDoors::Chosen> &chosen,
                                        const std::vector<bool> &inForce);

// The file's door with the rows laid over it, field by field the first row that sets it.
// governors, when given, gets the governing row of each field it sets.
void applySchedule(SiteDoor &door,
                   const QList<const ScheduleRow *> &scheduled,
                   FieldGovernors *governors = nullptr);

// A coming change: at when, the rows that start and end, and the doors whose wants change.
struct ScheduleChange
{
    QDateTime when;
    QList<int> starting, ending; // row indices
    int doors = 0;
};

// What the coming changes need of the doors, kept as they go past: the rows choosing each and,
// per field some row sets, which of the rows' values the file's equals. Doors alike in both
// count together, so a site need not be kept whole to list its changes.
class ScheduleDoorTally
{
public:
    explicit ScheduleDoorTally(const QList<ScheduleRow> &rows);

    // chosen: the door's rows as ScheduleDoors::choose() gave them.
    void add(const SiteDoor &door, const QList<ScheduleDoors::Chosen> &chosen);
    // The changes in (from, from + days], computed from the rows' boundaries, not by stepping
    // through the time.
    QList<ScheduleChange>
    changes(const ScheduleClock &clock, const QDateTime &from, int days) const;

private:
    static constexpr int Unmanaged = -1, Other = -2;
    // The class's doors alike in what the file has where the rows come in.
    struct Kind
    {
        // Per field: the number of the rows' value the file's equals, else Unmanaged or Other.
        std::array<int, SiteFieldCount> file;
        int doors = 0;
    };
    // The doors chosen by the same rows alike: what the rows make of them is worked out once.
    struct Class
    {
        // Held so that its data, which finds the class, stays this list's.
        QList<ScheduleDoors::Chosen> chosen;
        // Per field, the class's rows that set it, the one that governs first.
        std::array<QList<int>, SiteFieldCount> byField;
        QList<Kind> kinds;
        QHash<QByteArray, int> kindOf;
        int doors = 0;
    };
    int classOf(const QList<ScheduleDoors::Chosen> &chosen);

    const QList<ScheduleRow> &m_rows;
    std::array<QHash<QString, int>, SiteFieldCount> m_valueIds; // the rows' values, numbered
    std::vector<std::array<int, SiteFieldCount>> m_rowValue;    // per row and field
    QList<Class> m_classes;
    QList<QList<int>> m_rowClasses; // per row: the classes it chooses
    QHash<const ScheduleDoors::Chosen *, int> m_classOfData;
    QHash<QString, int> m_classOfKey;
};

// The changes in (from, from + days] of these doors (as ScheduleDoors chose them).
QList<ScheduleChange> comingChanges(const QList<ScheduleRow> &rows,
                                    const ScheduleClock &clock,
                                    const QList<SiteDoor> &doors,
                                    const QList<QList<ScheduleDoors::Chosen>> &chosen,
                                    const QDateTime &from,
                                    int days);

} // namespace lanvor
