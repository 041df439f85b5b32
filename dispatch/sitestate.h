#pragma once

// What each reader of a site was last sent. The readers never answer, so this record is the only
// account there is: per reader (keyed "host:port/CC/R", with its door's name) the last value of
// each display field whose lines were all handed over, when, and how its last attempt ended. A
// field whose action stopped midway is unknown: the reader may show either value.
//
// The file is JSON, rewritten whole (to a new file renamed over the old) after each reader,
// under a lock, and merged with what is on disk then, so a stopped run leaves a true record and
// two runs at once keep each other's readers.

#include "protocol/sitefile.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <array>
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

    const std::optional<SiteFieldState> &field(SiteField f) const { return fields[int(f)]; }
    std::optional<SiteFieldState> &field(SiteField f) { return fields[int(f)]; }
    bool operator==(const SiteReaderState &) const = default;
};

struct SiteState
{
    QHash<QString, SiteReaderState> readers;

    const SiteReaderState *reader(const QString &key) const
    {
        const auto found = readers.constFind(key);
        return found == readers.cend() ? nullptr : &*found;
    }
    // The door's reader; a state with no readers yet makes no key for it.
    const SiteReaderState *reader(const SiteDoor &door) const
    {
        return readers.isEmpty() ? nullptr : reader(door.readerKey());
    }
};

// SITE.state.json: the site file's name with ".state.json" added, in its folder.
QString defaultStatePath(const QString &sitePath);

QByteArray stateToJson(const SiteState &state);
// nullopt, with why, when the text is not a state file.
std::optional<SiteState> stateFromJson(const QByteArray &json, QString *why);

// A missing file is an empty state.
std::optional<SiteState> loadSiteState(const QString &path, QString *why);

// Replaces the reader's record in the file on disk with record, under the lock and atomically;
// every other reader stays as the file has it. Returns an error text, empty on success.
QString storeReaderState(const QString &path, const QString &key, const SiteReaderState &record);

} // namespace lanvor
