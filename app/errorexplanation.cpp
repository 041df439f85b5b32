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
    switch (number) {
    case SocketError::ConnectionRefused:
        return tr("the connection was refused");
    case SocketError::TimedOut:
        return tr("the controller did not answer");
    case SocketError::HostUnreachable:
        return tr("the host cannot be reached");
    case SocketError::NetworkUnreachable:
        return tr("the network cannot be reached");
    case 10064:
        return tr("the host is down");
    case 10050:
        return tr("the network is down");
    case SocketError::ConnectionReset:
        return tr("the controller closed or reset the connection");
    case SocketError::ConnectionAborted:
        return tr("the connection was aborted on this computer");
    case 10013:
        return tr("this computer refused access to the network");
    case 10048:
    case 10049:
        return tr("the address cannot be used from this computer");
    case 10055:
        return tr("this computer ran out of network buffers");
    case SocketError::HostNotFound:
        return tr("no such host is known");
    case SocketError::TryAgain:
        return tr("the name service did not answer");
    default:
        return tr("error %1").arg(number);
    }
}

QString ErrorExplanation::explain(const QString &errorText, const QString &host, quint16 port)
{
    if (errorText == noAddressText())
        return tr("Type the controller's address or host name into Remote Host.");
    static const QRegularExpression notInteger(QStringLiteral("^'(.*)' is not a valid integer"));
    if (const auto match = notInteger.match(errorText); match.hasMatch())
        return tr("The port \"%1\" is not a number: type the controller's port, such as 5001.")
            .arg(match.captured(1));
    static const QRegularExpression number(QStringLiteral("\\((\\d+)\\)|error (\\d+)$"));
    const auto match = number.match(errorText);
    if (!match.hasMatch())
        return QString();
    const int code = (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1)).toInt();
    const QString where = host + QLatin1Char(':') + QString::number(port);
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
