#include "dispatch/sitestate.h"

#include "platform/durablefile.h"
#include "platform/plainfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace lanvor {

namespace {

constexpr int StateVersion = 1;
constexpr qint64 MaxStateBytes = 256 * 1024 * 1024;
// A door's two journal lines (before and after) with every field at its longest, about.
constexpr qint64 JournalBytesPerDoor = 2048;
constexpr qint64 RoomToSpareBytes = 64 * 1024;
// Folding rewrites the whole state: worth it once the journal is a good share of it, not for
// the few lines a small run adds to a large site.
constexpr qint64 MinFoldBytes = 256 * 1024;
constexpr qint64 FoldShare = 4;
constexpr QFileDevice::Permissions AnyoneWrites =
    QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;

QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

// Two digits of text at at, or -1.
int twoDigits(QStringView text, qsizetype at)
{
    const char16_t a = text[at].unicode(), b = text[at + 1].unicode();
    if (a < u'0' || a > u'9' || b < u'0' || b > u'9')
        return -1;
    return (a - u'0') * 10 + (b - u'0');
}

// "2026-12-16T17:30:00.000Z", as timeText() writes it, read without the general ISO parser,
// which a large site's state would spend most of its loading time in; anything else goes to it.
QDateTime timeFrom(const QJsonValue &value)
{
    const QString text = value.toString();
    if (text.size() == 24 && text[4] == u'-' && text[7] == u'-' && text[10] == u'T' &&
        text[13] == u':' && text[16] == u':' && text[19] == u'.' && text[23] == u'Z') {
        const int century = twoDigits(text, 0), year = twoDigits(text, 2);
        const int month = twoDigits(text, 5), day = twoDigits(text, 8);
        const int hour = twoDigits(text, 11), minute = twoDigits(text, 14);
        const int second = twoDigits(text, 17), ms = twoDigits(text, 20);
        const char16_t last = text[22].unicode();
        if (std::min({century, year, month, day, hour, minute, second, ms}) >= 0 && last >= u'0' &&
            last <= u'9') {
            const QDate date(century * 100 + year, month, day);
            const QTime time(hour, minute, second, ms * 10 + (last - u'0'));
            if (date.isValid() && time.isValid())
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
                return QDateTime(date, time, QTimeZone::UTC);
#else
                return QDateTime(date, time, Qt::UTC);
#endif
        }
    }
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

QJsonObject fieldObject(const SiteFieldState &field)
{
    QJsonObject object;
    if (field.unknown)
        object.insert(QStringLiteral("unknown"), true);
    else
        object.insert(QStringLiteral("value"), field.value);
    object.insert(QStringLiteral("when"), timeText(field.when));
    return object;
}

QJsonObject readerObject(const SiteReaderState &reader)
{
    QJsonObject fields;
    for (int f = 0; f < SiteFieldCount; ++f) {
        if (const auto &field = reader.fields[f])
            fields.insert(siteFieldName(SiteField(f)), fieldObject(*field));
    }
    QJsonObject object = reader.extra;
    object.insert(QStringLiteral("door"), reader.door);
    object.insert(QStringLiteral("fields"), fields);
    if (!reader.result.isEmpty()) {
        object.insert(QStringLiteral("result"), reader.result);
        if (!reader.error.isEmpty())
            object.insert(QStringLiteral("error"), reader.error);
        object.insert(QStringLiteral("when"), timeText(reader.when));
    }
    return object;
}

// A record is read strictly: a value of the wrong type, a field this version does not know or a
// time that does not parse would otherwise turn silently into an empty text, and the next plan
// would send, or not send, on a guess.
class RecordReader
{
public:
    QString why;

    bool text(const QJsonObject &object, QLatin1StringView key, QString *into)
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            return true;
        if (!value.isString())
            return fail(QStringLiteral("'%1' is not a text").arg(key));
        *into = value.toString();
        return true;
    }

    bool time(const QJsonObject &object, QLatin1StringView key, QDateTime *into)
    {
        QString text;
        if (!this->text(object, key, &text))
            return false;
        if (text.isEmpty())
            return true; // what timeText() writes for no time
        *into = timeFrom(text);
        return into->isValid() || fail(QStringLiteral("'%1' is not a time: %2").arg(key, text));
    }

    std::optional<SiteFieldState> field(const QString &name, const QJsonValue &value)
    {
        if (!value.isObject()) {
            fail(QStringLiteral("field '%1' is not an object").arg(name));
            return std::nullopt;
        }
        const QJsonObject object = value.toObject();
        SiteFieldState state;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key() != QLatin1String("value") && it.key() != QLatin1String("unknown") &&
                it.key() != QLatin1String("when")) {
                fail(QStringLiteral("field '%1' has an unknown key '%2'").arg(name, it.key()));
                return std::nullopt;
            }
        }
        const QJsonValue unknown = object.value(QLatin1StringView("unknown"));
        if (!unknown.isUndefined() && !unknown.isBool()) {
            fail(QStringLiteral("field '%1': 'unknown' is not true or false").arg(name));
            return std::nullopt;
        }
        state.unknown = unknown.toBool();
        if (!text(object, QLatin1StringView("value"), &state.value) ||
            !time(object, QLatin1StringView("when"), &state.when)) {
            why = QStringLiteral("field '%1': %2").arg(name, why);
            return std::nullopt;
        }
        if (!state.unknown && !object.contains(QLatin1StringView("value"))) {
            fail(QStringLiteral("field '%1' has neither a value nor 'unknown'").arg(name));
            return std::nullopt;
        }
        return state;
    }

    // The field named name, -1 (why set) when there is none.
    int fieldIndex(const QString &name)
    {
        for (int f = 0; f < SiteFieldCount; ++f) {
            if (siteFieldName(SiteField(f)) == name)
                return f;
        }
        fail(QStringLiteral("unknown field '%1'").arg(name));
        return -1;
    }

    std::optional<SiteReaderState> reader(const QJsonValue &value)
    {
        if (!value.isObject()) {
            fail(QStringLiteral("not an object"));
            return std::nullopt;
        }
        const QJsonObject object = value.toObject();
        SiteReaderState reader;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!isReaderKey(it.key()))
                reader.extra.insert(it.key(), it.value());
        }
        if (!attempt(object, &reader.door, &reader.result, &reader.error, &reader.when) ||
            !fields(object, false, [&reader](int f, std::optional<SiteFieldState> &&field) {
                reader.fields[f] = std::move(field);
            }))
            return std::nullopt;
        return reader;
    }

    std::optional<SiteReaderUpdate> update(const QJsonObject &object)
    {
        SiteReaderUpdate update;
        if (!object.value(QLatin1StringView("key")).isString()) {
            fail(QStringLiteral("no reader's key"));
            return std::nullopt;
        }
        update.key = object.value(QLatin1StringView("key")).toString();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!isReaderKey(it.key()) && it.key() != QLatin1String("key")) {
                fail(QStringLiteral("unknown key '%1'").arg(it.key()));
                return std::nullopt;
            }
        }
        update.ended = object.contains(QLatin1StringView("result"));
        if (!attempt(object, &update.door, &update.result, &update.error, &update.when) ||
            !fields(object, true, [&update](int f, std::optional<SiteFieldState> &&field) {
                update.touches[f] = true;
                update.fields[f] = std::move(field);
            }))
            return std::nullopt;
        return update;
    }

