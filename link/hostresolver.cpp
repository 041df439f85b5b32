#include "link/hostresolver.h"

#include "link/socketerrors.h"
#include "platform/plainfile.h"
#include "protocol/sitefile.h"

#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lanvor {

namespace {

std::optional<sockaddr_storage> numericAddress(const QString &host, int family)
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
    sockaddr_storage address{};
    std::memcpy(&address, found->ai_addr, std::min<size_t>(found->ai_addrlen, sizeof address));
    ::freeaddrinfo(found);
    return address;
}

// The first IPv4 address the name service gives for an ASCII-compatible name, as the
// platform's forward lookup does; the numbers of failed lookups as that lookup reports them.
HostLookupResult forwardLookup(const QByteArray &name)
{
    if (name.isEmpty())
        return {std::nullopt, SocketError::HostNotFound};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo *found = nullptr;
    int status = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
    if (status == EAI_BADFLAGS) {
        hints.ai_flags = 0;
        status = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
    }
    switch (status) {
    case 0:
        break;
    case EAI_NONAME:
    case EAI_FAIL:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
        return {std::nullopt, SocketError::HostNotFound};
    default:
        return {std::nullopt, SocketError::TryAgain};
    }
    HostLookupResult result{std::nullopt, SocketError::HostNotFound};
    for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            const auto *ipv4 = reinterpret_cast<const sockaddr_in *>(entry->ai_addr);
            // An answer with no IPv4 address is a name this IPv4 link cannot reach.
            result = {ntohl(ipv4->sin_addr.s_addr), 0};
            break;
        }
    }
    ::freeaddrinfo(found);
    return result;
}

// One lookup under way: its thread writes the answer, then wakes the waiting side through the
// event descriptor. Whichever side lets go last closes it.
struct PendingLookup
{
    ~PendingLookup()
    {
        if (wake >= 0)
            ::close(wake);
    }
    int wake = -1;
    std::mutex mutex;
    HostLookupResult result;
};

} // namespace

std::optional<quint32> numericIPv4Address(const QString &host)
{
    // Read as plain text, so that a site file groups its rows by the address the link reaches.
    return parseIPv4Address(host);
}

bool isAddressLiteral(const QString &host)
{
    return numericAddress(host, AF_UNSPEC).has_value();
}

int NameServiceResolver::lookup(const QString &name,
                                QObject *context,
                                std::function<void(const HostLookupResult &)> done)
{
    const int id = m_nextId++;
    auto pending = std::make_shared<PendingLookup>();
    pending->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (pending->wake < 0) {
        // Nothing to wait on: the lookup fails as one the name service could not answer.
        auto *notice = new QTimer(context);
        notice->setSingleShot(true);
        QObject::connect(notice, &QTimer::timeout, notice,
                         [this, id, notice, done = std::move(done)] {
                             notice->deleteLater();
                             m_pending.remove(id);
                             done({std::nullopt, SocketError::TryAgain});
                         });
        notice->start(0);
        m_pending.insert(id, notice);
        return id;
    }
    // A child of the context, so an answer for a context that has gone is never delivered.
    auto *notifier = new QSocketNotifier(pending->wake, QSocketNotifier::Read, context);
    m_pending.insert(id, notifier);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [this, id, notifier, pending, done = std::move(done)] {
                         notifier->setEnabled(false);
                         notifier->deleteLater();
                         m_pending.remove(id);
                         HostLookupResult result;
                         {
                             std::lock_guard lock(pending->mutex);
                             result = pending->result;
                         }
                         done(result);
                     });
    // Non-ASCII names go to the name service in their ASCII-compatible form.
    std::thread([pending, ace = QUrl::toAce(name)] {
        const HostLookupResult result = forwardLookup(ace);
        {
            std::lock_guard lock(pending->mutex);
            pending->result = result;
        }
        const quint64 one = 1;
        [[maybe_unused]] const auto written = ::write(pending->wake, &one, sizeof one);
    }).detach();
    return id;
}

void NameServiceResolver::abort(int id)
{
    if (QObject *delivery = m_pending.take(id))
        delete delivery;
}

HostsFileResolver::HostsFileResolver(const QString &path)
    : m_path(path)
{}

void HostsFileResolver::readFile()
{
    m_read = true;
    // A FIFO would hold the lookup until something wrote to it: take it as no hosts file.
    QString why;
    const int fd = openPlainFile(m_path, O_RDONLY, 0, &why);
    if (fd < 0)
        return;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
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
    // Read at the first name only: a run to dotted addresses never opens the file.
    if (!m_read)
        readFile();
    const auto found = m_names.constFind(name.toLower());
    const HostLookupResult result = found == m_names.cend()
                                        ? HostLookupResult{std::nullopt, SocketError::HostNotFound}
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
