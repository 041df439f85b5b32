#include "dispatch/doorwants.h"

#include "dispatch/doorschedule.h"

#include <algorithm>
#include <tuple>

namespace lanvor {

QString FieldGovernor::text() const
{
    switch (kind) {
    case Kind::File:
        break;
    case Kind::Schedule:
        return name.isEmpty() ? QStringLiteral("schedule row %1").arg(row)
                              : QStringLiteral("schedule row %1 '%2'").arg(row).arg(name);
    case Kind::Takeover:
        return QStringLiteral("takeover '%1'").arg(name);
    }
    return QStringLiteral("file");
}

SiteDoor doorWantsAt(const SiteDoor &fileDoor,
                     const QList<SiteTakeover> &takeovers,
                     const QDateTime &moment,
                     FieldGovernors *governors)
{
    return doorWantsAt(fileDoor, {}, takeovers, moment, governors);
}

SiteDoor doorWantsAt(const SiteDoor &fileDoor,
                     const QList<const ScheduleRow *> &scheduled,
                     const QList<SiteTakeover> &takeovers,
                     const QDateTime &moment,
                     FieldGovernors *governors)
{
    if (governors)
        governors->fill(FieldGovernor());
    SiteDoor door = fileDoor;
    applySchedule(door, scheduled, governors);
    // A takeover that no longer covers the door gives back what the door showed before it, in
    // the fields neither the file nor the schedule manages; the latest to begin last.
    const QString key = fileDoor.readerKey();
    QList<const SiteTakeover *> over;
    for (const SiteTakeover &takeover : takeovers) {
        if (takeover.over(moment) && takeover.before.contains(key))
            over.append(&takeover);
    }
    std::stable_sort(over.begin(), over.end(), [](const SiteTakeover *a, const SiteTakeover *b) {
        return a->start < b->start;
    });
    const SiteDoor managed = door;
    for (const SiteTakeover *takeover : std::as_const(over)) {
        const SiteTakeover::Before &before = *takeover->before.constFind(key);
        // A mode not known is left as it is, as is the icon (only its hash is kept): neither has
        // a value that means "nothing shown".
        if (takeover->takesOver(SiteField::Mode) && before.mode &&
            !managed.manages(SiteField::Mode)) {
            door.mode = before.mode;
            door.sentMode = before.mode;
        }
        for (const auto &[field, text, was] :
             {std::tuple{SiteField::Title, &door.title, &before.title},
              std::tuple{SiteField::Install, &door.install, &before.install},
              std::tuple{SiteField::Message, &door.message, &before.message}}) {
            if (takeover->takesOver(field) && was->kind != SiteText::Kind::Unmanaged &&
                !managed.manages(field))
                *text = *was;
        }
    }
    // Oldest first: each newer one is laid over the older where they share a field.
    for (const SiteTakeover &takeover : takeovers) {
        if (!takeover.inForce(moment) || !takeover.covers(fileDoor))
            continue;
        auto govern = [&](SiteField field) {
            if (governors)
                (*governors)[int(field)] = {FieldGovernor::Kind::Takeover, takeover.name, 0};
        };
        if (takeover.mode) {
            door.mode = takeover.mode;
            door.sentMode = takeover.mode;
            govern(SiteField::Mode);
        }
        if (takeover.title.kind != SiteText::Kind::Unmanaged) {
            door.title = takeover.title;
            govern(SiteField::Title);
        }
        if (takeover.install.kind != SiteText::Kind::Unmanaged) {
            door.install = takeover.install;
            govern(SiteField::Install);
        }
        if (takeover.message.kind != SiteText::Kind::Unmanaged) {
            door.message = takeover.message;
            govern(SiteField::Message);
        }
        if (!takeover.iconHash.isEmpty()) {
            door.icon = takeover.icon;
            door.iconHash = takeover.iconHash;
            door.iconPicture = takeover.iconPicture;
            govern(SiteField::Icon);
        }
    }
    return door;
}

bool underTakeover(const FieldGovernors &governors)
{
    return std::any_of(governors.cbegin(), governors.cend(), [](const FieldGovernor &g) {
        return g.kind == FieldGovernor::Kind::Takeover;
    });
}

QDateTime siteNow()
{
    // A test seam: a takeover's end passes without the test waiting for it.
    const QString now = qEnvironmentVariable("LANVORW6_NOW");
    if (!now.isEmpty()) {
        const QDateTime set = QDateTime::fromString(now, Qt::ISODateWithMs);
        if (set.isValid())
            return set;
    }
    return QDateTime::currentDateTime();
}

} // namespace lanvor
