#pragma once

// An open site in the window: the site file read and checked whole with the reader lanvorw6ctl
// uses, the record of what each reader was last sent, and what an apply would send each door
// now. Manual sends from the main window to one of its doors are recorded as an apply records
// them, so the window, an apply from the window and lanvorw6ctl all keep one record.

#include "dispatch/doorschedule.h"
#include "dispatch/doorwants.h"
#include "dispatch/siteplan.h"
#include "dispatch/sitestate.h"
#include "dispatch/sitetakeover.h"
#include "protocol/actions.h"
#include "protocol/pictureoptions.h"
#include "protocol/readermodel.h"
#include "protocol/sitefile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace lanvor {

class Confirmation;

struct SiteOpenOptions
{
    QString wireCodePage;
    PictureOptions pictures;    // for icon cells naming a picture rather than an icon file
    bool iconsAnywhere = false; // icon cells may name files outside the site file's folder
    Confirmation *confirmation = nullptr; // asks before such cells are read; none: refused
    // What a file without a BOM is read as; empty: decided from its bytes.
    QString fileEncoding;
    // The state to read and record in; empty: the site file's own (SITE.state.json).
    QString statePath;
    // The caption language (a LanguageIndex): the sheets the window writes have their header in
    // it.
    int languageIndex = 0;
};

class SiteSession
{
    Q_DECLARE_TR_FUNCTIONS(lanvor::SiteSession)

public:
    // Reads the file and its state. False when the file cannot be read (loadError) or has bad
    // cells (errors()); nothing may be applied then.
    bool open(const QString &path, const SiteOpenOptions &options);
    // The state as it is on disk now (another program may have written it), and the takeovers
    // recorded beside it.
    bool reloadState();

    bool isOpen() const { return m_open; }
    bool isUsable() const
    {
        return m_open && m_file.ok() && m_scheduleErrors.isEmpty() && m_loadError.isEmpty();
    }
    QString path() const { return m_path; }
    QString statePath() const { return m_statePath; }
    // The code page the doors' texts were made into wire bytes in.
    QString wireCodePage() const { return m_wireCodePage; }
    // Where applies from the window write their report (one JSON object per door).
    QString reportPath() const;
    QString loadError() const { return m_loadError; }
    // The file's bad cells, the schedule's, then why it or its state could not be read.
    QList<SiteError> errors() const;

    const SiteFile &file() const { return m_file; }
    const QList<SiteDoor> &doors() const { return m_file.doors; }
    const SiteState &state() const { return m_state; }
    const SiteReaderState *readerState(int door) const;
    // Every takeover recorded beside the state, oldest first, and those in force now.
    const QList<SiteTakeover> &takeovers() const { return m_takeovers; }
    QList<SiteTakeover> takeoversInForce() const;
    // Takeovers the run about to be planned ends: until the state is read again their doors
    // want back what they showed before them.
    void endTakeovers(const QList<SiteTakeover> &ended);
    QString takeoverPath() const;
    // What the door wants at moment(): the file's door under the schedule's rows and the
    // takeovers in force then.
    SiteDoor wantedDoor(int door, FieldGovernors *governors = nullptr) const;

    // The schedule beside the site (empty rows when there is none), and the moment the doors'
    // wants are shown for: now, following the clock, unless another was chosen.
    QString schedulePath() const { return m_schedulePath; }
    const QList<ScheduleRow> &scheduleRows() const { return m_scheduleRows; }
    void showAt(const std::optional<QDateTime> &moment) { m_shownAt = moment; }
    bool followsNow() const { return !m_shownAt.has_value(); }
    QDateTime moment() const;
    // The schedule's changes in the days after from.
    QList<ScheduleChange> comingChanges(const QDateTime &from, int days) const;

    // What an apply would send the door now, and why; withLines for an apply.
    SiteDoorPlan plan(int door, bool all = false, bool withLines = false) const;

    // The door on that reader, or -1.
    int doorAt(const QString &host, quint16 port, const Address &address) const;

    // Records the fields of the door's attempt in memory and on disk, as record has them (the
    // other fields stay as whoever wrote them last left them); returns an error text, empty on
    // success.
    QString record(int door, const SiteReaderState &record, const SiteFieldSet &fields);
    // In memory only; whoever calls it writes the record to statePath() under the door's key.
    void remember(int door, const SiteReaderState &record);

    // An action sent from the main window to host:port and plan's reader, after linesSent of its
    // lines reached the link. text is the field's text as the operator typed it, mode the mode
    // the lines carry, icon the uploaded picture. Returns the door recorded, or -1 (no door of
    // the site there, or an action that sets no field the state keeps). *error is set when the
    // state could not be written.
    int recordManualSend(const QString &host,
                         quint16 port,
                         const ActionPlan &plan,
                         const QString &text,
                         int mode,
                         const std::optional<TitleIcon> &icon,
                         int linesAcknowledged,
                         int linesSent,
                         const QString &result,
                         const QString &error,
                         const QDateTime &when,
                         QString *stateError);

private:
    // The schedule beside the site, read as the site was; false on its errors.
    bool readSchedule(SiteReadOptions read);

    bool m_open = false;
    QString m_path;
    QString m_wireCodePage;
    QString m_statePath;
    QString m_loadError;
    SiteFile m_file;
    SiteState m_state;
    QList<SiteTakeover> m_takeovers;
    QList<SiteTakeover> m_ended;
    QString m_schedulePath;
    QList<ScheduleRow> m_scheduleRows;
    QList<SiteError> m_scheduleErrors;
    std::shared_ptr<ScheduleClock> m_clock;
    QList<QList<ScheduleDoors::Chosen>> m_chosen; // by door
    std::optional<QDateTime> m_shownAt;
    // The rows in force at the moment last asked for: every door asks at the same one.
    mutable QDateTime m_inForceAt;
    mutable std::vector<bool> m_inForce;
};

// What the door's reader shows as the state has it (wanted false), or as it will after an apply
// of the file (wanted true: the managed fields as the file has them, the rest as last sent).
// Fields never sent or left unknown show nothing; *unsure, when given, names those the door
// manages.
ReaderState siteDisplayState(const SiteSession &session,
                             int door,
                             bool wanted,
                             QList<std::pair<SiteField, bool>> *unsure = nullptr);

} // namespace lanvor