private:
    // The door and how the last attempt ended, as a record and an update both may have them.
    bool attempt(
        const QJsonObject &object, QString *door, QString *result, QString *error, QDateTime *when)
    {
        return text(object, QLatin1StringView("door"), door) &&
               text(object, QLatin1StringView("result"), result) &&
               text(object, QLatin1StringView("error"), error) &&
               time(object, QLatin1StringView("when"), when);
    }

    // Each field the object names, handed to take with its state; null (an update's way back to
    // never sent) only where nullMeansNever. False, why set, at the first that is no field's.
    template<typename Take> bool fields(const QJsonObject &object, bool nullMeansNever, Take take)
    {
        const QJsonValue fields = object.value(QLatin1StringView("fields"));
        if (fields.isUndefined())
            return true;
        if (!fields.isObject())
            return fail(QStringLiteral("'fields' is not an object"));
        const QJsonObject named = fields.toObject();
        for (auto it = named.begin(); it != named.end(); ++it) {
            const int f = fieldIndex(it.key());
            if (f < 0)
                return false;
            if (nullMeansNever && it.value().isNull()) {
                take(f, std::nullopt);
                continue;
            }
            auto field = this->field(it.key(), it.value());
            if (!field)
                return false;
            take(f, std::move(field));
        }
        return true;
    }

    static bool isReaderKey(const QString &key)
    {
        return key == QLatin1String("door") || key == QLatin1String("fields") ||
               key == QLatin1String("result") || key == QLatin1String("error") ||
               key == QLatin1String("when");
    }

    bool fail(const QString &reason)
    {
        why = reason;
        return false;
    }
};

QByteArray stateHead()
{
    return "{\n\"version\": " + QByteArray::number(StateVersion) + ",\n\"readers\": {";
}

