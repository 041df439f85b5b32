#pragma once

// What a door wants at a moment: what the site file says, then what takeovers in force over it
// put in its place, the newer winning field by field. plan, apply, state and the window all ask
// here, so they never disagree on it.

#include "dispatch/sitetakeover.h"
#include "protocol/sitefile.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>

namespace lanvor {

struct FieldGovernor
{
    enum class Kind { File, Schedule, Takeover };
    Kind kind = Kind::File;
    QString name; // the takeover's name
    int row = 0;  // the schedule's row

    // "file", "takeover 'NAME'", "schedule row N 'NAME'"
    QString text() const;
};
using FieldGovernors = std::array<FieldGovernor, SiteFieldCount>;

// The file's door with the fields of the takeovers in force at moment that cover it put over
// it, the newer on top. A takeover over at moment (see SiteTakeover::over()) gives the fields it
// took and nothing else manages back what they showed before it. governors, when given, gets per
// field what governs it.
SiteDoor doorWantsAt(const SiteDoor &fileDoor,
                     const QList<SiteTakeover> &takeovers,
                     const QDateTime &moment,
                     FieldGovernors *governors = nullptr);

struct ScheduleRow;
// The same with a schedule's layer between the file and the takeovers: scheduled holds the
// schedule's rows in force at moment that choose the door, the one that governs first (see
// scheduledFor() in doorschedule.h).
SiteDoor doorWantsAt(const SiteDoor &fileDoor,
                     const QList<const ScheduleRow *> &scheduled,
                     const QList<SiteTakeover> &takeovers,
                     const QDateTime &moment,
                     FieldGovernors *governors = nullptr);

// Whether any field of the door is governed by a takeover.
bool underTakeover(const FieldGovernors &governors);

// Now, as the site commands see it: the clock, unless LANVORW6_NOW holds an ISO date and time.
// The variable is a test seam only (a takeover's end passed without waiting for it); it is not
// documented for users.
QDateTime siteNow();

} // namespace lanvor
