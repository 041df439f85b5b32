#include "link/hostresolver.h"

#include "link/socketerrors.h"

#include <QFile>
#include <QHostInfo>
#include <QObject>
#include <QTimer>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace lanvor {

namespace {

std::optional<QHostAddress> numericAddress(const QString &host, int family)
{
    const QByteArray text = host.toLatin1();
    if (text.isEmpty() || host != QString::fromLatin1(text))
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST; // never a query to any name service
    addrinfo *found = nullptr;
    if (::getaddrinfo(text.constData(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    QHostAddress address(found->ai_addr);
    ::freeaddrinfo(found);
    return address;
}

HostLookupResult firstIPv4(const QHostInfo &info)
{
    for (const QHostAddress &candidate : info.addresses()) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol)
            return {candidate, 0};
    }
    // An answer with no IPv4 address is a name this IPv4 link cannot reach.
    return {QHostAddress(), info.error() == QHostInfo::UnknownError ? SocketError::TryAgain
                                                                    : SocketError::HostNotFound};
}

class NameServiceResolver : public HostResolver
{
public:
    int lookup(const QString &name,
               QObject *context,
               std::function<void(const HostLookupResult &)> done) override
    {
        // Only names come here: QHostInfo would look an address literal up in reverse.
        return QHostInfo::lookupHost(
            name, context,
            [done = std::move(done)](const QHostInfo &info) { done(firstIPv4(info)); });
    }
    void abort(int id) override { QHostInfo::abortHostLookup(id); }
};

} // namespace

std::optional<QHostAddress> numericIPv4Address(const QString &host)
{
    return numericAddress(host, AF_INET);
}

bool isAddressLiteral(const QString &host)
{
    return numericAddress(host, AF_UNSPEC).has_value();
}

HostsFileResolver::HostsFileResolver(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        line.truncate(line.indexOf(QLatin1Char('#')) < 0 ? line.size()
                                                         : line.indexOf(QLatin1Char('#')));
        const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() < 2)
            continue;
        const auto address = numericIPv4Address(words.first());
        if (!address)
            continue;
        for (qsizetype i = 1; i < words.size(); ++i) {
            const QString name = words[i].toLower();
            if (!m_names.contains(name)) // the first line naming a host wins, as in /etc/hosts
                m_names.insert(name, *address);
        }
    }
}

int HostsFileResolver::lookup(const QString &name,
                              QObject *context,
                              std::function<void(const HostLookupResult &)> done)
{
    const int id = m_nextId++;
    const auto found = m_names.constFind(name.toLower());
    const HostLookupResult result =
        found == m_names.cend() ? HostLookupResult{QHostAddress(), SocketError::HostNotFound}
                                : HostLookupResult{*found, 0};
    QTimer::singleShot(0, context, [this, id, result, done = std::move(done)] {
        if (!m_aborted.remove(id))
            done(result);
    });
    return id;
}

void HostsFileResolver::abort(int id)
{
    m_aborted.insert(id);
}

HostResolver *systemHostResolver()
{
    static const QString hostsFile = qEnvironmentVariable("LANVORW6_HOSTS");
    if (!hostsFile.isEmpty()) {
        static HostsFileResolver fromFile(hostsFile);
        return &fromFile;
    }
    static NameServiceResolver nameService;
    return &nameService;
}

} // namespace lanvor
