#pragma once

// The link's failures in the words and numbers (Windows Sockets numbering) that operators of
// these controllers know from the original tools.

#include <QString>

#include <optional>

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

// A controller that stopped taking bytes: a line could not be handed over within limitMs.
QString noDataTakenText(int limitMs);
// A controller that took the lines but whose TCP did not acknowledge them within limitMs.
QString notAcknowledgedText(int limitMs);

// What the error display shows: the message, with "." added when it is not empty and its last
// character has a code above that of ".".
QString errorDisplayText(const QString &message);

// The socket error number a link error text carries ("... (10061), on API ..." or "... error
// 10061"); nullopt for a text without one.
std::optional<int> socketErrorNumber(const QString &errorText);

// What a socket error number means, in plain words ("the connection was refused"); null for a
// number without its own words. The window and the command line say the same: the window
// translates these in the "lanvor::ErrorExplanation" context.
const char *socketErrorCause(int number);

// A link error in the operator's plain words ("the connection was refused", "no such host is
// known"), in the language of the translation installed: the window's captions, English on the
// command line. The text itself when its number has no words.
QString plainLinkError(const QString &errorText);

// A site run's failure as both check and apply print it: a name that was not found in plain
// words alone (its number means nothing to anyone), any other failure as withPlainWords() has it.
QString siteFailureText(const QString &errorText);

// A link error as the command line reports it: where (host:port, or the host alone when the name
// was not found), the window's own text, and plain words beside a bare number:
// "10.0.0.5:5001: Asynchronous socket error 10061 (the connection was refused)".
QString linkErrorReport(const QString &errorText, const QString &host, quint16 port);
// The text (as the link gives it, or as the error display shows it) with its plain words in
// brackets where it has only a number or needs a hint; the text unchanged otherwise.
QString withPlainWords(const QString &errorText);

} // namespace lanvor
