#pragma once

#include "HttpMessage.h"

#include <QObject>
#include <QPointer>
#include <QSslSocket>

#include <functional>

// One keep-alive connection. Requests are answered strictly in the order
// they arrived, one at a time, so a delayed answer holds back the answers
// to requests pipelined behind it.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    // Takes the socket of a web-socket upgrade to `path`; false when the
    // path is not a web-socket route.
    using Upgrade = std::function<bool(const QByteArray &path, QSslSocket *socket)>;

    HttpConnection(QSslSocket *socket, Handler handler, QObject *parent, Upgrade upgrade = Upgrade());

private:
    void slotReadyRead();
    bool tryUpgrade();
    void processNext();
    // Once the response's gate (if any) is gone: after its delay.
    void answer(bool keepAlive, const HttpResponse &response);
    void finish(bool keepAlive, const HttpResponse &response);

    QPointer<QSslSocket> m_socket;
    Handler m_handler;
    Upgrade m_upgrade;
    HttpParser m_parser;
    bool m_busy = false;
};
