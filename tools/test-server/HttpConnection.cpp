/*
 * Feeds socket bytes to the parser, passes each complete request to the handler and writes the
 * response, or gives the socket away when a GET is accepted as an upgrade. m_busy is set while a
 * request is being answered, and finish() calls processNext() again after a keep-alive answer, so
 * requests already buffered are served without new data arriving.
 */
#include "HttpConnection.h"

#include <QHostAddress>
#include <QTimer>

HttpConnection::HttpConnection(QSslSocket *socket, Handler handler, QObject *parent, Upgrade upgrade)
    : QObject(parent)
    , m_socket(socket)
    , m_handler(std::move(handler))
    , m_upgrade(std::move(upgrade))
{
    socket->setParent(this);
    connect(socket, &QSslSocket::readyRead, this, &HttpConnection::slotReadyRead);
    connect(socket, &QSslSocket::disconnected, this, &QObject::deleteLater);
    connect(socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
            [this](const QList<QSslError> &) { m_socket->abort(); });
}

// The head is looked at without reading it, so the new owner reads it.
bool HttpConnection::tryUpgrade()
{
    const QByteArray head = m_socket->peek(HttpParser::maxHeaderBytes);
    // For "GET /ws?x=1 HTTP/1.1" the path starts at index 4, ends at the next space and loses its
    // query, leaving "/ws".
    const int end = head.indexOf(' ', 4);
    QByteArray path = head.mid(4, end < 0 ? -1 : end - 4);
    const int query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    QSslSocket *socket = m_socket;
    // The handlers and the parent are let go before the call, so a socket that is taken over is
    // neither read here nor destroyed along with this object.
    disconnect(socket, nullptr, this, nullptr);
    socket->setParent(nullptr);
    if (!m_upgrade(path, socket)) {
        socket->setParent(this);
        connect(socket, &QSslSocket::readyRead, this, &HttpConnection::slotReadyRead);
        connect(socket, &QSslSocket::disconnected, this, &QObject::deleteLater);
        return false;
    }
    m_socket = nullptr;
    deleteLater();
    return true;
}

void HttpConnection::slotReadyRead()
{
    // A GET at the start of the stream may be a web-socket upgrade; its
    // head is waited for whole before deciding.
    if (m_upgrade && !m_busy && m_parser.isEmpty() && m_socket->peek(4) == "GET ") {
        if (!m_socket->peek(HttpParser::maxHeaderBytes).contains("\r\n\r\n"))
            return;
        if (tryUpgrade())
            return;
    }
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
    request.peer = m_socket->peerAddress().toString();
    const bool keepAlive = request.keepAlive();
    const HttpResponse response = m_handler(request);
    // The lambda holds its own copy of the response, and `this` as context means a connection
    // deleted while waiting is not called back.
    if (response.gate)
        connect(response.gate, &QObject::destroyed, this, [this, keepAlive, response]() { answer(keepAlive, response); });
    else
        answer(keepAlive, response);
}

void HttpConnection::answer(bool keepAlive, const HttpResponse &response)
{
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, this, [this, keepAlive, response]() { finish(keepAlive, response); });
    else
        finish(keepAlive, response);
}

void HttpConnection::finish(bool keepAlive, const HttpResponse &response)
{
    // The socket may have gone while the answer waited for its gate or delay.
    if (!m_socket)
        return;
    if (response.drop) {
        m_socket->abort();
        return;
    }
    m_socket->write(response.serialize(keepAlive));
    // Without keep-alive m_busy stays set, so requests pipelined behind this one are not handled.
    if (!keepAlive) {
        m_socket->disconnectFromHost();
        return;
    }
    m_busy = false;
    processNext();
}
