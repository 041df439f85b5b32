#pragma once

// What the site benchmarks feed lanvorw6ctl: site files, the states an earlier apply would have
// left, and the pacing floor of an apply, reckoned from the plans it makes.

#include "dispatch/siteplan.h"
#include "dispatch/sitescheduler.h"
#include "dispatch/sitestate.h"
#include "protocol/sitefile.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace sitebench {

// The code page the benchmarks send in: it has the Chinese of their names and texts.
inline const QString WireCodePage = QStringLiteral("GBK");

// doors rows on hosts busOf(bus), 9 readers a controller, English and Chinese names and texts.
inline QByteArray siteText(int doors, const std::function<QString(int bus)> &busOf)
{
    QByteArray text = "door,host,port,controller,reader,mode,title,install,message,notes\n";
    for (int i = 0; i < doors; ++i) {
        const int bus = i / 900;
        const int controller = (i % 900) / 9;
        const int reader = i % 9;
        const bool chinese = i % 4 == 0;
        text += QStringLiteral("%1 %2,%3,,%4,%5,1,%6,%7,\"%8, floor %9\",row %2\n")
                    .arg(chinese ? QStringLiteral("大门") : QStringLiteral("Door"))
                    .arg(i, 5, 10, QLatin1Char('0'))
                    .arg(busOf(bus))
                    .arg(controller, 2, 10, QLatin1Char('0'))
                    .arg(reader)
                    .arg(chinese ? QStringLiteral("欢迎光临") : QStringLiteral("Welcome"))
                    .arg(chinese ? QStringLiteral("一楼") : QStringLiteral("Lobby"))
                    .arg(chinese ? QStringLiteral("请刷卡") : QStringLiteral("Show your card"))
                    .arg(i % 12)
                    .toUtf8();
    }
    return text;
}

// The shortest rows a large site has, a title and a message each on hosts 10.B.B.1: a million
// of them stay under the sender's limit on a site file's size.
inline QByteArray shortSiteText(int doors)
{
    QByteArray text = "door,host,port,controller,reader,mode,title,message\n";
    text.reserve(qsizetype(doors) * 48);
    for (int i = 0; i < doors; ++i) {
        const int bus = i / 900;
        text += QStringLiteral("D%1,10.%2.%3.1,,%4,%5,1,Gate %5,Welcome\n")
                    .arg(i, 7, 10, QLatin1Char('0'))
                    .arg(bus / 256)
                    .arg(bus % 256)
                    .arg((i % 900) / 9, 2, 10, QLatin1Char('0'))
                    .arg(i % 9)
                    .toUtf8();
    }
    return text;
}

// doorsPerBus doors on each of the simulator's ports, each a title (with its mode) and a
// message, or a message alone; readers 0-8 of controller 01, then of 02 and on.
enum class DoorFields { TitleAndMessage, Message };
inline QByteArray simulatorSiteText(const QStringList &ports, int doorsPerBus, DoorFields fields)
{
    QByteArray text = "door,host,port,controller,reader,mode,title,message\n";
    for (int bus = 0; bus < ports.size(); ++bus) {
        for (int door = 0; door < doorsPerBus; ++door) {
            const int reader = door % 9;
            text += QStringLiteral("Door %1-%2,127.0.0.1,%3,%4,%5,%6,Welcome\n")
                        .arg(bus)
                        .arg(door)
                        .arg(ports[bus])
                        .arg(1 + door / 9, 2, 10, QLatin1Char('0'))
                        .arg(reader)
                        .arg(fields == DoorFields::TitleAndMessage
                                 ? QStringLiteral("1,Gate %1").arg(reader)
                                 : QStringLiteral(","))
                        .toUtf8();
        }
    }
    return text;
}

// The site as lanvorw6ctl reads it with --codepage GBK.
inline lanvor::SiteFile readSite(const QByteArray &text)
{
    lanvor::SiteReadOptions read;
    read.wireCodePage = WireCodePage;
    return lanvor::readSiteFile(text, read);
}

// Each door's reader as an apply that set it leaves it; the texts with before in front of them
// (empty: as the file wants them, so there is nothing to change).
inline void recordDoors(lanvor::SiteState &state,
                        const QList<lanvor::SiteDoor> &doors,
                        const QString &before = QString())
{
    using lanvor::SiteField;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const lanvor::SiteDoor &door : doors) {
        lanvor::SiteReaderState reader;
        reader.door = door.name;
        for (int f = 0; f < lanvor::SiteFieldCount; ++f) {
            const SiteField field = SiteField(f);
            if (!door.manages(field))
                continue;
            const bool text = field == SiteField::Title || field == SiteField::Install ||
                              field == SiteField::Message;
            reader.fields[f] = lanvor::SiteFieldState{
                text ? before + door.wanted(field) : door.wanted(field), false, now};
        }
        reader.result = QStringLiteral("ok");
        reader.when = now;
        state.readers.insert(door.readerKey(), reader);
    }
}

// count readers set by earlier applies of other sites, on buses 10.200.B.1 that the sites here
// do not name: a title and a message each.
inline void recordOtherReaders(lanvor::SiteState &state, int count)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        const int bus = i / 900;
        lanvor::SiteReaderState reader;
        reader.door = QStringLiteral("Elsewhere %1").arg(i);
        reader.fields[int(lanvor::SiteField::Mode)] =
            lanvor::SiteFieldState{QStringLiteral("1"), false, now};
        reader.fields[int(lanvor::SiteField::Title)] =
            lanvor::SiteFieldState{QStringLiteral("Gate %1").arg(i % 9), false, now};
        reader.fields[int(lanvor::SiteField::Message)] =
            lanvor::SiteFieldState{QStringLiteral("Welcome"), false, now};
        reader.result = QStringLiteral("ok");
        reader.when = now;
        state.readers.insert(QStringLiteral("10.200.%1.1:5001/%2/%3")
                                 .arg(bus)
                                 .arg((i % 900) / 9, 2, 10, QLatin1Char('0'))
                                 .arg(i % 9),
                             reader);
    }
}

// What the designed pauses alone need for an apply of site after state with parallel buses at
// once: per bus each door's plan (its pauses and the tone between its fields) and a tone
// between doors; the longest bus, or all of it spread over the buses that may run at once,
// whichever is more.
inline qint64
pacingFloorMs(const lanvor::SiteFile &site, const lanvor::SiteState &state, int parallel)
{
    struct Bus
    {
        qint64 ms = 0;
        int doors = 0;
    };
    QHash<QString, Bus> buses;
    for (int i = 0; i < site.doors.size(); ++i) {
        const lanvor::SiteDoor &door = site.doors[i];
        const lanvor::SiteDoorPlan plan = lanvor::planDoor(door, i, state.reader(door), false);
        if (plan.isEmpty())
            continue;
        Bus &bus = buses[door.busKey()];
        bus.ms += (bus.doors > 0 ? lanvor::ReaderGapMs : 0) + plan.plan.durationMs();
        ++bus.doors;
    }
    qint64 longest = 0;
    qint64 sum = 0;
    for (const Bus &bus : std::as_const(buses)) {
        longest = std::max(longest, bus.ms);
        sum += bus.ms;
    }
    return std::max(longest, sum / std::max(1, parallel));
}

} // namespace sitebench
