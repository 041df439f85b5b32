#pragma once

// Which controller the window sends to, against the one its Remote Host and Remote Port fields
// name. Once the operator edits the fields while connected, the two differ: the buttons must not
// send to the old controller in the belief that it is the new one.

#include <QString>

namespace lanvor {

class ConnectionAddress
{
public:
    // The address a connection was made to, as the link reports it.
    void setConnected(const QString &host, quint16 port);
    void setDisconnected();
    // The texts of the two fields as they stand.
    void setFields(const QString &hostText, const QString &portText);

    bool isConnected() const { return m_connected; }
    // True when connected to just what the fields name; the port compares as Connect would read it.
    bool fieldsMatch() const;
    // Connected, but the fields name another controller: nothing may be sent until Connect.
    bool fieldsDiffer() const { return m_connected && !fieldsMatch(); }

    // "10.0.0.5:5001": where lines go now; empty when not connected.
    QString connectedText() const;
    // "10.0.0.6:5001": what Connect would connect to (the port text as typed when unreadable).
    QString fieldsText() const;

private:
    bool m_connected = false;
    QString m_host;
    quint16 m_port = 0;
    QString m_hostText;
    QString m_portText;
};

} // namespace lanvor
