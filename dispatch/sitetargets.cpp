/*
 * Turns the text of targets into lists of controller and reader ids, then merges the targets into
 * one entry per controller bus. Text goes line by line from parseSiteTargetLines() to
 * parseSiteTarget(), which splits off host and port and hands both id lists to parseIdList(); a
 * failure travels back up as an empty optional with its reason in *why. groupSiteTargets() works
 * on the parsed values and needs their ids within the two limits below, since it uses them as bit
 * positions. No state is kept between calls.
 */
#include "dispatch/sitetargets.h"

#include "link/hostresolver.h"
#include "protocol/sitefile.h"

#include <QHash>

#include <bitset>
#include <vector>

namespace lanvor {

namespace {

// These limits bound what the parser accepts and also size the bit table in groupSiteTargets():
// 100 controllers times 9 readers make 900 bits a bus.
constexpr int HighestController = 99;
constexpr int HighestReader = 8;

// Checked ahead of toInt(), which would also take a sign or surrounding white space.
bool isDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

std::optional<QList<int>>
parseIdList(QStringView text, int highest, int maxDigits, const QString &what, QString *why)
{
    const QString range = QStringLiteral("0 to %1").arg(highest);
    // Leading zeros count as digits: "01" passes as a controller (two digits allowed) but not as a
    // reader (one digit). The length check also keeps the number within int, as long as maxDigits
    // is at most 9.
    auto number = [&](QStringView item) -> std::optional<int> {
        if (!isDigits(item) || item.size() > maxDigits) {
            *why = QStringLiteral("%1: '%2' is not a number from %3").arg(what, item, range);
            return std::nullopt;
        }
        const int value = item.toInt();
        if (value > highest) {
            *why = QStringLiteral("%1: %2 is not %3").arg(what, item, range);
            return std::nullopt;
        }
        return value;
    };

    // Each id is kept once, where it first appears: a list that repeats its ranges stays as
    // short as the ids it names, and expanding it costs no more than reading it.
    QList<int> ids;
    // Indexed by id, hence one slot more than highest, which must not be negative.
    std::vector<bool> listed(size_t(highest) + 1, false);
    // Both ends are included: "5-7,6,1" gives 5, 6, 7, 1.
    auto add = [&](int first, int last) {
        for (int id = first; id <= last; ++id) {
            if (!listed[size_t(id)]) {
                listed[size_t(id)] = true;
                ids.append(id);
            }
        }
    };
    // Splitting an empty text would give one empty item, and so a less helpful reason.
    if (text.isEmpty()) {
        *why = QStringLiteral("no %1").arg(what);
        return std::nullopt;
    }
    for (QStringView item : text.split(QLatin1Char(','))) {
        if (item.isEmpty()) {
            *why = QStringLiteral("%1: an empty item in '%2'").arg(what, text);
            return std::nullopt;
        }
        // Only the first dash splits. "1-2-3" leaves "2-3" as the upper end and "-3" an empty
        // lower end; number() refuses both.
        const qsizetype dash = item.indexOf(QLatin1Char('-'));
        if (dash < 0) {
            const auto value = number(item);
            if (!value)
                return std::nullopt;
            add(*value, *value);
            continue;
        }
        const auto first = number(item.left(dash));
        if (!first)
            return std::nullopt;
        const auto last = number(item.mid(dash + 1));
        if (!last)
            return std::nullopt;
        // Equal ends pass: "4-4" is just 4.
        if (*last < *first) {
            *why = QStringLiteral("%1: the range '%2' runs backwards").arg(what, item);
            return std::nullopt;
        }
        add(*first, *last);
    }
    return ids;
}

std::optional<SiteTarget> parseSiteTarget(QStringView text, QString *why)
{
    // Empty parts are kept, so "host//1" has its three parts and fails later with "no
    // controllers".
    const QList<QStringView> parts = text.split(QLatin1Char('/'));
    if (parts.size() != 3) {
        *why = QStringLiteral("wants HOST[:PORT]/CONTROLLERS/READERS");
        return std::nullopt;
    }
    SiteTarget target;
    QStringView host = parts[0];
    std::optional<QStringView> port;
    // A second colon stays in the port text and fails there, so an IPv6 address cannot be written
    // as a target.
    const qsizetype colon = host.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        port = host.mid(colon + 1);
        host = host.left(colon);
    }
    if (!isHostText(host)) {
        *why = host.isEmpty() ? QStringLiteral("no host")
                              : QStringLiteral("'%1' is not a host name or address").arg(host);
        return std::nullopt;
    }
    if (port) {
        // 0 stands for anything that is not one to five digits, so the range check below refuses
        // it too. "host:" is therefore an error and does not mean the default port.
        const int value = isDigits(*port) && port->size() <= 5 ? port->toInt() : 0;
        if (value < 1 || value > 65535) {
            *why = QStringLiteral("port '%1' is not a number from 1 to 65535").arg(*port);
            return std::nullopt;
        }
        target.port = quint16(value);
    }
    target.host = host.toString();
    const auto controllers =
        parseIdList(parts[1], HighestController, 2, QStringLiteral("controllers"), why);
    if (!controllers)
        return std::nullopt;
    const auto readers = parseIdList(parts[2], HighestReader, 1, QStringLiteral("readers"), why);
    if (!readers)
        return std::nullopt;
    target.controllers = *controllers;
    target.readers = *readers;
    return target;
}

SiteTargetFile parseSiteTargetLines(QStringView text, const QString &fileName)
{
    SiteTargetFile file;
    int lineNumber = 0;
    for (QStringView line : text.split(QLatin1Char('\n'))) {
        // Counted before any line is skipped, so the error names the line as an editor numbers it.
        ++lineNumber;
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line = line.left(hash);
        // This also takes off the carriage return of a CRLF line end.
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        QString why;
        const auto target = parseSiteTarget(line, &why);
        if (!target) {
            file.error = QStringLiteral("%1:%2: bad target '%3': %4")
                             .arg(fileName)
                             .arg(lineNumber)
                             .arg(line, why);
            // One bad line voids the whole file: the caller gets every target or none.
            file.targets.clear();
            return file;
        }
        file.targets.append(*target);
    }
    return file;
}

QList<SiteBusTargets> groupSiteTargets(const QList<SiteTarget> &targets,
                                       quint16 defaultPort,
                                       const QHash<QString, quint32> &nameAddresses)
{
    QList<SiteBusTargets> buses;
    // seen[i] marks the readers already listed in buses[i], and busOf maps a key to that i; both
    // lists must grow together.
    QList<std::bitset<(HighestController + 1) * (HighestReader + 1)>> seen;
    QHash<QString, qsizetype> busOf;
    for (const SiteTarget &target : targets) {
        // Resolved before the key is made, so a target that spells out the default port joins
        // those that leave it off.
        const quint16 port = target.port.value_or(defaultPort);
        // One controller, one connection: the spellings of one address ("127.0.0.1", "127.1",
        // "2130706433") and the names found for it are one bus, as they reach one controller.
        const QString name = target.host.toLower();
        std::optional<quint32> address = numericIPv4Address(target.host);
        if (!address && nameAddresses.contains(name))
            address = nameAddresses.value(name);
        const QString key =
            (address ? QString::number(*address) : name) + QLatin1Char(':') + QString::number(port);
        auto it = busOf.constFind(key);
        if (it == busOf.cend()) {
            // The size before the append is the index the new bus is about to get.
            it = busOf.insert(key, buses.size());
            buses.append({target.host, port, {}});
            seen.append(std::bitset<(HighestController + 1) * (HighestReader + 1)>());
        }
        // The references stay good because nothing is appended to buses or seen until the next
        // target.
        SiteBusTargets &bus = buses[*it];
        auto &done = seen[*it];
        for (int controller : target.controllers) {
            for (int reader : target.readers) {
                // Controller 2, reader 3 is slot 2 * 9 + 3 = 21; the highest, 99 and 8, is 899. An
                // id beyond the limits could share another pair's slot or make test() throw.
                const int slot = controller * (HighestReader + 1) + reader;
                if (done.test(slot))
                    continue;
                done.set(slot);
                bus.readers.append({controller, reader});
            }
        }
    }
    return buses;
}

} // namespace lanvor
