/*
 * Sorts out which doors a list of name patterns and "@GROUP"s picks, then words an error for each
 * choice that picked none. The constructor splits the texts into groups and patterns. Both
 * chooses() and choosesByName() go through choose(), which marks the choices that matched and lets
 * unmatched patterns gather similar names. unmatched() reads those marks and names and the groups
 * chooses() has seen, so its answer holds only once the doors have gone past.
 */
#include "doorselection.h"

#include <algorithm>

namespace lanvor {

namespace {

// Characters to insert, delete or replace to make a into b.
qsizetype editDistance(const QString &a, const QString &b)
{
    // One row stands in for the whole table: before round i, row[j] is the cost of making the
    // first i - 1 characters of a into the first j of b. For "hal" and "hall" the last cell ends
    // at 1, the one inserted "l".
    QList<qsizetype> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // The old row[j - 1] is overwritten before row[j] needs it, so it is carried along here.
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype above = row[j];
            row[j] =
                std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

DoorSelection::DoorSelection(const QStringList &choices)
{
    m_choices.reserve(choices.size());
    for (const QString &text : choices) {
        Choice choice;
        choice.text = text;
        choice.isGroup = text.startsWith(QLatin1Char('@'));
        if (choice.isGroup)
            choice.group = text.sliced(1).toLower();
        else // case aside, as the window's filter matches
            choice.expression = QRegularExpression::fromWildcard(text, Qt::CaseInsensitive);
        m_choices.append(std::move(choice));
    }
}

QStringList DoorSelection::choices() const
{
    QStringList texts;
    texts.reserve(m_choices.size());
    for (const Choice &choice : m_choices)
        texts.append(choice.text);
    return texts;
}

bool DoorSelection::chooses(const SiteDoor &door)
{
    // A file's groups are lower case already; a door made elsewhere may not be.
    for (const QString &group : door.groups)
        m_groups.insert(group.toLower());
    return choose(door.name, &door.groups);
}

bool DoorSelection::choose(const QString &name, const QStringList *groups)
{
    // With no choices every door is chosen. The loop below never stops at the first match, as each
    // choice needs its own mark for unmatched().
    bool chosen = m_choices.isEmpty();
    for (Choice &choice : m_choices) {
        if (!choice.isGroup) {
            if (choice.expression.match(name).hasMatch())
                choice.chose = chosen = true;
            else if (!choice.chose)
                choice.noteNearest(name);
        } else if (groups && groups->contains(choice.group, Qt::CaseInsensitive)) {
            choice.chose = chosen = true;
        }
    }
    return chosen;
}

QStringList DoorSelection::unmatched(const QString &option) const
{
    QStringList errors;
    for (const Choice &choice : m_choices) {
        if (choice.chose)
            continue;
        if (choice.isGroup) {
            const QStringList known = groups();
            errors.append(known.isEmpty()
                              ? QStringLiteral("%1 '%2': no such group; the site has no groups")
                                    .arg(option, choice.text)
                              : QStringLiteral("%1 '%2': no such group; the groups: %3")
                                    .arg(option, choice.text, known.join(QLatin1String(", "))));
            continue;
        }
        QStringList nearest;
        for (const auto &[distance, name] : choice.nearest)
            nearest.append(QLatin1Char('\'') + name + QLatin1Char('\''));
        errors.append(nearest.isEmpty()
                          ? QStringLiteral("%1 '%2' matches no door").arg(option, choice.text)
                          : QStringLiteral("%1 '%2' matches no door; the nearest: %3")
                                .arg(option, choice.text, nearest.join(QLatin1String(", "))));
    }
    return errors;
}

QStringList DoorSelection::groups() const
{
    // A set has no fixed order, so the names are sorted to keep the error text the same from run
    // to run.
    QStringList names(m_groups.cbegin(), m_groups.cend());
    names.sort();
    return names;
}

void DoorSelection::Choice::noteNearest(const QString &name)
{
    constexpr qsizetype Suggestions = 3;
    const qsizetype distance = editDistance(text.toLower(), name.toLower());
    if (nearest.size() == Suggestions && distance >= nearest.last().first)
        return;
    // Equal distances go after those already held, so doors seen earlier stay ahead. With 1, 2, 2
    // held, a new 1 lands second and the last 2 drops off.
    auto at = std::upper_bound(
        nearest.begin(), nearest.end(), distance,
        [](qsizetype d, const std::pair<qsizetype, QString> &n) { return d < n.first; });
    nearest.insert(at, {distance, name});
    if (nearest.size() > Suggestions)
        nearest.removeLast();
}

} // namespace lanvor
