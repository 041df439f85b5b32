#pragma once

// What an apply sends to each door: the managed fields whose wanted value differs from what the
// state says the reader was last sent, in the order mode, title, install, message, icon, each as
// its button sends it, a tone's length between two of them, and no line twice.

#include "dispatch/sitescheduler.h"
#include "dispatch/sitestate.h"
#include "protocol/actions.h"
#include "protocol/sitefile.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace lanvor {

struct SiteFieldChange
{
    enum class Why { Never, Changed, Unknown, All };
    SiteField field = SiteField::Mode;
    Why why = Why::Never;
    QString from; // the state's value (Changed, All)
    QString to;
    int bytes = -1; // a text to set: its length on the wire
    QString file;   // an icon: the cell that names it
};

// The lines of one field within its door's plan; first < 0 when the field sends nothing.
struct SiteFieldLines
{
    int first = -1;
    int last = -1;
};

struct SiteDoorPlan
{
    int door = -1; // index into the site's doors
    QList<SiteFieldChange> changes;
    ActionPlan plan;
    std::array<SiteFieldLines, SiteFieldCount> lines;

    bool isEmpty() const { return changes.isEmpty(); }
};

// all: every managed field, whatever the state says. withLines false: the changes alone, for a
// plan that is only shown.
SiteDoorPlan planDoor(
    const SiteDoor &door, int index, const SiteReaderState *state, bool all, bool withLines = true);

// What the state says and what goes: "never sent → "请刷卡" (6 bytes)", ""Hall" → cleared",
// "unknown → 1", "picture 3f2a91c0 → logo.ico"; a long text cut to a terminal's reading width.
QString changeText(const SiteFieldChange &change);

// The door's plan for a script: the door, its reader and, per field that changes, the state's
// value ("old", null when never sent or unknown), the one to send ("new"), why, and a text's
// bytes.
QJsonObject planObject(const SiteDoor &door, const SiteDoorPlan &plan);

// Columns on a terminal: the wide characters of Chinese text take two.
qsizetype textColumns(QStringView text);

// The doors and fields to change, added up plan by plan, for a plan shown as it is made.
struct SitePlanTally
{
    int doors = 0;
    std::array<int, SiteFieldCount> fields{};

    void add(const SiteDoorPlan &plan);
    // "12 of 50 doors to change: 5 titles, 12 messages, 1 icon"
    QString summary(int doorCount) const;
};

QString planSummary(const QList<SiteDoorPlan> &plans, int doorCount);

// The reader's record after an attempt at plan, from the record before it, where
// linesAcknowledged of the linesSent lines handed over (from the first) were acknowledged:
// fields whose lines were all acknowledged take their new value, a field with a line handed
// over but not acknowledged, or stopped between its first and last line, becomes unknown, the
// rest stay.
SiteReaderState recordAttempt(SiteReaderState record,
                              const SiteDoor &door,
                              const SiteDoorPlan &plan,
                              int linesAcknowledged,
                              int linesSent,
                              const QString &result,
                              const QString &error,
                              const QDateTime &when);

// The reader's record while plan goes out: every field it sends is unknown until the controller
// has acknowledged its lines, so a run cut short anywhere leaves no old value standing as true.
SiteReaderState beginAttempt(SiteReaderState record,
                             const SiteDoor &door,
                             const SiteDoorPlan &plan,
                             const QDateTime &when);

// The fields of plan whose first line is among its first linesSent (every field it sends with
// no linesSent): those an attempt's record speaks of.
SiteFieldSet fieldsBegun(const SiteDoorPlan &plan, int linesSent = -1);

// How an attempt ended, as the state and the report name it: "ok", "failed" or "interrupted".
QString attemptResult(const ReaderOutcome &outcome);

} // namespace lanvor
