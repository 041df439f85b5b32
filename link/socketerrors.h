#pragma once

// The link's failures in the words and numbers (Windows Sockets numbering) that operators of
// these controllers know from the original tools.

#include <QString>

namespace lanvor {

namespace SocketError {
inline constexpr int NetworkUnreachable = 10051;
inline constexpr int ConnectionAborted = 10053;
inline constexpr int ConnectionReset = 10054;
inline constexpr int TimedOut = 10060;
inline constexpr int ConnectionRefused = 10061;
inline constexpr int HostUnreachable = 10065;
inline constexpr int HostNotFound = 11001;
inline constexpr int TryAgain = 11002;
} // namespace SocketError

// The socket layer's number for a POSIX errno value.
int socketErrorFromErrno(int errnoValue);

// The operating system's description of a socket error number, without a final period.
QString socketErrorDescription(int number);

// "Windows socket error: %s (%d), on API '%s'"
QString windowsSocketErrorText(int number, const QString &api);
// "Asynchronous socket error %d"
QString asyncSocketErrorText(int number);
inline QString noAddressText()
{
    return QStringLiteral("No address specified");
}

// What the error display shows: the message, with "." added when it is not empty and its last
// character has a code above that of ".".
QString errorDisplayText(const QString &message);

} // namespace lanvor
