/*
 * Loads a site in stages and then answers questions about its doors. The site file comes first,
 * the optional schedule is matched against the doors just read, and the state and takeovers are
 * read last; the first stage that fails ends the open. What a door wants is worked out on request
 * by laying schedule rows and takeovers over the file's door, and comparing that with the reader's
 * record gives its plan. Sends are folded back into the same record, in memory and on disk. Doors
 * are named by their index in the file's list, and the schedule's choices are kept in that same
 * order.
 */
#include "app/site/sitesession.h"

#include "platform/plainfile.h"
#include "protocol/codepage.h"
#include "protocol/iconfile.h"
#include "protocol/picture.h"
#include "protocol/siteschedule.h"

#include <QFile>
#include <QFileInfo>

namespace lanvor {

namespace {

// As lanvorw6ctl takes a site file: no spreadsheet of doors comes near this.
constexpr qint64 MaxSiteFileBytes = 64 * 1024 * 1024;
// The port handed to the reader as the default, for the site file and its schedule alike.
constexpr quint16 SitePort = 5001;

} // namespace

// Everything from an earlier site goes first, including a moment chosen with showAt and takeovers
// marked as ended. An unreadable file is told through m_loadError, while bad cells stay in m_file
// or m_scheduleErrors; errors() joins the three.
bool SiteSession::open(const QString &path, const SiteOpenOptions &options)
{
    *this = SiteSession();
    // Set before anything can fail, so a session whose open failed still has a path and errors to
    // show. isOpen() therefore says less than isUsable().
    m_open = true;
    m_path = path;
    m_wireCodePage = options.wireCodePage;
    m_statePath = options.statePath.isEmpty() ? defaultStatePath(path) : options.statePath;
    QFile file(path);
    if (!openRegularFile(path, file)) {
        m_loadError = file.errorString().isEmpty() ? tr("not a regular file") : file.errorString();
        return false;
    }
    const QByteArray bytes = readAtMost(file, MaxSiteFileBytes);
    // The limit itself is accepted: 64 * 1024 * 1024 is 67,108,864 bytes, and only a result longer
    // than that is refused.
    if (bytes.size() > MaxSiteFileBytes) {
        m_loadError = tr("larger than %1 bytes").arg(MaxSiteFileBytes);
        return false;
    }

    // The same options serve the schedule afterwards: readSchedule takes them by value and changes
    // only the file name, so both files share encodings, folder and icon rules.
    SiteReadOptions read;
    read.fileName = QFileInfo(path).fileName();
    read.folder = QFileInfo(path).absolutePath();
    read.fileEncoding = options.fileEncoding;
    read.localeEncoding = CodePage::systemAnsiCodePage();
    read.wireCodePage = options.wireCodePage;
    read.defaultPort = SitePort;
    read.iconsAnywhere = options.iconsAnywhere;
    // Icon cells as the icon button takes a file: an icon as it is, a picture converted.
    read.loadIcon = [pictures = options.pictures](const QString &iconPath) {
        // The picture's own error is looked at first, so a picture that fails to convert is
        // reported with its reason and not as an icon file that cannot be opened. The options are
        // captured by copy, so the callable does not depend on the caller's object.
        const IconInput input = readIconInput(iconPath, pictures);
        SiteIconRead icon{input.icon, {}};
        if (!input.pictureError.isEmpty())
            icon.error = tr("cannot read picture '%1': %2").arg(iconPath, input.pictureError);
        else if (!input.icon)
            icon.error = tr("cannot open icon file '%1'").arg(iconPath);
        return icon;
    };
    m_file = readSiteFile(bytes, read);
    if (!m_file.ok())
        return false;
    // Needs the doors of m_file, so it cannot run before the site file has been read without
    // errors.
    if (!readSchedule(read))
        return false;
    return reloadState();
}

// A missing schedule is a success that leaves m_clock null, and a null clock is how wantedDoor and
// comingChanges know there is no schedule. A schedule that exists but cannot be used makes the
// whole session unusable through m_scheduleErrors.
bool SiteSession::readSchedule(SiteReadOptions read)
{
    m_schedulePath = schedulePathFor(m_path);
    if (!QFileInfo::exists(m_schedulePath))
        return true;
    const QString name = QFileInfo(m_schedulePath).fileName();
    // Returns false so that a caller can report and leave in one statement. It holds name by
    // reference and must not outlive this call.
    auto fail = [this, &name](const QString &why) {
        SiteError error;
        error.file = name;
        error.reason = why;
        m_scheduleErrors.append(error);
        return false;
    };
    QFile file(m_schedulePath);
    if (!openRegularFile(m_schedulePath, file))
        return fail(file.errorString().isEmpty() ? tr("not a regular file") : file.errorString());
    const QByteArray bytes = readAtMost(file, MaxSiteFileBytes);
    if (bytes.size() > MaxSiteFileBytes)
        return fail(tr("larger than %1 bytes").arg(MaxSiteFileBytes));
    read.fileName = name;
    const SiteSchedule schedule = readSiteSchedule(bytes, read);
    if (!schedule.ok()) {
        m_scheduleErrors = schedule.siteErrors;
        return false;
    }
    ScheduleDoors doors(schedule.rows);
    // One entry is appended for each door in file order, so m_chosen[i] belongs to
    // m_file.doors[i]; wantedDoor depends on that.
    m_chosen.reserve(m_file.doors.size());
    for (const SiteDoor &door : std::as_const(m_file.doors))
        m_chosen.append(doors.choose(door));
    // Asked after the loop, once each door has made its choice. A schedule that parsed well is
    // still refused if this list has entries.
    m_scheduleErrors = doors.unmatched(name);
    if (!m_scheduleErrors.isEmpty())
        return false;
    // Rows and clock are stored only when everything has passed, so a non-null clock means a
    // complete schedule. The clock is built from the member, since the local schedule ends with
    // this call.
    m_scheduleRows = schedule.rows;
    m_clock = std::make_shared<ScheduleClock>(m_scheduleRows);
    return true;
}

QDateTime SiteSession::moment() const
{
    return m_shownAt ? *m_shownAt : siteNow();
}

// The days are counted from the given time, not from moment(). The lanvor:: is needed because the
// member hides the free function of the same name.
QList<ScheduleChange> SiteSession::comingChanges(const QDateTime &from, int days) const
{
    if (!m_clock)
        return {};
    return lanvor::comingChanges(m_scheduleRows, *m_clock, m_file.doors, m_chosen, from, days);
}

// Both files are read before either result is stored, so a failure keeps the earlier state and
// takeovers but sets m_loadError, which makes isUsable() false. A later successful call clears it.
// Success also drops the endings marked by endTakeovers.
bool SiteSession::reloadState()
{
    QString why;
    const auto state = loadSiteState(m_statePath, &why);
    if (!state) {
        m_loadError = tr("cannot read state file '%1': %2").arg(m_statePath, why);
        return false;
    }
    // A takeover file that cannot be read whole leaves nothing to apply: what the doors want
    // is not known.
    SiteTakeovers takeovers = readTakeovers(takeoverPath());
    if (!takeovers.ok()) {
        m_loadError = tr("cannot read takeover file '%1': %2").arg(takeoverPath(), takeovers.error);
        return false;
    }
    m_loadError.clear();
    m_state = *state;
    m_takeovers = std::move(takeovers.list);
    m_ended.clear();
    return true;
}

QList<SiteTakeover> SiteSession::takeoversInForce() const
{
    // Uses the real time even when showAt has chosen another moment, unlike wantedDoor.
    return lanvor::takeoversInForce(m_takeovers, siteNow());
}

// Replaces the earlier marked set and does not add to it. Only the copies in m_ended are marked;
// m_takeovers stays as read.
void SiteSession::endTakeovers(const QList<SiteTakeover> &ended)
{
    m_ended = ended;
    for (SiteTakeover &takeover : m_ended)
        takeover.ended = true;
}

QString SiteSession::takeoverPath() const
{
    return takeoverPathFor(m_statePath);
}

// The door must be a valid index into doors(), as it goes straight into the door list and
// m_chosen.
SiteDoor SiteSession::wantedDoor(int door, FieldGovernors *governors) const
{
    // Taken once, because moment() can give a later time on each call while following the clock;
    // schedule rows and takeovers must be judged at the same one.
    const QDateTime at = moment();
    const QList<SiteTakeover> takeovers = m_ended.isEmpty() ? m_takeovers : m_ended + m_takeovers;
    if (!m_clock)
        return doorWantsAt(m_file.doors[door], takeovers, at, governors);
    // The rows in force depend on the moment, not on the door, so with a fixed moment 200 doors
    // need one computation. The empty test covers the first call, before anything has been
    // computed.
    if (at != m_inForceAt || m_inForce.empty()) {
        m_inForceAt = at;
        m_inForce = m_clock->inForceAt(at);
    }
    return doorWantsAt(m_file.doors[door], scheduledFor(m_scheduleRows, m_chosen[door], m_inForce),
                       takeovers, at, governors);
}

QString SiteSession::reportPath() const
{
    return m_path + QStringLiteral(".report.jsonl");
}

QList<SiteError> SiteSession::errors() const
{
    QList<SiteError> errors = m_file.siteErrors + m_scheduleErrors;
    // Comes last and under the site file's name even when the state or takeover file failed; the
    // reason text then carries that file's path.
    if (!m_loadError.isEmpty()) {
        SiteError error;
        error.file = QFileInfo(m_path).fileName();
        error.reason = m_loadError;
        errors.append(error);
    }
    return errors;
}

// Any index outside the list gives null, so the -1 of doorAt may be passed straight in. Callers
// must also expect null for a door whose reader has no record.
const SiteReaderState *SiteSession::readerState(int door) const
{
    if (door < 0 || door >= m_file.doors.size())
        return nullptr;
    return m_state.reader(m_file.doors[door]);
}

SiteDoorPlan SiteSession::plan(int door, bool all, bool withLines) const
{
    return planDoor(wantedDoor(door), door, readerState(door), all, withLines);
}

// The key is built as host:port/controller/reader and brought to canonical form before it is
// compared. The first door that matches in file order wins.
int SiteSession::doorAt(const QString &host, quint16 port, const Address &address) const
{
    // The door keys its reader by address: "127.1" typed in the window is the door's 127.0.0.1.
    const QString key = canonicalReaderKey(
        QStringLiteral("%1:%2/%3/%4")
            .arg(host)
            .arg(port)
            .arg(QString::fromLatin1(address.controller), QString::fromLatin1(address.reader)));
    for (int i = 0; i < m_file.doors.size(); ++i) {
        if (m_file.doors[i].readerKey() == key)
            return i;
    }
    return -1;
}

// Memory is updated before the file is written, so the window shows the send even when the
// returned text says the write failed.
QString SiteSession::record(int door, const SiteReaderState &record, const SiteFieldSet &fields)
{
    remember(door, record);
    return recordReaderUpdate(m_statePath,
                              readerUpdate(m_file.doors[door].readerKey(), record, fields, true));
}

void SiteSession::remember(int door, const SiteReaderState &record)
{
    // Keyed by reader and not by door index: doors with the same reader key share one record, and
    // the whole record is replaced.
    m_state.readers.insert(m_file.doors[door].readerKey(), record);
}

int SiteSession::recordManualSend(const QString &host,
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
                                  QString *stateError)
{
    // Also guards the lines.first() calls below. On every -1 return nothing is recorded and
    // *stateError is left untouched.
    if (!isUsable() || plan.lines.isEmpty())
        return -1;
    const int index = doorAt(host, port, plan.address);
    if (index < 0)
        return -1;

    // The action as a door of one field would plan it, so the record follows the apply's rules:
    // a field whose lines were all acknowledged takes its value, one stopped midway becomes
    // unknown. linesSent counts acknowledged lines only.
    SiteDoor door = m_file.doors[index];
    // door is a copy, so the values set here shape the record without changing what the site file
    // wants.
    door.sentMode = mode;
    SiteDoorPlan doorPlan;
    doorPlan.door = index;
    doorPlan.plan = plan;
    const int last = int(plan.lines.size()) - 1;
    auto textOf = [&text] {
        SiteText field;
        // An empty text goes as the same bytes as a clear.
        field.kind = text.isEmpty() ? SiteText::Kind::Clear : SiteText::Kind::Set;
        field.text = text;
        return field;
    };
    auto clear = [] {
        SiteText field;
        field.kind = SiteText::Kind::Clear;
        return field;
    };
    switch (plan.lines.first().command) {
    case Command::SetMode:
        doorPlan.lines[int(SiteField::Mode)] = {0, 0};
        // The mode's line counts for the icon too. With five lines and two acknowledged, the
        // mode's range {0, 0} is complete while the icon's {0, 4} stopped midway.
        if (last > 0 && icon) {
            door.iconHash = titleIconHash(*icon);
            door.icon = door.iconHash; // managed: the hash is what the state keeps
            doorPlan.lines[int(SiteField::Icon)] = {0, last};
        }
        break;
    case Command::SetTitle:
    case Command::ClearTitle:
        door.title = plan.lines.first().command == Command::SetTitle ? textOf() : clear();
        doorPlan.lines[int(SiteField::Title)] = {0, last};
        doorPlan.lines[int(SiteField::Mode)] = {last, last};
        break;
    case Command::SetInstall:
        door.install = textOf();
        doorPlan.lines[int(SiteField::Install)] = {0, last};
        break;
    case Command::ClearInstall:
        door.install = clear();
        doorPlan.lines[int(SiteField::Install)] = {0, last};
        break;
    case Command::SetMessage:
        door.message = textOf();
        doorPlan.lines[int(SiteField::Message)] = {0, last};
        break;
    case Command::ClearMessage:
        door.message = clear();
        doorPlan.lines[int(SiteField::Message)] = {0, last};
        break;
    case Command::ShowMessage:
    case Command::TitleIconSegment:
        // A short message is no field the reader keeps showing.
        return -1;
    }
    const SiteReaderState *known = readerState(index);
    // A reader without a record starts from an empty one.
    const SiteReaderState updated =
        recordAttempt(known ? *known : SiteReaderState(), door, doorPlan, linesAcknowledged,
                      linesSent, result, error, when);
    // Only fields whose lines were begun are named for the disk, so a title send does not
    // overwrite an install text that another program recorded meanwhile.
    const QString written = record(index, updated, fieldsBegun(doorPlan, linesSent));
    if (stateError)
        *stateError = written;
    return index;
}

// Each field is settled by the first source that has it: the wanted value if asked for and
// managed, then a recorded value not marked unknown. Otherwise it keeps the default of
// ReaderState.
ReaderState siteDisplayState(const SiteSession &session,
                             int door,
                             bool wanted,
                             QList<std::pair<SiteField, bool>> *unsure)
{
    ReaderState shown;
    const SiteDoor site = session.wantedDoor(door);
    const SiteReaderState *state = session.readerState(door);
    auto icon = [&session](const QString &hash) -> std::shared_ptr<const TitleIcon> {
        // The state keeps a hash only: a picture the file names somewhere can be drawn.
        for (const SiteDoor &other : session.doors()) {
            // All doors are searched, not just this one, so an icon last sent here can be drawn
            // from another door's picture with the same hash.
            if (other.iconPicture && QString::fromLatin1(other.iconHash) == hash)
                return other.iconPicture;
        }
        return nullptr;
    };
    for (int f = 0; f < SiteFieldCount; ++f) {
        const SiteField field = SiteField(f);
        QString value;
        bool known = false;
        if (wanted && site.manages(field)) {
            value = site.wanted(field);
            known = true;
        } else if (state && state->fields[f] && !state->fields[f]->unknown) {
            value = state->fields[f]->value;
            known = true;
        } else if (unsure && site.manages(field)) {
            // The flag is true when the record marks the field as unknown, and false when there is
            // no record of it at all.
            unsure->append({field, state && state->fields[f] && state->fields[f]->unknown});
        }
        if (!known)
            continue;
        // A lone "-" stands for a cleared text and is shown as empty. Mode and icon use the raw
        // value instead.
        const QString text = value == QLatin1String("-") ? QString() : value;
        switch (field) {
        case SiteField::Mode:
            shown.mode = value.toInt();
            break;
        case SiteField::Title:
            shown.title = text;
            break;
        case SiteField::Install:
            shown.install = text;
            break;
        case SiteField::Message:
            shown.message = text;
            break;
        case SiteField::Icon:
            if (const auto picture = icon(value)) {
                shown.iconSegments = picture->TitleIconSegments;
                shown.segmentsReceived = 0xFF;
            } else if (unsure && site.manages(field)) {
                // The hash is known but no door has a picture for it, so the icon is reported with
                // the same flag as an unknown field.
                unsure->append({field, true});
            }
            break;
        }
    }
    return shown;
}

} // namespace lanvor
