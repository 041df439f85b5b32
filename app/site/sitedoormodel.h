#pragma once

// The doors of an open site as a table: what the file wants each reader to show, what the state
// says it was last sent, and which cells an apply would send now (marked, with why).

#include "dispatch/doorwants.h"
#include "dispatch/siteplan.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>

namespace lanvor {

class SiteSession;

class SiteDoorModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        DoorColumn,
        AddressColumn,
        ModeColumn,
        TitleColumn,
        InstallColumn,
        MessageColumn,
        IconColumn,
        LastSentColumn,
        ResultColumn,
        ColumnCount
    };
    enum Role {
        // How a cell is marked: Mark, as an int; NoMark for cells apply leaves alone.
        MarkRole = Qt::UserRole + 1,
        SortRole,
        // The door's name and its texts, for the filter box.
        SearchRole,
        // The takeovers that govern the door's fields, newest first; empty for none.
        TakeoverRole,
    };
    enum class Mark { None, Changed, Never, Unknown };

    explicit SiteDoorModel(QObject *parent = nullptr);

    // session must outlive the model, or be replaced before it goes; null empties the table.
    void setSession(const SiteSession *session);
    // After the state changed: the marks, last sent and result of every door again.
    void refresh();
    void refreshDoor(int door);
    // While an apply runs: "queued", "sending"; empty shows the state's result again.
    void setProgress(int door, const QString &text);
    void clearProgress();

    static QColor markColor(Mark mark);
    // The door column of a door under a takeover.
    static QColor takeoverColor();
    static QImage iconPicture(const TitleIcon &icon);

    // The door of a row; null past the rows.
    const SiteDoor *door(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant
    headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // "changed from "Hall" to "Lobby"", in the operator's language.
    static QString changeText(const SiteFieldChange &change);

private:
    const SiteFieldChange *change(int door, SiteField field) const;
    void planDoorAgain(int door);
    QStringList takeoversOver(int door) const;

    const SiteSession *m_session = nullptr;
    QList<SiteDoorPlan> m_plans;
    // What each door wants now, and what governs each of its fields (a takeover or the file).
    QList<SiteDoor> m_wanted;
    QList<FieldGovernors> m_governors;
    QHash<int, QString> m_progress;
    QHash<QByteArray, QImage> m_icons; // by hash
};

} // namespace lanvor
