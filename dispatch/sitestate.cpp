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
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

constexpr std::array<bool, 256> byteSet(std::string_view bytes)
{
    std::array<bool, 256> set{};
    for (const char c : bytes)
        set[uchar(c)] = true;
    return set;
}
constexpr auto StructureBytes = byteSet("\"{}[]\n");
constexpr auto StringBytes = byteSet("\"\\\n");

// A record's line of the state, "KEY":{...}: its key, where its object starts and where it ends.
struct RecordLine
{
    QByteArrayView key;
    qsizetype object = 0; // from the line's start
    qsizetype end = 0;    // in the text, just after the object
};

// The record whose line starts at from in text, when its key is plain text (no escapes) and its
// object is whole on the line, braces and brackets balanced outside strings: the line's bytes
// are looked at once, so that indexing a large state costs little more than reading it, and no
// second record can hide in a line left unread. nullopt for anything else.
std::optional<RecordLine> recordAt(QByteArrayView text, qsizetype from)
{
    const char *at = text.data() + from;
    const char *const end = text.data() + text.size();
    // Most bytes are text that matters to neither set: one look-up each steps over them.
    auto skip = [&at, end](const std::array<bool, 256> &stops) {
        while (at < end && !stops[uchar(*at)])
            ++at;
    };
    if (at == end || *at++ != '"')
        return std::nullopt;
    skip(StringBytes);
    if (end - at < 3 || at[0] != '"' || at[1] != ':' || at[2] != '{')
        return std::nullopt;
    const QByteArrayView key(text.data() + from + 1, at - (text.data() + from + 1));
    at += 2;
    const qsizetype object = at - (text.data() + from);
    int depth = 0;
    while (at < end) {
        skip(StructureBytes);
        if (at == end)
            break;
        const char c = *at++;
        if (c == '"') {
            for (;;) {
                skip(StringBytes);
                if (at >= end || *at == '\n')
                    return std::nullopt; // a string that does not end on its line
                if (*at++ == '"')
                    break;
                ++at; // the byte a backslash escapes
            }
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '\n') {
            return std::nullopt;
        } else if (--depth == 0) {
            return RecordLine{key, object, at - text.data()};
        }
    }
    return std::nullopt;
}

// Digits from at up to a byte that is none, as a number without leading zeros of at most
// maxDigits digits; -1 when there is none such.
int plainNumber(QByteArrayView text, qsizetype &at, int maxDigits)
{
    const qsizetype from = at;
    int value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - from < maxDigits)
        value = value * 10 + (text[at++] - '0');
    if (at == from || (at - from > 1 && text[from] == '0'))
        return -1;
    return value;
}

// Whether the key is already as canonicalReaderKey() gives it: a dotted quad, port, controller
// and reader, as every key is that the state was written with, is seen at a glance (a large
// state has many); anything else is asked.
bool isCanonicalKey(QByteArrayView key)
{
    qsizetype at = 0;
    bool plain = true;
    for (int octet = 0; octet < 4 && plain; ++octet) {
        const int value = plainNumber(key, at, 3);
        plain =
            value >= 0 && value <= 255 && at < key.size() && key[at++] == (octet < 3 ? '.' : ':');
    }
    if (plain) {
        const int port = plainNumber(key, at, 5);
        plain = port >= 1 && port <= 65535 && key.size() - at == 5 && key[at] == '/' &&
                key[at + 3] == '/';
        for (const qsizetype digit : {at + 1, at + 2, at + 4})
            plain = plain && key[digit] >= '0' && key[digit] <= '9';
    }
    if (plain)
        return true;
    const QString text = QString::fromUtf8(key);
    return canonicalReaderKey(text) == text;
}

// The record of a line indexed in source: nullopt, with why, when it is no reader's.
std::optional<SiteReaderState>
readRecord(const QByteArray &source, const SiteState::Unread &line, QString *why)
{
    const QByteArray object = QByteArray::fromRawData(source.constData() + line.at + line.object,
                                                      line.size - line.object);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(object, &error);
    if (error.error != QJsonParseError::NoError) {
        *why = error.errorString();
        return std::nullopt;
    }
    RecordReader read;
    auto reader = read.reader(document.object());
    if (!reader)
        *why = read.why;
    return reader;
}

