#pragma once

// A takeover: texts put on chosen doors for a while (a fire drill, a lockdown), over what the
// site file wants, and the file SITE.takeover.json beside the state that records the ones in
// force. The readers show the takeover's texts until it ends or is ended; the next run then puts
// back what the file wants, field by field, as the state knows the takeover's texts went out.

#include "dispatch/siteplan.h"
#include "dispatch/sitescheduler.h"
#include "dispatch/sitestate.h"
#include "protocol/sitefile.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace lanvor {

struct SiteTakeover
{
    QString name;
    std::optional<int> mode;
    SiteText title, install, message; // Unmanaged: not taken over
    QString icon;        // absolute path of the icon file as given; empty: not taken over
    QByteArray iconHash; // as the state keeps icons
    // The icon's picture, for a run that sends it; not in the file: whoever reads the file and
    // must send the icon loads it from icon.
    std::shared_ptr<const TitleIcon> iconPicture;
    QStringList choices;  // --only as given; empty: every door
    QStringList doors;    // the reader keys of the doors it covers, chosen when it started
    QDateTime start, end; // end invalid: until ended
    QString by;           // user@host
    // What each door it covers (by reader key) showed of each field it takes over when it began
    // (see recordBefore()): a text set or cleared, a mode or none. It is what the door gets back
    // once the takeover no longer covers it, where nothing else manages the field.
    struct Before
    {
        std::optional<int> mode;
        SiteText title, install, message;
    };
    QHash<QString, Before> before;
    bool ended = false; // ended by the run at hand, which still restores its doors; not in the file

    bool inForce(const QDateTime &now) const;
    // Ended, or past its end: its doors get back what they showed before it.
    bool over(const QDateTime &now) const;
    bool covers(const SiteDoor &door) const;
    bool takesOver(SiteField field) const;
    // "'fire drill' on 37 doors since 10:02, until 10:30": what the state and the window say.
    QString summary(const QDateTime &now) const;
};

// SITE.takeover.json beside the state (statePath with ".state.json" replaced).
QString takeoverPathFor(const QString &statePath);

struct SiteTakeovers
{
    QList<SiteTakeover> list; // oldest first
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// The takeovers of the file, every one as written; an error (the file not ours, corrupt, or
// from a newer version) when it cannot be read whole. A missing file: none, ok.
SiteTakeovers readTakeovers(const QString &path);
// Replaces the file with list (removes it when the list is empty), atomically, under the site's
// run lock (the lock of the state beside it); an error text, or empty when done.
QString writeTakeovers(const QString &path, const QList<SiteTakeover> &list);
// The same for a caller that holds the site's run lock already.
QString replaceTakeovers(const QString &path, const QList<SiteTakeover> &list);

// The list as the file holds it, and back: the same checks as readTakeovers.
QByteArray takeoversToJson(const QList<SiteTakeover> &list);
SiteTakeovers takeoversFromJson(const QByteArray &json);

// Fills takeover.before for the doors it covers from what the state says their readers show,
// the texts in wireCodePage's bytes; a field the state does not know is cleared. A reader that
// shows another recorded takeover's value gets what it showed before that one; the same
// takeover again keeps what it recorded.
void recordBefore(SiteTakeover &takeover,
                  const QList<SiteTakeover> &recorded,
                  const SiteState &state,
                  const QString &wireCodePage,
                  const QDateTime &now);

// The takeovers in force at now, oldest first.
QList<SiteTakeover> takeoversInForce(const QList<SiteTakeover> &list, const QDateTime &now);

// "user@host" of whoever runs this process.
QString takeoverAuthor();

// The buses of a takeover or a restore, ordered so that what people read goes first: on each
// bus, the message lines of every door come before any door's other fields, the designed pauses
// kept. A door whose plan changes its message and more goes in two parts, each a plan of its own
// (its changes and lines), so each part's record speaks only of the fields it sent.
struct SiteRunPart
{
    int door = -1; // index into the doors given
    SiteDoorPlan plan;
    bool lastPart = true; // the door's last part: its attempt ends with it
};
struct MessageFirstJobs
{
    QList<BusJob> jobs;
    QList<QList<SiteRunPart>> parts; // [bus][reader], beside jobs
};
// doors: what each door wants (see doorWantsAt()); plans: planDoor() of them, each naming its
// door. Buses in the order each first appears, doors in the order of plans.
MessageFirstJobs messageFirstJobs(const QList<SiteDoor> &doors, const QList<SiteDoorPlan> &plans);

} // namespace lanvor
