#include "link/socketerrors.h"

#include <cerrno>

namespace lanvor {

QString socketErrorDescription(int number)
{
    switch (number) {
    case 10013:
        return QStringLiteral(
            "An attempt was made to access a socket in a way forbidden by its access permissions");
    case 10048:
        return QStringLiteral("Only one usage of each socket address (protocol/network "
                              "address/port) is normally permitted");
    case 10049:
        return QStringLiteral("The requested address is not valid in its context");
    case 10050:
        return QStringLiteral("A socket operation encountered a dead network");
    case SocketError::NetworkUnreachable:
        return QStringLiteral("A socket operation was attempted to an unreachable network");
    case SocketError::ConnectionAborted:
        return QStringLiteral(
            "An established connection was aborted by the software in your host machine");
    case SocketError::ConnectionReset:
        return QStringLiteral("An existing connection was forcibly closed by the remote host");
    case 10055:
        return QStringLiteral("An operation on a socket could not be performed because the system "
                              "lacked sufficient buffer space or because a queue was full");
    case SocketError::TimedOut:
        return QStringLiteral(
            "A connection attempt failed because the connected party did not properly respond "
            "after a period of time, or established connection failed because connected host has "
            "failed to respond");
    case SocketError::ConnectionRefused:
        return QStringLiteral(
            "No connection could be made because the target machine actively refused it");
    case 10064:
        return QStringLiteral("A socket operation failed because the destination host was down");
    case SocketError::HostUnreachable:
        return QStringLiteral("A socket operation was attempted to an unreachable host");
    case SocketError::HostNotFound:
        return QStringLiteral("No such host is known");
    case SocketError::TryAgain:
        return QStringLiteral(
            "This is usually a temporary error during hostname resolution and means that the "
            "local server did not receive a response from an authoritative server");
    default:
        return QStringLiteral("Unknown error");
    }
}

int socketErrorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case EACCES:
    case EPERM:
        return 10013;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return SocketError::NetworkUnreachable;
    case ECONNABORTED:
        return SocketError::ConnectionAborted;
    case ECONNRESET:
    case EPIPE:
        return SocketError::ConnectionReset;
    case ENOBUFS:
    case ENOMEM:
        return 10055;
    case ETIMEDOUT:
        return SocketError::TimedOut;
    case ECONNREFUSED:
        return SocketError::ConnectionRefused;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return SocketError::HostUnreachable;
    default:
        return SocketError::ConnectionAborted;
    }
}

QString windowsSocketErrorText(int number, const QString &api)
{
    return QStringLiteral("Windows socket error: %1 (%2), on API '%3'")
        .arg(socketErrorDescription(number))
        .arg(number)
        .arg(api);
}

QString asyncSocketErrorText(int number)
{
    return QStringLiteral("Asynchronous socket error %1").arg(number);
}

QString errorDisplayText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

} // namespace lanvor
