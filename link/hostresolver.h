#pragma once

// Turning the operator's host text into the IPv4 address the link connects to. A dotted address
// is answered on the spot with no name service asked (site LANs often have no DNS server); only
// a name is looked up, forward only. The lookup itself is a seam: tests and sites without DNS
// answer names from a hosts file instead.

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace lanvor {

struct HostLookupResult
{
    std::optional<quint32> address; // IPv4 in host byte order; none when the lookup failed
    int errorNumber = 0;            // the socket layer's number when it failed (11001, 11002)
};

// The numeric form of host as the platform's forward lookup reads it ("10.0.0.5", "127.1"), in
// host byte order, without asking any server; nullopt for a name or for an address that is not
// IPv4.
std::optional<quint32> numericIPv4Address(const QString &host);
// True for any address literal, IPv4 or IPv6.
bool isAddressLiteral(const QString &host);

class HostResolver
{
public:
    virtual ~HostResolver() = default;
    // Starts a forward lookup of a name and returns its id. done runs later on context's thread,
    // never before lookup() returns, unless the lookup is aborted first.
    virtual int lookup(const QString &name,
                       QObject *context,
                       std::function<void(const HostLookupResult &)> done) = 0;
    virtual void abort(int id) = 0;
};

// Answers names from a hosts file ("ADDRESS NAME [ALIAS...]" lines, "#" comments), and nothing
// else: a name it does not list is not found. The file is read at the first lookup; one that
// cannot be read, or is a FIFO or a socket, lists nothing.
class HostsFileResolver : public HostResolver
{
public:
    explicit HostsFileResolver(const QString &path);
    int lookup(const QString &name,
               QObject *context,
               std::function<void(const HostLookupResult &)> done) override;
    void abort(int id) override;

private:
    void readFile();

    QString m_path;
    bool m_read = false;
    QHash<QString, quint32> m_names;
    QSet<int> m_aborted;
    int m_nextId = 1;
};

// Asks the operating system's name service (getaddrinfo) on a thread of its own per lookup, as
// the window must not freeze while a name server is slow to answer.
class NameServiceResolver : public HostResolver
{
public:
    int lookup(const QString &name,
               QObject *context,
               std::function<void(const HostLookupResult &)> done) override;
    void abort(int id) override;

private:
    QHash<int, QPointer<QObject>> m_pending; // what delivers each answer
    int m_nextId = 1;
};

// The operating system's name service, or the hosts file named by LANVORW6_HOSTS when set.
HostResolver *systemHostResolver();

} // namespace lanvor
