#include "dispatch/sitestate.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>

namespace lanvor {

namespace {

constexpr int StateVersion = 1;
constexpr int LockWaitMs = 30000;
constexpr qint64 MaxStateBytes = 256 * 1024 * 1024;

QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime timeFrom(const QJsonValue &value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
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

} // namespace

QString defaultStatePath(const QString &sitePath)
{
    return sitePath + QStringLiteral(".state.json");
}

QByteArray stateToJson(const SiteState &state)
{
    QJsonObject readers;
    for (auto it = state.readers.cbegin(); it != state.readers.cend(); ++it)
        readers.insert(it.key(), readerObject(it.value()));
    const QJsonObject root{{QStringLiteral("version"), StateVersion},
                           {QStringLiteral("readers"), readers}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<SiteState> stateFromJson(QByteArrayView json, QString *why)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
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
    const QByteArray bytes = file.read(MaxStateBytes + 1);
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
