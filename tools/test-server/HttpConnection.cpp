#include "HttpConnection.h"

#include <QTimer>

HttpConnection::HttpConnection(QSslSocket *socket, Handler handler, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_handler(std::move(handler))
{
    socket->setParent(this);
    connect(socket, &QSslSocket::readyRead, this, &HttpConnection::slotReadyRead);
    connect(socket, &QSslSocket::disconnected, this, &QObject::deleteLater);
    connect(socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
            [this](const QList<QSslError> &) { m_socket->abort(); });
}

void HttpConnection::slotReadyRead()
{
    m_parser.feed(m_socket->readAll());
    processNext();
}

void HttpConnection::processNext()
{
    if (m_busy || !m_socket)
        return;
    HttpRequest request;
    switch (m_parser.next(&request)) {
    case HttpParser::NeedMore:
        return;
    case HttpParser::Malformed:
        m_socket->write(HttpResponse::text("malformed request", 400).serialize(false));
        m_socket->disconnectFromHost();
        return;
    case HttpParser::Complete:
        break;
    }
    m_busy = true;
    const bool keepAlive = request.keepAlive();
    const HttpResponse response = m_handler(request);
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, this, [this, keepAlive, response]() { finish(keepAlive, response); });
    else
        finish(keepAlive, response);
}

void HttpConnection::finish(bool keepAlive, const HttpResponse &response)
{
    if (!m_socket)
        return;
    if (response.drop) {
        m_socket->abort();
        return;
    }
    m_socket->write(response.serialize(keepAlive));
    if (!keepAlive) {
        m_socket->disconnectFromHost();
        return;
    }
    m_busy = false;
    processNext();
}