// The layout stateToJson() writes, a reader a line, read a line at a time: the JSON parser's
// buffers stay small, which makes a large state several times quicker to read than as one
// document, and a record need not be read until it is looked up. nullopt (why empty) for
// anything else, which is then read as one document; nullopt with why for a record read that
// is not a reader's.
// Reads the record of line in source into the state, merged with one of its reader there.
QString readInto(SiteState &state, const QByteArray &source, const SiteState::Unread &line)
{
    const QString key = QString::fromUtf8(line.key(source));
    QString why;
    auto reader = readRecord(source, line, &why);
    if (!reader)
        return readerError(key, why);
    insertReader(state, key, std::move(*reader));
    return {};
}

std::optional<SiteState>
readByLines(const std::shared_ptr<const QByteArray> &source, StateRecords records, QString *why)
{
    const QByteArray &json = *source;
    const QByteArray head = stateHead() + '\n';
    if (!json.startsWith(head))
        return std::nullopt;
    // Each reader's line ends with a comma but the last, which the closing lines follow.
    const QByteArrayView closing = "}\n}\n";
    const QByteArrayView body = QByteArrayView(json).sliced(head.size());
    SiteState state;
    const bool onLookup = records == StateRecords::OnLookup;
    bool inOrder = true;
    if (onLookup) {
        state.source = source;
        // A record's line takes a hundred bytes and more: room for them all without growing.
        state.unread.reserve(body.size() / 96);
    }
    for (qsizetype at = 0; body.sliced(at) != closing;) {
        const auto record = recordAt(body, at);
        if (!record)
            return std::nullopt;
        const SiteState::Unread place{quint32(head.size() + at), quint32(record->end - at),
                                      quint32(record->object)};
        const QByteArrayView after = body.sliced(record->end);
        if (after.startsWith(",\n") && after.size() > 2 + closing.size())
            at = record->end + 2;
        else if (after.size() == 1 + closing.size() && after.startsWith('\n') &&
                 after.endsWith(closing))
            at = record->end + 1;
        else
            return std::nullopt;
        if (onLookup && isCanonicalKey(record->key)) {
            inOrder =
                inOrder && (state.unread.isEmpty() || state.unread.last().key(json) < record->key);
            state.unread.append(place);
            continue;
        }
        // Read now: every record is wanted, or this one is filed under another spelling.
        if (const QString unread = readInto(state, json, place); !unread.isEmpty()) {
            *why = unread;
            return std::nullopt;
        }
    }
    if (!onLookup || (inOrder && state.readers.isEmpty()))
        return state;
    // Two lines of one reader, or a reader also under another spelling: read, and merged.
    if (!inOrder)
        std::stable_sort(state.unread.begin(), state.unread.end(),
                         [&json](const SiteState::Unread &a, const SiteState::Unread &b) {
                             return a.key(json) < b.key(json);
                         });
    for (qsizetype i = 0; i < state.unread.size(); ++i) {
        const SiteState::Unread line = state.unread[i];
        const bool twice =
            !inOrder &&
            ((i + 1 < state.unread.size() && state.unread[i + 1].key(json) == line.key(json)) ||
             (i > 0 && state.unread[i - 1].key(json) == line.key(json)));
        if (twice || (!state.readers.isEmpty() &&
                      state.readers.contains(QString::fromUtf8(line.key(json))))) {
            state.unread[i].size = 0;
            if (const QString unread = readInto(state, json, line); !unread.isEmpty()) {
                *why = unread;
                return std::nullopt;
            }
        }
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

// What applying a journal ran into: a line of it that is no update (why names the journal and
// the line), or a record of the state that a line changes and that is no reader's.
enum class JournalFault { None, Line, Record };

// Applies the journal's whole lines to state, reading first each record a line changes; a line
// cut short at the end is an append still under way (or lost with its writer, which sent
// nothing after it) and is not yet a fact.
JournalFault
applyJournal(SiteState &state, const QByteArray &journal, const QString &path, QString *why)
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
            return JournalFault::Line;
        }
        if (const QString unread = state.read(update->key); !unread.isEmpty()) {
            *why = unread;
            return JournalFault::Record;
        }
        applyUpdate(state, *update);
    }
    return JournalFault::None;
}

// The state in source: as stateFromJson().
std::optional<SiteState>
stateFrom(const std::shared_ptr<const QByteArray> &source, QString *why, StateRecords records)
{
    const QByteArray &json = *source;
    why->clear();
    if (auto state = readByLines(source, records, why))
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

// The state file's bytes, mapped rather than read: a large state is read several times quicker
// so, and the records a run leaves unread stay where they are. Every writer of the state
// renames a whole new file over it and none shortens it in place, so the mapped bytes stay.
std::shared_ptr<const QByteArray> mapStateFile(int fd, qint64 size)
{
    if (size > 0) {
        void *bytes = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (bytes != MAP_FAILED) {
            auto *view =
                new QByteArray(QByteArray::fromRawData(static_cast<const char *>(bytes), size));
            return std::shared_ptr<const QByteArray>(view, [bytes, size](const QByteArray *view) {
                delete view;
                ::munmap(bytes, size_t(size));
            });
        }
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly))
        return {};
    return std::make_shared<const QByteArray>(readAtMost(file, MaxStateBytes));
}

