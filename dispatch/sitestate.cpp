#include "dispatch/sitestate.h"

#include "platform/plainfile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QTimeZone>

#include <algorithm>

namespace lanvor {

namespace {

constexpr int StateVersion = 1;
constexpr int LockWaitMs = 30000;
constexpr qint64 MaxStateBytes = 256 * 1024 * 1024;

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

QJsonObject readerObject(const SiteReaderState &reader)
{
    QJsonObject fields;
    for (int f = 0; f < SiteFieldCount; ++f) {
        const auto &field = reader.fields[f];
        if (!field)
            continue;
        QJsonObject object;
        if (field->unknown)
            object.insert(QStringLiteral("unknown"), true);
        else
            object.insert(QStringLiteral("value"), field->value);
        object.insert(QStringLiteral("when"), timeText(field->when));
        fields.insert(siteFieldName(SiteField(f)), object);
    }
    QJsonObject object{{QStringLiteral("door"), reader.door}, {QStringLiteral("fields"), fields}};
    if (!reader.result.isEmpty()) {
        object.insert(QStringLiteral("result"), reader.result);
        if (!reader.error.isEmpty())
            object.insert(QStringLiteral("error"), reader.error);
        object.insert(QStringLiteral("when"), timeText(reader.when));
    }
    return object;
}

SiteReaderState readerFrom(const QJsonObject &object)
{
    SiteReaderState reader;
    reader.door = object.value(QStringLiteral("door")).toString();
    const QJsonObject fields = object.value(QStringLiteral("fields")).toObject();
    for (int f = 0; f < SiteFieldCount; ++f) {
        const QJsonValue value = fields.value(siteFieldName(SiteField(f)));
        if (!value.isObject())
            continue;
        const QJsonObject field = value.toObject();
        SiteFieldState state;
        state.unknown = field.value(QStringLiteral("unknown")).toBool();
        state.value = field.value(QStringLiteral("value")).toString();
        state.when = timeFrom(field.value(QStringLiteral("when")));
        reader.fields[f] = state;
    }
    reader.result = object.value(QStringLiteral("result")).toString();
    reader.error = object.value(QStringLiteral("error")).toString();
    reader.when = timeFrom(object.value(QStringLiteral("when")));
    return reader;
}

QByteArray stateHead()
{
    return "{\n\"version\": " + QByteArray::number(StateVersion) + ",\n\"readers\": {";
}

// The layout stateToJson() writes, a reader a line, read a line at a time: the JSON parser's
// buffers stay small, which makes a large state several times quicker to read than as one
// document. nullopt for anything else, which is then read as one document.
std::optional<SiteState> readByLines(const QByteArray &json)
{
    const QByteArray head = stateHead() + '\n';
    if (!json.startsWith(head) || !json.endsWith("}\n}\n"))
        return std::nullopt;
    // Each reader's line ends with a comma but the last, which the closing lines follow.
    const QByteArrayView body = QByteArrayView(json).sliced(head.size(), json.size() - head.size());
    SiteState state;
    state.readers.reserve(body.count('\n'));
    QByteArray entry;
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
        if (error.error != QJsonParseError::NoError || object.size() != 1 ||
            !object.begin().value().isObject())
            return std::nullopt;
        state.readers.insert(object.begin().key(), readerFrom(object.begin().value().toObject()));
    }
    return state;
}

} // namespace

QString defaultStatePath(const QString &sitePath)
{
    return sitePath + QStringLiteral(".state.json");
}

QByteArray stateToJson(const SiteState &state)
{
    // One reader a line, in the order of their keys: a large site's state stays quick to read
    // back, which each reader's store does, and a person or a diff still sees reader by reader.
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
    if (auto state = readByLines(json))
        return state;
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
    for (auto it = readers.constBegin(); it != readers.constEnd(); ++it)
        state.readers.insert(it.key(), readerFrom(it.value().toObject()));
    return state;
}

std::optional<SiteState> loadSiteState(const QString &path, QString *why)
{
    QFile file(path);
    if (!file.exists())
        return SiteState{};
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = readAtMost(file, MaxStateBytes);
    if (bytes.size() > MaxStateBytes) {
        *why = QStringLiteral("larger than %1 bytes").arg(MaxStateBytes);
        return std::nullopt;
    }
    return stateFromJson(bytes, why);
}

QString storeReaderState(const QString &path, const QString &key, const SiteReaderState &record)
{
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(LockWaitMs))
        return QStringLiteral("cannot lock '%1.lock'").arg(path);
    QString why;
    std::optional<SiteState> state = loadSiteState(path, &why);
    if (!state)
        return QStringLiteral("cannot read '%1': %2").arg(path, why);
    state->readers.insert(key, record);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write '%1': %2").arg(path, file.errorString());
    const QByteArray json = stateToJson(*state);
    if (file.write(json) != json.size() || !file.commit())
        return QStringLiteral("cannot write '%1': %2").arg(path, file.errorString());
    return {};
}

} // namespace lanvor
