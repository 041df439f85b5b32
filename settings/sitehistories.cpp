/*
 * Keeps one answer per site file in a JSON list held as a single settings value: reading searches
 * the list, saving rebuilds it, and either way the store is closed again on return.
 */
#include "settings/sitehistories.h"

#include "settings/settingsstore.h"
#include "settings/windowsettings.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lanvor {

namespace {

const QString FileKey = QStringLiteral("file");
const QString StateKey = QStringLiteral("state");

QJsonArray readChoices(SettingsStore &store)
{
    const QJsonDocument document =
        QJsonDocument::fromJson(readExtraValue(store, SiteHistoriesValue).toUtf8());
    return document.isArray() ? document.array() : QJsonArray();
}

} // namespace

std::optional<QString> readSiteHistory(SettingsStore &store, const QString &siteFile)
{
    const QString key = QFileInfo(siteFile).absoluteFilePath();
    for (const QJsonValue &choice : readChoices(store)) {
        const QJsonObject object = choice.toObject();
        // An empty state is a real answer, so the test is for a text value; an entry without one
        // is passed over as if the file had never been asked about.
        if (object.value(FileKey).toString() == key && object.value(StateKey).isString())
            return object.value(StateKey).toString();
    }
    return std::nullopt;
}

void saveSiteHistory(SettingsStore &store, const QString &siteFile, const QString &stateFile)
{
    const QString key = QFileInfo(siteFile).absoluteFilePath();
    QJsonArray kept;
    for (const QJsonValue &choice : readChoices(store)) {
        if (choice.isObject() && choice.toObject().value(FileKey).toString() != key)
            kept.append(choice);
    }
    // An empty state file is stored as empty text and still gets its entry, so it reads back as an
    // answer and not as nullopt.
    kept.append(QJsonObject{
        {FileKey, key},
        {StateKey, stateFile.isEmpty() ? QString() : QFileInfo(stateFile).absoluteFilePath()}});
    // A loop, since the stored list may already be longer than the limit.
    while (kept.size() > SiteHistoriesKept)
        kept.removeFirst();
    saveExtraValue(store, SiteHistoriesValue,
                   QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)));
}

} // namespace lanvor
