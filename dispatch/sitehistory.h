#pragma once

// A site file saved under a new name starts with no state of its own, while the state of its
// old name, beside it, knows its readers. The readers are what the history is of, so a run
// looks there before it starts a second one.

#include <QSet>
#include <QString>

#include <optional>

namespace lanvor {

// Whether the state at statePath holds anything yet: the file, or lines in its journal.
bool hasStateHistory(const QString &statePath);

struct StateElsewhere
{
    QString path;    // as statePath names its folder
    int readers = 0; // of readerKeys, those it has a record of
};

// The state (*.state.json, or its journal alone) in statePath's folder, other than statePath,
// with records of the most of readerKeys; nullopt when none has any (one that cannot be read is
// no history that can be used).
std::optional<StateElsewhere> findStateElsewhere(const QString &statePath,
                                                 const QSet<QString> &readerKeys);

// "there is no state file 'NEW', but 'OLD' beside it knows 3 of this site's 4 readers: --state
// OLD goes on with that history, --new-state starts another".
QString stateElsewhereText(const QString &statePath, const StateElsewhere &found, int readers);

} // namespace lanvor
