/*
 * Carries a link failure from an errno value to the text an operator reads. The errno becomes a
 * Windows Sockets number and the number goes into an error text; the reporting functions then
 * receive only that text, so socketErrorNumber reads the number back out and socketErrorCause
 * supplies its plain words. The functions at the end choose between those words, the text, or both
 * together. Builders and readers depend on the same wording, so a changed message must still match
 * the pattern and the prefix that recognise it.
 */
#include "link/socketerrors.h"

#include "link/porttext.h"

#include <QCoreApplication>
#include <QRegularExpression>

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
    // On Linux a connect blocked by a local firewall rule can fail with EPERM, so it counts as
    // denied access too.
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
    // Writing to a connection that has already broken gives EPIPE, so it shares the number of a
    // reset.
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
    // Any other errno becomes 10053, so each number returned here has both a description and a
    // plain-words cause.
    default:
        return SocketError::ConnectionAborted;
    }
}

QString windowsSocketErrorText(int number, const QString &api)
{
    // Each arg() call fills the lowest marker left in the result so far. The api goes in last, so
    // a percent sign and digit inside it are not taken for a marker.
    return QStringLiteral("Windows socket error: %1 (%2), on API '%3'")
        .arg(socketErrorDescription(number))
        .arg(number)
        .arg(api);
}

QString asyncSocketErrorText(int number)
{
    // The number must stay last: socketErrorNumber looks for it at the end, and withPlainWords
    // gets the fixed prefix by chopping the single digit off asyncSocketErrorText(0).
    return QStringLiteral("Asynchronous socket error %1").arg(number);
}

namespace {

QString seconds(int ms)
{
    // Three significant digits with trailing zeros dropped: 1500 gives "1.5 s" and 30000 gives "30
    // s".
    return QString::number(ms / 1000.0, 'g', 3) + QStringLiteral(" s");
}

} // namespace

QString noDataTakenText(int limitMs)
{
    return QStringLiteral("the controller took no data for %1").arg(seconds(limitMs));
}

QString notAcknowledgedText(int limitMs)
{
    return QStringLiteral("the controller did not acknowledge the lines within %1")
        .arg(seconds(limitMs));
}

QString errorDisplayText(const QString &message)
{
    // Letters and digits have codes above the period, so "Asynchronous socket error 10061" gains
    // one. A quote, a closing bracket and the period itself do not, so a "Windows socket error"
    // text, which ends in a quote, stays as it is.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

std::optional<int> socketErrorNumber(const QString &errorText)
{
    // Either digits alone in brackets, anywhere, or "error" and digits at the very end. The
    // description of 10048 has brackets of its own, but they hold words, so the search goes on to
    // "(10048)". A final period hides the second form, which is why withPlainWords and
    // plainLinkError chop it first.
    static const QRegularExpression number(QStringLiteral("\\((\\d+)\\)|error (\\d+)$"));
    const auto match = number.match(errorText);
    if (!match.hasMatch())
        return std::nullopt;
    // Only the alternative that matched has captured text; the other group is empty. Digits too
    // large for an int convert to 0, a number without a cause.
    return (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1)).toInt();
}

// QT_TRANSLATE_NOOP only marks a string for translation, so the English literal is returned and
// the caller decides whether to translate it. Callers pass 0 for a text that carries no number,
// and rely on null coming back for it.
const char *socketErrorCause(int number)
{
    switch (number) {
    case SocketError::ConnectionRefused:
        return QT_TRANSLATE_NOOP("lanvor::ErrorExplanation", "the connection was refused");
    case SocketError::TimedOut:
        return QT_TRANSLATE_NOOP("lanvor::ErrorExplanation", "the controller did not answer");
    case SocketError::HostUnreachable:
        return QT_TRANSLATE_NOOP("lanvor::ErrorExplanation", "the host cannot be reached");
    case SocketError::NetworkUnreachable:
        return QT_TRANSLATE_NOOP("lanvor::ErrorExplanation", "the network cannot be reached");
    case 10064:
        return QT_TRANSLATE_NOOP("lanvor::ErrorExplanation", "the host is down");
    case 10050:
        return QT_TRANSLATE_NOOP("lanvor::ErrorExplanation", "the network is down");
    case SocketError::ConnectionReset:
        return QT_TRANSLATE_NOOP("lanvor::ErrorExplanation",
                                 "the controller closed or reset the connection");
    case SocketError::ConnectionAborted:
        return QT_TRANSLATE_NOOP("lanvor::ErrorExplanation",
                                 "the connection was aborted on this computer");
    case 10013:
        return QT_TRANSLATE_NOOP("lanvor::ErrorExplanation",
                                 "this computer refused access to the network");
    case 10048:
    case 10049:
        return QT_TRANSLATE_NOOP("lanvor::ErrorExplanation",
                                 "the address cannot be used from this computer");
    case 10055:
        return QT_TRANSLATE_NOOP("lanvor::ErrorExplanation",
                                 "this computer ran out of network buffers");
    case SocketError::HostNotFound:
        return QT_TRANSLATE_NOOP("lanvor::ErrorExplanation", "no such host is known");
    case SocketError::TryAgain:
        return QT_TRANSLATE_NOOP("lanvor::ErrorExplanation", "the name service did not answer");
    default:
        return nullptr;
    }
}