QString readerError(const QString &key, const QString &why)
{
    return QStringLiteral("reader '%1': %2").arg(key, why);
}

// Keys written with another spelling of a reader's address ("127.1") are filed under the one
// the site file's reader now gives it; two records of one reader keep each field's latest fact.
void insertReader(SiteState &state, const QString &key, SiteReaderState &&reader)
{
    const QString canonical = canonicalReaderKey(key);
    auto found = state.readers.find(canonical);
    if (found == state.readers.end()) {
        state.readers.insert(canonical, std::move(reader));
        return;
    }
    SiteReaderState &kept = *found;
    for (int f = 0; f < SiteFieldCount; ++f) {
        const auto &field = reader.fields[f];
        if (field && (!kept.fields[f] || kept.fields[f]->when < field->when))
            kept.fields[f] = field;
    }
    if (kept.when < reader.when) {
        kept.door = reader.door;
        kept.result = reader.result;
        kept.error = reader.error;
        kept.when = reader.when;
    }
    for (auto it = reader.extra.begin(); it != reader.extra.end(); ++it) {
        if (!kept.extra.contains(it.key()))
            kept.extra.insert(it.key(), it.value());
    }
}

// The layout stateToJson() writes, a reader a line, read a line at a time: the JSON parser's
// buffers stay small, which makes a large state several times quicker to read than as one
// document. nullopt (why empty) for anything else, which is then read as one document; nullopt
// with why for a record that is not a reader's.
std::optional<SiteState> readByLines(const QByteArray &json, QString *why)
{
    const QByteArray head = stateHead() + '\n';
    if (!json.startsWith(head) || !json.endsWith("}\n}\n"))
        return std::nullopt;
    // Each reader's line ends with a comma but the last, which the closing lines follow.
    const QByteArrayView body = QByteArrayView(json).sliced(head.size(), json.size() - head.size());
    SiteState state;
    state.readers.reserve(body.count('\n'));
    QByteArray entry;
    RecordReader read;
    for (qsizetype at = 0; body.sliced(at) != "}\n}\n";) {
        const qsizetype end = body.indexOf('\n', at);
        if (end < 0)
            return std::nullopt;
        QByteArrayView line = body.sliced(at, end - at);
        at = end + 1;
        const bool last = body.sliced(at) == "}\n}\n";
        if (line.endsWith(',') == last)
            return std::nullopt;
        if (!last)
            line.chop(1);
        entry = '{' + line.toByteArray() + '}';
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(entry, &error).object();
        if (error.error != QJsonParseError::NoError || object.size() != 1)
            return std::nullopt;
        auto reader = read.reader(object.begin().value());
        if (!reader) {
            *why = readerError(object.begin().key(), read.why);
            return std::nullopt;
        }
        insertReader(state, object.begin().key(), std::move(*reader));
    }
    return state;
}

// A line of the journal: nullopt with why when it is not an update.
std::optional<SiteReaderUpdate> updateFromLine(QByteArrayView line, QString *why)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *why = error.error != QJsonParseError::NoError ? error.errorString()
                                                       : QStringLiteral("not an object");
        return std::nullopt;
    }
    RecordReader read;
    auto update = read.update(document.object());
    if (!update) {
        const QJsonValue key = document.object().value(QLatin1StringView("key"));
        *why = key.isString() ? readerError(key.toString(), read.why) : read.why;
        return std::nullopt;
    }
    update->key = canonicalReaderKey(update->key);
    return update;
}

// Applies the journal's whole lines to state; one that is cut short at the end is an append
// still under way (or lost with its writer, which sent nothing after it) and is not yet a fact.
bool applyJournal(SiteState &state, const QByteArray &journal, const QString &path, QString *why)
{
    qsizetype at = 0;
    int number = 0;
    while (at < journal.size()) {
        const qsizetype end = journal.indexOf('\n', at);
        if (end < 0)
            break;
        ++number;
        const QByteArrayView line = QByteArrayView(journal).sliced(at, end - at);
        at = end + 1;
        if (line.trimmed().isEmpty())
            continue;
        QString reason;
        const auto update = updateFromLine(line, &reason);
        if (!update) {
            *why = QStringLiteral("%1:%2: %3").arg(path).arg(number).arg(reason);
            return false;
        }
        applyUpdate(state, *update);
    }
    return true;
}

std::optional<SiteState> readStateFile(const QString &path, QString *why)
{
    QFile file;
    QString reason;
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return SiteState{};
    if (!openPlainFile(file, path, O_RDONLY, &reason)) {
        *why = reason;
        return std::nullopt;
    }
    const QByteArray bytes = readAtMost(file, MaxStateBytes);
    if (bytes.size() > MaxStateBytes) {
        *why = QStringLiteral("larger than %1 bytes").arg(MaxStateBytes);
        return std::nullopt;
    }
    return stateFromJson(bytes, why);
}

