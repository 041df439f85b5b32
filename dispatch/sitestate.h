#pragma once

// What each reader of a site was last sent. The readers never answer, so this record is the only
// account there is: per reader (keyed "address:port/CC/R", with its door's name) the last value
// of each display field whose lines the controller acknowledged, when, and how its last attempt
// ended. A field whose lines are going out, or stopped midway, is unknown: the reader may show
// either value.
//
// SITE.state.json holds every reader, a reader a line; SITE.state.json.journal beside it holds
// what happened since, one synced line per event: before a door's lines go, its fields as
// unknown; after, what they are now. Each line names only the fields it changes, so two writers
// never undo each other's facts. Whoever reads the state reads the journal with it and folds it
// in (the state replaced whole and synced, the journal emptied), so a run cut short anywhere
// leaves a record that is true, and a record costs the same however large the site.

#include "protocol/sitefile.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace lanvor {

struct SiteFieldState
{
    QString value; // as SiteDoor::wanted() gives it
    bool unknown = false;
    QDateTime when;

    bool operator==(const SiteFieldState &) const = default;
};

struct SiteReaderState
{
    QString door;
    std::array<std::optional<SiteFieldState>, SiteFieldCount> fields;
    QString result; // "ok", "failed", "interrupted"; empty before any attempt
    QString error;
    QDateTime when;
    QJsonObject extra; // keys of the record this version does not know, kept as they were

    const std::optional<SiteFieldState> &field(SiteField f) const { return fields[int(f)]; }
    std::optional<SiteFieldState> &field(SiteField f) { return fields[int(f)]; }
    bool operator==(const SiteReaderState &) const = default;
};

struct SiteState
{
    QHash<QString, SiteReaderState> readers; // the records read

    // A state loaded with StateRecords::OnLookup leaves its records unread until read(): a large
    // site's run reads only its own doors'. Each unread record is its line in source,
    // "KEY":{...}, written back byte for byte unless something changes it; the lines are in the
    // order of their keys' bytes, and one since read is left with no size.
    struct Unread
    {
        quint32 at = 0; // a state is never larger than a few hundred MB
        quint32 size = 0;
        quint32 object = 0; // where its {...} starts, from at

        QByteArrayView key(const QByteArray &source) const
        {
            return QByteArrayView(source.constData() + at + 1, object - 3);
        }
    };
    std::shared_ptr<const QByteArray> source = {};
    QList<Unread> unread = {};

    // Reads key's record if it is unread: an empty text when done or when there is none, else
    // why it is no reader's record, its key named. Records handed out before stay where they
    // are only until a record is read: read a run's doors first.
    QString read(const QString &key);
    // key's unread record, or null.
    const Unread *findUnread(QByteArrayView key) const;

    const SiteReaderState *reader(const QString &key) const
    {
        Q_ASSERT(!findUnread(key.toUtf8()));
        const auto found = readers.constFind(key);
        return found == readers.cend() ? nullptr : &*found;
    }
    // The door's reader; a state with no readers yet makes no key for it.
    const SiteReaderState *reader(const SiteDoor &door) const
    {
        return readers.isEmpty() && unread.isEmpty() ? nullptr : reader(door.readerKey());
    }
};

// What one event changes in a reader's record: the fields it touches (nullopt: back to never
// sent) and, when the attempt has ended, how.
struct SiteReaderUpdate
{
    QString key;
    QString door;
    std::array<bool, SiteFieldCount> touches{};
    std::array<std::optional<SiteFieldState>, SiteFieldCount> fields;
    bool ended = false;
    QString result;
    QString error;
    QDateTime when;

    bool isEmpty() const;
};

using SiteFieldSet = std::array<bool, SiteFieldCount>;

// The update that sets the fields named in touches as after has them, with the attempt's end
// when ended. The other fields stay whatever the file says by then, whoever wrote them.
SiteReaderUpdate readerUpdate(const QString &key,
                              const SiteReaderState &after,
                              const SiteFieldSet &touches,
                              bool ended);

// SITE.state.json: the site file's name with ".state.json" added, in its folder.
QString defaultStatePath(const QString &sitePath);
// The journal beside the state: its name with ".journal" added.
QString stateJournalPath(const QString &statePath);

// Every record, a reader a line in key order; an unread one as its file had it.
QByteArray stateToJson(const SiteState &state);

// All: every record is read, and one that is not a reader's makes the whole state unreadable
// (what a plan or a look at the state wants). OnLookup: records are read as a run looks its
// doors up (SiteState::read()), so a run's cost follows its doors, not the site's.
enum class StateRecords { All, OnLookup };

// nullopt, with why, when the text is not a state file or a record read in it is not a reader's.
std::optional<SiteState>
stateFromJson(const QByteArray &json, QString *why, StateRecords records = StateRecords::All);

// The state with its journal applied, folded on disk (see foldLargeStateJournal()) where the
// folder lets us: a reader without the right to write still reads the truth. A missing file is
// an empty state. The records the journal changes are read whatever records says.
std::optional<SiteState>
loadSiteState(const QString &path, QString *why, StateRecords records = StateRecords::All);

// Folds the journal into the state: an empty text when done or nothing to do.
QString foldStateJournal(const QString &path);
// The same once the journal has grown to a good share of the state (a quarter, and 256 KiB at
// least); until then every reader applies it, so a run's cost does not grow with the site.
QString foldLargeStateJournal(const QString &path);

// Appends the update to the journal, synced; an empty text when done.
QString recordReaderUpdate(const QString &path, const SiteReaderUpdate &update);
// The same for several readers at once, with one sync: all of them are in the journal, or none.
QString recordReaderUpdates(const QString &path, const QList<SiteReaderUpdate> &updates);

// The reader's whole record, as an update that names every field.
QString storeReaderState(const QString &path, const QString &key, const SiteReaderState &record);

// Whether a run that will record about doors readers can: the state, its journal and their
// folder writable, room on the disk and under the file size limit for the journal and one more
// copy of the state, and the state within its own limit. An empty text when it can.
QString checkCanRecord(const QString &path, qint64 doors);

} // namespace lanvor
