#pragma once

// Which store the programs read and save. A store named on the command line or in
// LANVORW6_SETTINGS is used as it stands. Otherwise the per-machine store is used when this
// process can write it; when it cannot (an operator without the rights of an administrator),
// the operator's own store is, read over the per-machine values, so that nothing the operator
// sets is lost and what the administrator set still counts where the operator set nothing.

#include <QString>

namespace lanvor {

struct SettingsLocation
{
    QString path;     // the store read and saved
    QString fallback; // read under it, never written; empty when none
};

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; empty without either.
QString operatorConfigHome();

// The operator's own store under a configuration folder.
QString operatorStorePath(const QString &configHome);

// chosenPath: the --settings option or LANVORW6_SETTINGS, empty when neither is given.
SettingsLocation
locateSettings(const QString &chosenPath, const QString &machinePath, const QString &configHome);

// The store for this process: optionPath, else LANVORW6_SETTINGS, else as above with the
// per-machine store and this operator's configuration folder.
SettingsLocation locateSettings(const QString &optionPath = QString());

} // namespace lanvor
