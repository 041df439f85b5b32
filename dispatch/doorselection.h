#pragma once

// Which doors a command or the window acts on: door-name patterns and groups, as --only, a
// takeover and the window's filter choose them, with one wording for a choice that chose none.

#include "protocol/sitefile.h" // SiteDoor, and isGroupName: a groups cell is read there

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>

namespace lanvor {

// Doors chosen by door-name patterns (shell wildcards, case aside, as the window's filter
// matches) and "@GROUP"s (case aside); no choices: every door.
class DoorSelection
{
public:
    DoorSelection() = default;
    explicit DoorSelection(const QStringList &choices);

    bool isEmpty() const { return m_choices.isEmpty(); }
    QStringList choices() const;
    // Every door read must come past here, chosen or not: a choice that chose none is found by
    // what went past, and the groups that exist are known from it.
    bool chooses(const SiteDoor &door);
    // The same for a selection of name patterns alone, where no group can come in: the door's
    // groups are not looked at.
    bool choosesByName(const QString &name) { return choose(name, nullptr); }
    // After every door went past: an error text per choice that chose no door, naming the
    // option, e.g. "--only '@nrth': no such group; the groups: north, south" or
    // "--only 'Hal*' matches no door; the nearest: 'Hall'"; empty when each chose one.
    QStringList unmatched(const QString &option) const;
    QStringList groups() const; // every group seen, lower case, sorted

private:
    bool choose(const QString &name, const QStringList *groups);

    struct Choice
    {
        QString text; // as given
        bool isGroup = false;
        QString group; // lower case, without the '@'
        QRegularExpression expression;
        bool chose = false;
        // The door names nearest a pattern as written, the nearest first, at most three.
        QList<std::pair<qsizetype, QString>> nearest;

        void noteNearest(const QString &name);
    };

    QList<Choice> m_choices;
    QSet<QString> m_groups;
};

} // namespace lanvor
