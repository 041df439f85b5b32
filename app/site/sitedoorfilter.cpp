/*
 * Decides which door rows a view shows: a text starting with "@" becomes a DoorSelection that is
 * asked door by door, and other text goes to the base proxy's case-insensitive fixed-string match
 * on SearchRole.
 */
#include "app/site/sitedoorfilter.h"

#include "app/site/sitedoormodel.h"

namespace lanvor {

SiteDoorFilter::SiteDoorFilter(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setFilterRole(SiteDoorModel::SearchRole);
    setFilterKeyColumn(SiteDoorModel::DoorColumn);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

void SiteDoorFilter::setFilterText(const QString &text)
{
    const QString trimmed = text.trimmed();
    m_byGroup = trimmed.startsWith(QLatin1Char('@'));
    m_selection = m_byGroup ? DoorSelection({trimmed}) : DoorSelection();
    // From a group back to no text the fixed string stays empty, and refilters nothing itself.
    setFilterFixedString(m_byGroup ? QString() : text);
    invalidateRowsFilter();
}

bool SiteDoorFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!m_byGroup)
        return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    const auto *doors = qobject_cast<const SiteDoorModel *>(sourceModel());
    // Without a SiteDoorModel as source, or for a row past its doors, there is no door to ask and
    // the row is hidden.
    const SiteDoor *door = doors ? doors->door(sourceRow) : nullptr;
    return door && m_selection.chooses(*door);
}

} // namespace lanvor
