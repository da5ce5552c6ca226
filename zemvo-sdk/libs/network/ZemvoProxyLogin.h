#pragma once

#include <QByteArray>
#include <QNetworkProxy>
#include <QString>

// The login of the local open-access proxy: a user name and password drawn
// at random for each start. The proxy listens on 127.0.0.1, which every
// local user reaches; it serves only clients that give this login, and only
// this process knows it. Wiped when it goes away; never logged.
class ZemvoProxyLogin
{
public:
    ZemvoProxyLogin();
    ~ZemvoProxyLogin();
    ZemvoProxyLogin(const ZemvoProxyLogin &) = delete;
    ZemvoProxyLogin &operator=(const ZemvoProxyLogin &) = delete;

    // NUL-terminated, for the tunnel SDK.
    const char *username() const { return m_username.constData(); }
    const char *password() const { return m_password.constData(); }

    // The SOCKS5 proxy at host:port with this login, for Qt's application proxy.
    QNetworkProxy socksProxy(const QString &host, quint16 port) const;

private:
    QByteArray m_username;
    QByteArray m_password;
};
