/*
 * Settles the store and its fallback by testing the chosen path, the configuration folder and
 * write access in turn; the one-argument overload gathers these inputs from the environment.
 */
#include "settings/settingslocation.h"

#include "settings/settingsstore.h"

#include <QDir>

namespace lanvor {

QString operatorConfigHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        return QString();
    return home + QLatin1String("/.config");
}

QString operatorStorePath(const QString &configHome)
{
    // An empty configHome would give a path directly under the root, so locateSettings rules that
    // out first.
    return QDir::cleanPath(configHome + QLatin1String("/ORVEN/LanvorW6Utility.json"));
}

SettingsLocation
locateSettings(const QString &chosenPath, const QString &machinePath, const QString &configHome)
{
    if (!chosenPath.isEmpty())
        return {chosenPath, QString()};
    // With no configuration folder the machine store is returned even if unwritable; isWritable
    // only tests access and creates nothing.
    if (configHome.isEmpty() || SettingsStore(machinePath).isWritable())
        return {machinePath, QString()};
    return {operatorStorePath(configHome), machinePath};
}

SettingsLocation locateSettings(const QString &optionPath)
{
    const QString chosen =
        optionPath.isEmpty() ? qEnvironmentVariable(SettingsStore::PathVariable) : optionPath;
    return locateSettings(chosen, QString::fromLatin1(SettingsStore::SystemPath),
                          operatorConfigHome());
}

} // namespace lanvor