QJsonObject updateObject(const SiteReaderUpdate &update)
{
    QJsonObject fields;
    for (int f = 0; f < SiteFieldCount; ++f) {
        if (update.touches[f])
            fields.insert(siteFieldName(SiteField(f)),
                          update.fields[f] ? QJsonValue(fieldObject(*update.fields[f]))
                                           : QJsonValue());
    }
    QJsonObject object{{QStringLiteral("key"), update.key}, {QStringLiteral("door"), update.door}};
    if (!fields.isEmpty())
        object.insert(QStringLiteral("fields"), fields);
    if (update.ended) {
        object.insert(QStringLiteral("result"), update.result);
        object.insert(QStringLiteral("error"), update.error);
        object.insert(QStringLiteral("when"), timeText(update.when));
    }
    return object;
}

// Free bytes on the file system of path's folder; -1 when unknown.
qint64 freeBytes(const QString &folder)
{
    struct statvfs info = {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

} // namespace

bool SiteReaderUpdate::isEmpty() const
{
    return !ended && std::none_of(touches.begin(), touches.end(), [](bool t) { return t; });
}

SiteReaderUpdate readerUpdate(const QString &key,
                              const SiteReaderState &after,
                              const SiteFieldSet &touches,
                              bool ended)
{
    SiteReaderUpdate update;
    update.key = key;
    update.door = after.door;
    update.touches = touches;
    for (int f = 0; f < SiteFieldCount; ++f) {
        if (touches[f])
            update.fields[f] = after.fields[f];
    }
    update.ended = ended;
    if (ended) {
        update.result = after.result;
        update.error = after.error;
        update.when = after.when;
    }
    return update;
}

void applyUpdate(SiteState &state, const SiteReaderUpdate &update)
{
    SiteReaderState &reader = state.readers[update.key];
    if (!update.door.isEmpty())
        reader.door = update.door;
    for (int f = 0; f < SiteFieldCount; ++f) {
        if (update.touches[f])
            reader.fields[f] = update.fields[f];
    }
    if (update.ended) {
        reader.result = update.result;
        reader.error = update.error;
        reader.when = update.when;
    }
}

QString defaultStatePath(const QString &sitePath)
{
    return sitePath + QStringLiteral(".state.json");
}

QString stateJournalPath(const QString &statePath)
{
    return statePath + QStringLiteral(".journal");
}

QByteArray stateToJson(const SiteState &state)
{
    // One reader a line, in the order of their keys: a large site's state stays quick to read
    // back, and a person or a diff still sees reader by reader.
    QStringList keys = state.readers.keys();
    keys.sort();
    QByteArray json = stateHead();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QJsonObject entry{{keys[i], readerObject(state.readers.value(keys[i]))}};
        const QByteArray text = QJsonDocument(entry).toJson(QJsonDocument::Compact);
        json += i == 0 ? "\n" : ",\n";
        json += QByteArrayView(text).sliced(1, text.size() - 2); // without the braces around
    }
    json += "\n}\n}\n";
    return json;
}

std::optional<SiteState> stateFromJson(const QByteArray &json, QString *why)
{
    why->clear();
    if (auto state = readByLines(json, why))
        return state;
    if (!why->isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        *why = error.errorString();
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("version")).toInt() != StateVersion ||
        !root.value(QStringLiteral("readers")).isObject()) {
        *why = QStringLiteral("not a site state of version %1").arg(StateVersion);
        return std::nullopt;
    }
    SiteState state;
    const QJsonObject readers = root.value(QStringLiteral("readers")).toObject();
    state.readers.reserve(readers.size());
    RecordReader read;
    for (auto it = readers.constBegin(); it != readers.constEnd(); ++it) {
        auto reader = read.reader(it.value());
        if (!reader) {
            *why = readerError(it.key(), read.why);
            return std::nullopt;
        }
        insertReader(state, it.key(), std::move(*reader));
    }
    return state;
}

std::optional<SiteState> loadSiteState(const QString &path, QString *why)
{
    const QString journalPath = stateJournalPath(path);
    std::optional<SiteState> state;
    bool folding = false;
    {
        // Shared: a fold elsewhere cannot empty the journal between the two reads.
        JournalLock journal(journalPath, JournalLock::Mode::Shared);
        if (!journal.error().isEmpty()) {
            *why = journal.error();
            return std::nullopt;
        }
        state = readStateFile(path, why);
        if (!state)
            return std::nullopt;
        const QByteArray lines = journal.readAll(MaxStateBytes);
        if (!applyJournal(*state, lines, journalPath, why))
            return std::nullopt;
        folding = lines.contains('\n');
    }
    // A reader without the right to write has the truth all the same.
    if (folding)
        foldLargeStateJournal(path);
    return state;
}

