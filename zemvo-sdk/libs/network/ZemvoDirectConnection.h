#pragma once

#include "ZemvoHttpAnswerParser.h"

#include <QAuthenticator>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>

class ZemvoDirectReply;

// One kept-alive HTTPS connection of ZemvoDirectPool: TCP_NODELAY on, the
// TLS configuration of the requests it carries, the proxy it was given. It
// carries one request at a time and writes each whole (head and body) at
// once, so no part of it waits for the server's acknowledgement of another.
class ZemvoDirectConnection : public QObject
{
    Q_OBJECT
public:
    ZemvoDirectConnection(const QString &host, quint16 port, const QSslConfiguration &tls,
                          const QNetworkProxy &proxy, QObject *parent);
    ~ZemvoDirectConnection() override;

    bool serves(const QString &host, quint16 port, const QSslConfiguration &tls, const QNetworkProxy &proxy) const;
    bool isBusy() const { return m_reply != nullptr; }
    // Idle, encrypted and its chain judged: a post it carries is written at
    // once and tells its listeners nothing before it returns.
    bool isReadyToWrite() const { return !m_reply && m_judged && m_socket->isEncrypted(); }
    // Has carried an answer: a failure before the next answer starts may
    // be the server closing it while idle.
    bool wasUsed() const { return m_used; }
    // Carries the reply: connects first when needed.
    void carry(ZemvoDirectReply *reply);
    // Connects with no reply yet; the first reply carried judges the chain.
    void connectEarly();

signals:
    void proxyAuthenticationRequired(const QNetworkProxy &proxy, QAuthenticator *authenticator);
    // The reply is done with the connection; reusable: the next may follow.
    void released(ZemvoDirectConnection *connection, bool reusable);
    // The connection that had served before failed before the reply's
    // request was written: the reply may be carried again.
    void staleConnection(ZemvoDirectConnection *connection, ZemvoDirectReply *reply);

private:
    void onEncrypted();
    void onReadyRead();
    void onFailure();
    void write();
    ZemvoDirectReply *detach();
    void complete(bool reusable);
    void fail(QNetworkReply::NetworkError error, const QString &text);
    void release(bool reusable);
    void drop();

    QString m_host;
    quint16 m_port;
    QSslConfiguration m_tls;
    QNetworkProxy m_proxy;
    QSslSocket *m_socket;
    QPointer<ZemvoDirectReply> m_reply;
    ZemvoHttpAnswerParser m_answer;
    bool m_used = false;
    bool m_written = false;
    bool m_judged = false; // a reply's listeners have judged the chain
};
