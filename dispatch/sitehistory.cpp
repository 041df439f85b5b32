/*
 * Finds out whether a state path has any history and, if another state in the same folder knows
 * the site's readers, which one knows the most. findStateElsewhere() loads each candidate and
 * counts the reader keys it shares with the site; stateElsewhereText() turns the winner into a
 * message offering both ways on.
 */
#include "dispatch/sitehistory.h"

#include "dispatch/sitestate.h"

#include <QDir>
#include <QFileInfo>

namespace lanvor {

bool hasStateHistory(const QString &statePath)
{
    // A missing file has size 0, so an absent journal and an empty one both count as no history.
    return QFileInfo::exists(statePath) || QFileInfo(stateJournalPath(statePath)).size() > 0;
}

std::optional<StateElsewhere> findStateElsewhere(const QString &statePath,
                                                 const QSet<QString> &readerKeys)
{
    if (readerKeys.isEmpty())
        return std::nullopt;
    const QFileInfo own(statePath);
    const QDir folder = own.absoluteDir();
    std::optional<StateElsewhere> best;
    // A state may be its journal alone until the journal is folded in.
    QStringList names;
    for (QString name :
         folder.entryList({QStringLiteral("*.state.json"), QStringLiteral("*.state.json.journal")},
                          QDir::Files, QDir::Name)) {
        // The suffix is eight characters long: "a.state.json.journal" becomes "a.state.json", so a
        // state with both files is loaded once.
        if (name.endsWith(QLatin1String(".journal")))
            name.chop(8);
        if (!names.contains(name))
            names.append(name);
    }
    for (const QString &name : std::as_const(names)) {
        const QString path = folder.filePath(name);
        // By name: two files that do not exist (a state that is its journal alone) compare
        // equal as QFileInfo.
        if (QFileInfo(path).absoluteFilePath() == own.absoluteFilePath())
            continue;
        QString why;
        const std::optional<SiteState> state = loadSiteState(path, &why);
        if (!state)
            continue;
        int known = 0;
        for (auto reader = state->readers.cbegin(); reader != state->readers.cend(); ++reader)
            known += readerKeys.contains(reader.key()) ? 1 : 0;
        // Only a higher count replaces the best, so on a tie the earlier name in the list stays.
        if (known > 0 && (!best || known > best->readers)) {
            // Named as the operator named the state: beside it.
            const QString shown = QFileInfo(statePath).path() == QLatin1String(".")
                                      ? name
                                      : QDir(QFileInfo(statePath).path()).filePath(name);
            best = StateElsewhere{shown, known};
        }
    }
    return best;
}

QString stateElsewhereText(const QString &statePath, const StateElsewhere &found, int readers)
{
    return QStringLiteral("there is no state file '%1', but '%2' beside it knows %3 of this "
                          "site's %4 readers: --state %2 goes on with that history, --new-state "
                          "starts another")
        .arg(statePath, found.path)
        .arg(found.readers)
        .arg(readers);
}

} // namespace lanvor
