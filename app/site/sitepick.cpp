/*
 * Gathers one door's values into a DoorPick and words a line telling where each came from.
 * pickDoor asks the site file first, then the reader's record, and leaves the value empty when
 * neither has one; summary() needs only the door's name and the origins noted there. The icon is
 * not picked, so it has no part in the summary.
 */
#include "app/site/sitepick.h"

#include "app/site/sitesession.h"

#include <QStringList>

namespace lanvor {

namespace {

class DoorPickText
{
    // Gives these static functions a tr() without a QObject, with lanvor::DoorPick as the
    // translation context.
    Q_DECLARE_TR_FUNCTIONS(lanvor::DoorPick)

public:
    static QString field(SiteField field)
    {
        switch (field) {
        case SiteField::Mode:
            return tr("mode");
        case SiteField::Title:
            return tr("title");
        case SiteField::Install:
            return tr("install");
        case SiteField::Message:
            return tr("message");
        case SiteField::Icon:
            break;
        }
        return {};
    }

    // For a door Hall with its title in the file, its mode on record and nothing else known, this
    // gives "Hall in the fields: title from the file; mode as last sent; install, message
    // emptied".
    static QString summary(const DoorPick &pick)
    {
        QStringList fromFile, fromRecord, emptied;
        bool modeKept = false;
        for (SiteField f :
             {SiteField::Mode, SiteField::Title, SiteField::Install, SiteField::Message}) {
            switch (pick.field(f).from) {
            case PickedField::From::File:
                fromFile.append(field(f));
                break;
            case PickedField::From::Record:
                fromRecord.append(field(f));
                break;
            case PickedField::From::Nowhere:
                // The mode list has no empty choice.
                if (f == SiteField::Mode)
                    modeKept = true;
                else
                    emptied.append(field(f));
                break;
            }
        }
        const QString comma = tr(", ");
        QStringList parts;
        if (!fromFile.isEmpty())
            parts.append(tr("%1 from the file").arg(fromFile.join(comma)));
        if (!fromRecord.isEmpty())
            parts.append(tr("%1 as last sent").arg(fromRecord.join(comma)));
        if (!emptied.isEmpty())
            parts.append(tr("%1 emptied").arg(emptied.join(comma)));
        if (modeKept)
            parts.append(tr("mode kept"));
        return tr("%1 in the fields: %2").arg(pick.door.name, parts.join(tr("; ")));
    }
};

} // namespace

QString DoorPick::summary() const
{
    return DoorPickText::summary(*this);
}

// door must be an index within session.doors().
DoorPick pickDoor(const SiteSession &session, int door)
{
    DoorPick pick;
    pick.door = session.doors()[door];
    const SiteReaderState *record = session.readerState(door);
    for (SiteField f :
         {SiteField::Mode, SiteField::Title, SiteField::Install, SiteField::Message}) {
        PickedField &picked = pick.fields[int(f)];
        QString value;
        // The file wins over the record for a field it manages. A recorded value marked unknown is
        // passed over like a missing one, as it doesn't tell what the reader shows.
        if (pick.door.manages(f)) {
            picked.from = PickedField::From::File;
            value = pick.door.wanted(f);
        } else if (const auto &known = record ? record->fields[int(f)] : std::nullopt;
                   known && !known->unknown) {
            picked.from = PickedField::From::Record;
            value = known->value;
        }
        // The record and wanted() write a clear as "-".
        picked.value = value == QLatin1String("-") ? QString() : value;
    }
    return pick;
}

} // namespace lanvor
