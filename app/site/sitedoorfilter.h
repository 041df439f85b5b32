#pragma once

// The doors the Site window's filter box shows: "@NAME" the doors of that group, chosen as
// --only chooses them; any other text the doors whose name or texts hold it.

#include "dispatch/doorselection.h"

#include <QSortFilterProxyModel>

namespace lanvor {

class SiteDoorFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit SiteDoorFilter(QObject *parent = nullptr);

    // The source must be a SiteDoorModel.
    void setFilterText(const QString &text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool m_byGroup = false;
    // Choosing records what it saw; the rows' order of asking is the proxy's business.
    mutable DoorSelection m_selection;
};

} // namespace lanvor