std::optional<SiteState> readStateFile(const QString &path, QString *why, StateRecords records)
{
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return SiteState{};
    const int fd = openPlainFile(path, O_RDONLY, 0, why);
    if (fd < 0)
        return std::nullopt;
    struct stat info = {};
    std::shared_ptr<const QByteArray> bytes;
    if (::fstat(fd, &info) != 0)
        *why = systemErrorText(errno);
    else if (info.st_size > MaxStateBytes)
        *why = QStringLiteral("larger than %1 bytes").arg(MaxStateBytes);
    else if (bytes = mapStateFile(fd, info.st_size); !bytes)
        *why = systemErrorText(errno);
    ::close(fd);
    if (!bytes)
        return std::nullopt;
    if (bytes->size() > MaxStateBytes) {
        *why = QStringLiteral("larger than %1 bytes").arg(MaxStateBytes);
        return std::nullopt;
    }
    return stateFrom(bytes, why, records);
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

const SiteState::Unread *SiteState::findUnread(QByteArrayView key) const
{
    const auto found = std::lower_bound(
        unread.cbegin(), unread.cend(), key,
        [this](const Unread &line, QByteArrayView key) { return line.key(*source) < key; });
    return found != unread.cend() && found->key(*source) == key && found->size > 0 ? &*found
                                                                                   : nullptr;
}

QString SiteState::read(const QString &key)
{
    const Unread *line = findUnread(key.toUtf8());
    if (!line)
        return {};
    QString why;
    auto record = readRecord(*source, *line, &why);
    if (!record)
        return readerError(key, why);
    unread[line - unread.constData()].size = 0;
    readers.insert(key, std::move(*record));
    return {};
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
    keys.reserve(keys.size() + state.unread.size());
    for (const SiteState::Unread &line : state.unread) {
        if (line.size > 0)
            keys.append(QString::fromUtf8(line.key(*state.source)));
    }
    keys.sort();
    QByteArray json = stateHead();
    json.reserve((state.source ? state.source->size() : 0) + state.readers.size() * 256);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        json += i == 0 ? "\n" : ",\n";
        const auto known = state.readers.constFind(keys[i]);
        if (known == state.readers.cend()) {
            const SiteState::Unread *line = state.findUnread(keys[i].toUtf8());
            json += QByteArrayView(*state.source).sliced(line->at, line->size);
            continue;
        }
        const QJsonObject entry{{keys[i], readerObject(*known)}};
        const QByteArray text = QJsonDocument(entry).toJson(QJsonDocument::Compact);
        json += QByteArrayView(text).sliced(1, text.size() - 2); // without the braces around
    }
    json += "\n}\n}\n";
    return json;
}

std::optional<SiteState> stateFromJson(const QByteArray &json, QString *why, StateRecords records)
{
    return stateFrom(std::make_shared<const QByteArray>(json), why, records);
}

std::optional<SiteState> loadSiteState(const QString &path, QString *why, StateRecords records)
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
        state = readStateFile(path, why, records);
        if (!state)
            return std::nullopt;
        const QByteArray lines = journal.readAll(MaxStateBytes);
        if (applyJournal(*state, lines, journalPath, why) != JournalFault::None)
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
    // Only the records the journal changes are read; the others go back as they were.
    QString why;
    std::optional<SiteState> state = readStateFile(path, &why, StateRecords::OnLookup);
    if (!state)
        return QStringLiteral("cannot read '%1': %2").arg(path, why);
    switch (applyJournal(*state, lines, journalPath, &why)) {
    case JournalFault::None:
        break;
    case JournalFault::Line:
        return why;
    case JournalFault::Record:
        return QStringLiteral("cannot read '%1': %2").arg(path, why);
    }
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
    return recordReaderUpdates(path, {update});
}

QString recordReaderUpdates(const QString &path, const QList<SiteReaderUpdate> &updates)
{
    QByteArray lines;
    for (const SiteReaderUpdate &update : updates) {
        if (!update.isEmpty())
            lines += QJsonDocument(updateObject(update)).toJson(QJsonDocument::Compact) + '\n';
    }
    return lines.isEmpty() ? QString() : appendDurably(stateJournalPath(path), lines);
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
