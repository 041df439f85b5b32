/*
 * Keeps the connected address beside the raw field texts and compares them only when asked, so
 * connection and field changes may arrive in any order. The port text goes through one parser for
 * both the comparison and the displayed address.
 */
#include "app/connectionaddress.h"

#include "link/porttext.h"

#include <optional>

namespace lanvor {

namespace {

std::optional<quint16> fieldPort(const QString &text)
{
    const std::optional<qint32> value = textToInteger(text);
    if (!value)
        return std::nullopt;
    return portFromInteger(*value);
}

} // namespace

void ConnectionAddress::setConnected(const QString &host, quint16 port)
{
    m_connected = true;
    m_host = host;
    m_port = port;
}

void ConnectionAddress::setDisconnected()
{
    m_connected = false;
}

void ConnectionAddress::setFields(const QString &hostText, const QString &portText)
{
    m_hostText = hostText;
    m_portText = portText;
}

bool ConnectionAddress::fieldsMatch() const
{
    // An unreadable port gives nullopt, which equals no port number, so such a text counts as not
    // matching. Host texts compare exactly, case included.
    return m_connected && m_hostText == m_host && fieldPort(m_portText) == m_port;
}

QString ConnectionAddress::connectedText() const
{
    return m_connected ? QStringLiteral("%1:%2").arg(m_host).arg(m_port) : QString();
}

QString ConnectionAddress::fieldsText() const
{
    const std::optional<quint16> port = fieldPort(m_portText);
    return QStringLiteral("%1:%2").arg(m_hostText, port ? QString::number(*port) : m_portText);
}

} // namespace lanvor