namespace {

bool isNotAnIntegerText(const QString &errorText)
{
    // Dropping the opening quote leaves "' is not a valid integer value", the part that is the
    // same whatever the operator typed. Taking it from notAnIntegerText keeps the test in step
    // with that wording.
    static const QString tail = notAnIntegerText(QString()).mid(1);
    return errorText.startsWith(u'\'') && errorText.endsWith(tail);
}

} // namespace

QString withPlainWords(const QString &errorText)
{
    // The words take the place of the period the error display adds.
    const QString text = errorText.endsWith(u'.') ? errorText.chopped(1) : errorText;
    QString words;
    if (text == noAddressText()) {
        words = QStringLiteral("no controller host given");
    } else if (isNotAnIntegerText(text)) {
        words = QStringLiteral("the port must be a whole number, such as 5001");
    } else if (text.startsWith(asyncSocketErrorText(0).chopped(1))) {
        // The "Windows socket error" texts carry the system's words already; these only a number.
        if (const char *cause = socketErrorCause(socketErrorNumber(text).value_or(0)))
            words = QString::fromLatin1(cause);
    }
    // With words found, "Asynchronous socket error 10061." becomes "Asynchronous socket error
    // 10061 (the connection was refused)". Without them the argument goes back as it came, its
    // period included.
    return words.isEmpty() ? errorText : text + QStringLiteral(" (") + words + u')';
}

QString plainLinkError(const QString &errorText)
{
    // As the error display and a site's record have it, too: with a period added.
    const QString text = errorText.endsWith(u'.') ? errorText.chopped(1) : errorText;
    const char *cause = socketErrorCause(socketErrorNumber(text).value_or(0));
    // The translation is looked up at each call, so it follows the translator installed at that
    // moment. The context must be the one the causes are marked with, or the lookup finds nothing
    // and the English text is returned.
    return cause ? QCoreApplication::translate("lanvor::ErrorExplanation", cause) : errorText;
}

QString siteFailureText(const QString &errorText)
{
    const int number = socketErrorNumber(errorText).value_or(0);
    // "Asynchronous socket error 11001" becomes just "no such host is known", while 10061 keeps
    // its text and gets the words in brackets.
    if (number == SocketError::HostNotFound || number == SocketError::TryAgain)
        return plainLinkError(errorText);
    return withPlainWords(errorText);
}

QString linkErrorReport(const QString &errorText, const QString &host, quint16 port)
{
    // Neither an address nor a port to point at: the text says what was wrong with them.
    if (errorText == noAddressText() || isNotAnIntegerText(errorText))
        return withPlainWords(errorText);
    const int number = socketErrorNumber(errorText).value_or(0);
    // Brackets keep the colons of an IPv6 address apart from the one before the port: "::1" with
    // port 5001 reads "[::1]:5001".
    const QString peer = host.contains(u':') ? u'[' + host + u']' : host;
    // A name that was not found never met a port.
    const QString where = number == SocketError::HostNotFound || number == SocketError::TryAgain
                              ? peer
                              : peer + u':' + QString::number(port);
    return where + QStringLiteral(": ") + withPlainWords(errorText);
}

} // namespace lanvor