QString foldLargeStateJournal(const QString &path)
{
    const qint64 journalBytes = QFileInfo(stateJournalPath(path)).size();
    if (journalBytes < qMax(MinFoldBytes, QFileInfo(path).size() / FoldShare))
        return {};
    return foldStateJournal(path);
}

QString foldStateJournal(const QString &path)
{
    const QString journalPath = stateJournalPath(path);
    JournalLock journal(journalPath, JournalLock::Mode::Exclusive);
    if (!journal.error().isEmpty())
        return journal.error();
    if (!journal.isOpen())
        return {};
    const QByteArray lines = journal.readAll(MaxStateBytes);
    if (!lines.contains('\n'))
        return {};
    QString why;
    std::optional<SiteState> state = readStateFile(path, &why);
    if (!state)
        return QStringLiteral("cannot read '%1': %2").arg(path, why);
    if (!applyJournal(*state, lines, journalPath, &why))
        return why;
    const QByteArray json = stateToJson(*state);
    if (json.size() > MaxStateBytes)
        return QStringLiteral("cannot write '%1': it would be larger than %2 bytes")
            .arg(path)
            .arg(MaxStateBytes);
    const QString written = replaceFileDurably(path, json);
    if (!written.isEmpty())
        return written;
    return journal.truncate();
}

QString recordReaderUpdate(const QString &path, const SiteReaderUpdate &update)
{
    if (update.isEmpty())
        return {};
    const QByteArray line =
        QJsonDocument(updateObject(update)).toJson(QJsonDocument::Compact) + '\n';
    return appendDurably(stateJournalPath(path), line);
}

QString storeReaderState(const QString &path, const QString &key, const SiteReaderState &record)
{
    SiteFieldSet every;
    every.fill(true);
    return recordReaderUpdate(path, readerUpdate(key, record, every, true));
}

QString checkCanRecord(const QString &path, qint64 doors)
{
    const QFileInfo state(path);
    if (state.isDir())
        return QStringLiteral("state file '%1' is a folder").arg(path);
    const QString folder = state.absolutePath();
    const QByteArray folderName = QFile::encodeName(folder);
    if (::access(folderName.constData(), W_OK | X_OK) != 0)
        return QStringLiteral("cannot write in the state's folder '%1': %2")
            .arg(folder, systemErrorText(errno));
    // A file or folder no one may write is one the operator made read-only: refused even where
    // the system would let us (as root) write it.
    if (!(state.dir().exists() && QFileInfo(folder).permissions() & AnyoneWrites))
        return QStringLiteral("cannot write in the state's folder '%1': it is read-only")
            .arg(folder);
    for (const QString &file : {path, stateJournalPath(path)}) {
        const QFileInfo info(file);
        if (!info.exists())
            continue;
        if (::access(QFile::encodeName(file).constData(), W_OK) != 0)
            return QStringLiteral("cannot write '%1': %2").arg(file, systemErrorText(errno));
        if (!(info.permissions() & AnyoneWrites))
            return QStringLiteral("cannot write '%1': it is read-only").arg(file);
    }
    // The journal's lines, and a new copy of the state beside the old while it is folded in.
    const qint64 stateBytes = state.exists() ? state.size() : 0;
    const qint64 journalBytes = QFileInfo(stateJournalPath(path)).size();
    const qint64 growth = doors * JournalBytesPerDoor;
    if (stateBytes + journalBytes + growth > MaxStateBytes)
        return QStringLiteral("the state '%1' would pass its limit of %2 bytes")
            .arg(path)
            .arg(MaxStateBytes);
    const qint64 needed = stateBytes + journalBytes + 2 * growth + RoomToSpareBytes;
    const qint64 free = freeBytes(folder);
    if (free >= 0 && free < needed)
        return QStringLiteral("no room to record the run in '%1': %2 bytes free, %3 needed")
            .arg(folder)
            .arg(free)
            .arg(needed);
    rlimit limit = {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        qint64(limit.rlim_cur) < qMax(stateBytes + growth, journalBytes + growth))
        return QStringLiteral("files larger than %1 bytes may not be written here (ulimit -f)")
            .arg(qint64(limit.rlim_cur));
    return {};
}

} // namespace lanvor
