#pragma once

// Which readers of a site a run goes to, as the sender's --to and --targets name them:
// "HOST[:PORT]/CONTROLLERS/READERS", where both lists are numbers and ranges ("01", "1-8",
// "0,2,5-7"). Plain text in, plain values out: nothing here touches the network.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace lanvor {

struct SiteTarget
{
    QString host;
    std::optional<quint16> port; // none: the run's default port
    QList<int> controllers;      // 0-99, in the order written, each once
    QList<int> readers;          // 0-8, in the order written, each once
};

// nullopt, with the reason in *why, when the text is not a target.
std::optional<SiteTarget> parseSiteTarget(QStringView text, QString *why);

// A list of numbers and ranges within 0..highest, each number of at most maxDigits digits. The
// ids come back in the order they first appear, each once.
std::optional<QList<int>>
parseIdList(QStringView text, int highest, int maxDigits, const QString &what, QString *why);

struct SiteTargetFile
{
    QList<SiteTarget> targets;
    // Empty when every line was a target, a comment or blank; else names the line.
    QString error;
};

// One target per line; blank lines and everything after a "#" are skipped. fileName goes into
// the error text only.
SiteTargetFile parseSiteTargetLines(QStringView text, const QString &fileName);

// One controller bus: the readers to set on one connection, in the order the targets name them,
// each reader once.
struct SiteBusTargets
{
    QString host;
    quint16 port = 0;
    QList<std::pair<int, int>> readers; // (controller, reader)
};

// Groups the targets by host and port, keeping the order in which each bus and each reader first
// appears. Hosts are the same when their addresses are: every spelling of an IPv4 address, and
// the names in nameAddresses (lower case) by the address found for them; other names when they
// differ in case alone. A bus goes by the host as first written.
QList<SiteBusTargets> groupSiteTargets(const QList<SiteTarget> &targets,
                                       quint16 defaultPort,
                                       const QHash<QString, quint32> &nameAddresses = {});

} // namespace lanvor
