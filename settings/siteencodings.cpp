/*
 * Finds and updates per-file encoding choices inside one JSON text value; readExtraValue and
 * saveExtraValue open and close the store within each call, so both functions hand it back closed.
 */
#include "settings/siteencodings.h"

#include "settings/settingsstore.h"
#include "settings/windowsettings.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lanvor {

namespace {

const QString FileKey = QStringLiteral("file");
const QString EncodingKey = QStringLiteral("encoding");

// Relative and absolute names of one file are one key.
QString keyOf(const QString &file)
{
    return QFileInfo(file).absoluteFilePath();
}

// Missing, malformed or non-array text gives an empty list, and the next save then writes a new
// list in its place.
QJsonArray readChoices(SettingsStore &store)
{
    const QJsonDocument document =
        QJsonDocument::fromJson(readExtraValue(store, SiteEncodingsValue).toUtf8());
    return document.isArray() ? document.array() : QJsonArray();
}

} // namespace

QString readSiteEncoding(SettingsStore &store, const QString &file)
{
    const QString key = keyOf(file);
    for (const QJsonValue &choice : readChoices(store)) {
        const QJsonObject object = choice.toObject();
        if (object.value(FileKey).toString() == key)
            return object.value(EncodingKey).toString();
    }
    return {};
}

void saveSiteEncoding(SettingsStore &store, const QString &file, const QString &encoding)
{
    const QString key = keyOf(file);
    QJsonArray kept;
    // Dropping the file's old entry here and appending the new one below leaves one entry for the
    // file, at the end of the list, where trimming reaches it last.
    for (const QJsonValue &choice : readChoices(store)) {
        if (choice.isObject() && choice.toObject().value(FileKey).toString() != key)
            kept.append(choice);
    }
    if (!encoding.isEmpty())
        kept.append(QJsonObject{{FileKey, key}, {EncodingKey, encoding}});
    // With 100 other files kept, a new choice makes 101 and the first is dropped.
    while (kept.size() > SiteEncodingsKept)
        kept.removeFirst();
    saveExtraValue(store, SiteEncodingsValue,
                   QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)));
}

} // namespace lanvor
