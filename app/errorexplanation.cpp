/*
 * Works back from an error text to its cause by trying, in order, the missing-address text, the
 * integer conversion text and a socket error number. A text that fits none of them gives an empty
 * string.
 */
#include "app/errorexplanation.h"

#include "link/socketerrors.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace lanvor {

// Gives the sentences their translation context.
class ErrorExplanation
{
    Q_DECLARE_TR_FUNCTIONS(lanvor::ErrorExplanation)
public:
    static QString plainCause(int number);
    static QString explain(const QString &errorText, const QString &host, quint16 port);
};

QString ErrorExplanation::plainCause(int number)
{
    // The cause is translated at run time from a variable, so its translation must be filed under
    // this class's context.
    if (const char *cause = socketErrorCause(number))
        return tr(cause);
    return tr("error %1").arg(number);
}

QString ErrorExplanation::explain(const QString &errorText, const QString &host, quint16 port)
{
    if (errorText == noAddressText())
        return tr("Type the controller's address or host name into Remote Host.");
    static const QRegularExpression notInteger(QStringLiteral("^'(.*)' is not a valid integer"));
    // The group is greedy, so a quote inside the typed text stays part of it: 'a'b' is quoted back
    // as a'b.
    if (const auto match = notInteger.match(errorText); match.hasMatch())
        return tr("The port \"%1\" is not a number: type the controller's port, such as 5001.")
            .arg(match.captured(1));
    const auto number = socketErrorNumber(errorText);
    if (!number)
        return QString();
    const int code = *number;
    const QString where = host + QLatin1Char(':') + QString::number(port);
    // A failed name lookup has nothing to do with the port, so these two name the host alone.
    if (code == SocketError::HostNotFound || code == SocketError::TryAgain)
        return tr("Could not find %1: %2.").arg(host, plainCause(code));
    if (code == SocketError::ConnectionReset)
        return tr("The connection to %1 was lost: %2.").arg(where, plainCause(code));
    return tr("Could not connect to %1: %2.").arg(where, plainCause(code));
}

QString explainError(const QString &errorText, const QString &host, quint16 port)
{
    return ErrorExplanation::explain(errorText, host, port);
}

} // namespace lanvor
