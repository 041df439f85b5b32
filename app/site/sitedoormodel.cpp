/*
 * Turns a site session into the cells, marks and tooltips of a table. setSession fills three lists
 * with one entry per door: what the door wants, what governs its fields, and the planned changes;
 * planDoorAgain renews one door's entries. data() takes wanted values and marks from these lists
 * but asks the session for the reader's record on each call, so after a state change refresh or
 * refreshDoor must run to bring the marks in line. Progress texts are kept apart by row and cover
 * the recorded result while they are there.
 */
#include "app/site/sitedoormodel.h"

#include "app/site/sitesession.h"
#include "link/socketerrors.h"

#include <QColor>

namespace lanvor {

namespace {

// A column that stands for no reader field gives nullopt, which keeps it free of marks and of the
// field tooltips in data().
std::optional<SiteField> fieldOf(int column)
{
    switch (column) {
    case SiteDoorModel::ModeColumn:
        return SiteField::Mode;
    case SiteDoorModel::TitleColumn:
        return SiteField::Title;
    case SiteDoorModel::InstallColumn:
        return SiteField::Install;
    case SiteDoorModel::MessageColumn:
        return SiteField::Message;
    case SiteDoorModel::IconColumn:
        return SiteField::Icon;
    default:
        return std::nullopt;
    }
}

// An unmanaged text leaves the cell empty while a clear shows "-", so the table tells "not ours to
// send" from "sent as empty".
QString textCell(const SiteText &text)
{
    switch (text.kind) {
    case SiteText::Kind::Unmanaged:
        return {};
    case SiteText::Kind::Clear:
        return QStringLiteral("-");
    case SiteText::Kind::Set:
        break;
    }
    return text.text;
}

// Any result other than "ok" and "interrupted" reads as failed. A failure with error E gives
// "failed: " and plainLinkError(E); an interruption with the error "interrupted after 1 of 3
// lines" gives that error alone.
QString resultText(const SiteReaderState *state)
{
    if (!state || state->result.isEmpty())
        return {};
    if (state->result == QLatin1String("ok"))
        return SiteDoorModel::tr("ok");
    const bool interrupted = state->result == QLatin1String("interrupted");
    const QString result =
        interrupted ? SiteDoorModel::tr("interrupted") : SiteDoorModel::tr("failed");
    if (state->error.isEmpty() || state->error == QLatin1String("interrupted"))
        return result;
    // "interrupted after 1 of 3 lines" says it once.
    if (interrupted && state->error.startsWith(QLatin1String("interrupted")))
        return state->error;
    // The record keeps the link's own text; the operator reads what it means.
    return result + QStringLiteral(": ") + plainLinkError(state->error);
}

// When a line last went to the reader: an attempt that sent nothing (a run stopped before the
// door's turn) leaves the fields, and this, as they were.
QDateTime lastSent(const SiteReaderState *state)
{
    // The newest valid time among the recorded fields wins: title sent at 10:00 and mode at 10:05
    // give 10:05. With no state or no dated field the time stays invalid, which data() shows as
    // "never".
    QDateTime last;
    if (!state)
        return last;
    for (const auto &field : state->fields) {
        if (field && field->when.isValid() && (!last.isValid() || field->when > last))
            last = field->when;
    }
    return last;
}

} // namespace

SiteDoorModel::SiteDoorModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

void SiteDoorModel::setSession(const SiteSession *session)
{
    // The lists are emptied and refilled between the begin and end of a reset, so views drop their
    // old indexes and read rows again only once every door is planned.
    beginResetModel();
    // A session that isn't usable counts as none, which leaves the table without rows.
    m_session = session && session->isUsable() ? session : nullptr;
    m_progress.clear();
    m_icons.clear();
    m_plans.clear();
    m_wanted.clear();
    m_governors.clear();
    if (m_session) {
        for (const SiteDoor &door : m_session->doors()) {
            // Doors with the same icon hash share one picture, so each is drawn only once.
            if (door.iconPicture && !m_icons.contains(door.iconHash))
                m_icons.insert(door.iconHash, iconPicture(*door.iconPicture));
        }
        const qsizetype doors = m_session->doors().size();
        // The lists need their full length first, because planDoorAgain writes into them by index.
        m_plans.resize(doors);
        m_wanted.resize(doors);
        m_governors.resize(doors);
        for (int i = 0; i < doors; ++i)
            planDoorAgain(i);
    }
    endResetModel();
}

// Needs a session and an index inside the lists, which its callers see to. It emits nothing: the
// callers announce the change, or do the work inside a reset.
void SiteDoorModel::planDoorAgain(int door)
{
    // One call gives both the wanted door and its governors, so the texts in a row and the names
    // in its tooltips belong together.
    m_wanted[door] = m_session->wantedDoor(door, &m_governors[door]);
    m_plans[door] = m_session->plan(door);
}

QStringList SiteDoorModel::takeoversOver(int door) const
{
    QStringList names;
    // A takeover can govern several fields of one door but is named once: the same one over title
    // and message gives a single name.
    for (const FieldGovernor &governor : m_governors[door]) {
        if (governor.kind == FieldGovernor::Kind::Takeover && !names.contains(governor.name))
            names.append(governor.name);
    }
    return names;
}

void SiteDoorModel::refresh()
{
    if (!m_session)
        return;
    // The lists keep their length here, so dataChanged is enough and a view keeps its selection,
    // which a reset would clear. A different set of doors has to come through setSession.
    for (int i = 0; i < m_plans.size(); ++i)
        planDoorAgain(i);
    // With no rows the last row would be -1 and both indexes invalid, so nothing is emitted.
    if (!m_plans.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

void SiteDoorModel::refreshDoor(int door)
{
    if (!m_session || door < 0 || door >= m_plans.size())
        return;
    planDoorAgain(door);
    Q_EMIT dataChanged(index(door, 0), index(door, ColumnCount - 1));
}

void SiteDoorModel::setProgress(int door, const QString &text)
{
    if (door < 0 || door >= m_plans.size())
        return;
    // An empty text removes the entry instead of storing it: data() asks whether the row has an
    // entry, and an empty one would hide the recorded result.
    if (text.isEmpty())
        m_progress.remove(door);
    else
        m_progress.insert(door, text);
    // Only the result cell and its tooltip read the progress, so the door is not planned again and
    // the other cells are not repainted.
    Q_EMIT dataChanged(index(door, ResultColumn), index(door, ResultColumn));
}

void SiteDoorModel::clearProgress()
{
    m_progress.clear();
    if (!m_plans.isEmpty())
        Q_EMIT dataChanged(index(0, ResultColumn), index(rowCount() - 1, ResultColumn));
}

QColor SiteDoorModel::markColor(Mark mark)
{
    switch (mark) {
    case Mark::Changed:
        return QColor(0xff, 0xe6, 0x99); // amber: the reader shows something else
    case Mark::Never:
        return QColor(0xc6, 0xe2, 0xff); // blue: nothing recorded yet
    case Mark::Unknown:
        return QColor(0xff, 0xb8, 0xb0); // red: a failure left it uncertain
    case Mark::None:
        break;
    }
    return {};
}

QColor SiteDoorModel::takeoverColor()
{
    return QColor(0xc6, 0x28, 0x28); // the banner's red
}

QImage SiteDoorModel::iconPicture(const TitleIcon &icon)
{
    // A new QImage holds undefined pixels, so the loops write all of them, the white ones too. In
    // a mono image a pixel is an index into the colour table: 0 is white, 1 black.
    QImage picture(IconWidth, IconHeight, QImage::Format_Mono);
    picture.setColor(0, qRgb(255, 255, 255));
    picture.setColor(1, qRgb(0, 0, 0));
    for (int row = 0; row < IconHeight; ++row) {
        for (int column = 0; column < IconWidth; ++column)
            picture.setPixel(column, row, icon.TitleIconPixels[row][column] ? 1 : 0);
    }
    return picture;
}

QString SiteDoorModel::changeText(const SiteFieldChange &change)
{
    // A cleared text is written as "-" in a change and must not look like a text: from Hall to "-"
    // reads as changed from "Hall" to cleared, the last word without quotes.
    auto quoted = [](const QString &value) {
        return value == QLatin1String("-") ? tr("cleared")
                                           : QLatin1Char('"') + value + QLatin1Char('"');
    };
    switch (change.why) {
    case SiteFieldChange::Why::Never:
        return tr("never sent");
    case SiteFieldChange::Why::Unknown:
        return tr("unknown after a failure");
    case SiteFieldChange::Why::All:
        return tr("unchanged");
    case SiteFieldChange::Why::Changed:
        break;
    }
    if (change.field == SiteField::Icon)
        return tr("changed to another picture");
    return tr("changed from %1 to %2").arg(quoted(change.from), quoted(change.to));
}

// Null means the plan has no change for this field. The pointer leads into m_plans, so it holds
// only until the door is planned again or the session is replaced.
const SiteFieldChange *SiteDoorModel::change(int door, SiteField field) const
{
    for (const SiteFieldChange &c : m_plans[door].changes) {
        if (c.field == field)
            return &c;
    }
    return nullptr;
}

// This is the session's own door, not the one in m_wanted, so texts that a takeover puts over it
// are not in it.
const SiteDoor *SiteDoorModel::door(int row) const
{
    if (!m_session || row < 0 || row >= m_plans.size())
        return nullptr;
    return &m_session->doors()[row];
}

int SiteDoorModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent must give 0.
    return parent.isValid() ? 0 : int(m_plans.size());
}

int SiteDoorModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SiteDoorModel::data(const QModelIndex &index, int role) const
{
    if (!m_session || !index.isValid() || index.row() >= m_plans.size())
        return {};
    const int row = index.row();
    // The texts a takeover puts over the file's are what the door wants while it is in force.
    const SiteDoor &door = m_wanted[row];
    const SiteReaderState *state = m_session->readerState(row);
    const std::optional<SiteField> field = fieldOf(index.column());
    const SiteFieldChange *changed = field ? change(row, *field) : nullptr;
    // No planned change means no mark. Never and Unknown keep marks of their own, and any other
    // reason falls to Changed.
    const Mark mark = !changed                                        ? Mark::None
                      : changed->why == SiteFieldChange::Why::Never   ? Mark::Never
                      : changed->why == SiteFieldChange::Why::Unknown ? Mark::Unknown
                                                                      : Mark::Changed;

    switch (role) {
    case Qt::DisplayRole:
    case SortRole:
        // Sorting uses the shown text except for address, icon and last sent, which return a key
        // of their own under SortRole.
        switch (Column(index.column())) {
        case DoorColumn:
            return door.name;
        case AddressColumn:
            if (role == SortRole)
                return door.readerKey();
            // The controller is padded to two digits: host h, port 4001, controller 3 and reader 1
            // give "h:4001 03/1".
            return QStringLiteral("%1:%2 %3/%4")
                .arg(door.host)
                .arg(door.port)
                .arg(door.controller, 2, 10, QLatin1Char('0'))
                .arg(door.reader);
        case ModeColumn:
            return door.mode ? QString::number(*door.mode) : QString();
        case TitleColumn:
            return textCell(door.title);
        case InstallColumn:
            return textCell(door.install);
        case MessageColumn:
            return textCell(door.message);
        case IconColumn:
            // The picture says it; sorting groups doors with the same picture.
            return role == SortRole ? QVariant(door.icon) : QVariant();
        case LastSentColumn: {
            const QDateTime when = lastSent(state);
            // The empty sort key puts doors never sent to before every dated one in ascending
            // order, whatever "never" is in the operator's language.
            if (!when.isValid())
                return role == SortRole ? QVariant(QString()) : QVariant(tr("never"));
            // ISO text in UTC sorts in time order, even over the hour that local time repeats when
            // the clocks go back.
            if (role == SortRole)
                return when.toUTC().toString(Qt::ISODateWithMs);
            return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        case ResultColumn:
            return m_progress.contains(row) ? m_progress.value(row) : resultText(state);
        case ColumnCount:
            break;
        }
        return {};
    case Qt::DecorationRole:
        if (index.column() == IconColumn && door.iconPicture)
            return m_icons.value(door.iconHash);
        return {};
    case Qt::BackgroundRole:
        if (mark != Mark::None)
            return markColor(mark);
        // The door column stands for no field and so never carries a mark; the takeover colour
        // can't hide one.
        if (index.column() == DoorColumn && !takeoversOver(row).isEmpty())
            return takeoverColor();
        return {};
    case Qt::ForegroundRole:
        // Dark text on the light marks, whatever the desktop's colours.
        if (mark != Mark::None)
            return QColor(Qt::black);
        if (index.column() == DoorColumn && !takeoversOver(row).isEmpty())
            return QColor(Qt::white);
        return {};
    case Qt::ToolTipRole:
        // The first tooltip that fits wins: what governs the cell comes before the bare change,
        // and the change before plain facts such as the groups. A door under a takeover therefore
        // shows the takeover's name and not its groups.
        if (index.column() == DoorColumn && !takeoversOver(row).isEmpty()) {
            const QStringList names = takeoversOver(row);
            QStringList quoted;
            for (const QString &name : names)
                quoted.append(QLatin1Char('\'') + name + QLatin1Char('\''));
            return names.size() == 1
                       ? tr("Under takeover %1").arg(quoted.first())
                       : tr("Under takeovers %1").arg(quoted.join(QStringLiteral(", ")));
        }
        // The governors are indexed by the number of the SiteField, so the test on field must come
        // first: other columns have no entry.
        if (field && m_governors[row][int(*field)].kind == FieldGovernor::Kind::Takeover) {
            const QString name = m_governors[row][int(*field)].name;
            return changed ? tr("Takeover '%1' wants this; apply sends it: %2")
                                 .arg(name, changeText(*changed))
                           : tr("Takeover '%1' wants this").arg(name);
        }
        if (field && m_governors[row][int(*field)].kind == FieldGovernor::Kind::Schedule) {
            const FieldGovernor &governor = m_governors[row][int(*field)];
            const QString which = tr("Schedule row %1 '%2'").arg(governor.row).arg(governor.name);
            return changed
                       ? tr("%1 wants this; apply sends it: %2").arg(which, changeText(*changed))
                       : tr("%1 wants this").arg(which);
        }
        // Beside a schedule, a cell the file governs says so: the file is one row among others.
        if (field && door.manages(*field) && !m_session->scheduleRows().isEmpty())
            return changed ? tr("The site file wants this; apply sends it: %1")
                                 .arg(changeText(*changed))
                           : tr("The site file wants this");
        if (changed)
            return tr("Apply sends this: %1").arg(changeText(*changed));
        if (index.column() == IconColumn && !door.icon.isEmpty())
            return door.icon;
        if (index.column() == DoorColumn && !door.groups.isEmpty())
            return tr("Groups: %1").arg(door.groups.join(QStringLiteral(", ")));
        if (index.column() == ResultColumn) {
            // Asking for the display text again makes the tooltip follow the progress as well as
            // the record. An empty text gives an invalid QVariant, so no tooltip opens.
            const QString text = data(index, Qt::DisplayRole).toString();
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        // Reached only when no change is planned for the field, so the wanted value is the one on
        // record.
        if (field && door.manages(*field))
            return tr("As last sent");
        return {};
    case MarkRole:
        return int(mark);
    case TakeoverRole:
        return takeoversOver(row);
    case SearchRole:
        // These are the wanted texts, so a takeover's text is found while it is in force. The line
        // break keeps a search from matching across two of them: name "Hall" and title "Open" are
        // not found by "HallOpen".
        return QStringList{door.name, textCell(door.title), textCell(door.install),
                           textCell(door.message)}
            .join(QLatin1Char('\n'));
    default:
        return {};
    }
}

QVariant SiteDoorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and other roles stay with the base class, which numbers the rows from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (Column(section)) {
    case DoorColumn:
        return tr("Door");
    case AddressColumn:
        return tr("Address");
    case ModeColumn:
        return tr("Mode");
    case TitleColumn:
        return tr("Title");
    case InstallColumn:
        return tr("Install");
    case MessageColumn:
        return tr("Message");
    case IconColumn:
        return tr("Icon");
    case LastSentColumn:
        return tr("Last sent");
    case ResultColumn:
        return tr("Last result");
    case ColumnCount:
        break;
    }
    return {};
}

} // namespace lanvor
