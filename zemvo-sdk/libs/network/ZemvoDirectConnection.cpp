#include "ZemvoDirectConnection.h"

#include "ZemvoDirectReply.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoPinnedPoster.h"

namespace {

QNetworkReply::NetworkError replyError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError: return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError: return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError: return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError: return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError: return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyProtocolError: return QNetworkReply::UnknownProxyError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

ZemvoDirectConnection::ZemvoDirectConnection(const QString &host, quint16 port, const QSslConfiguration &tls,
                                             const QNetworkProxy &proxy, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_port(port)
    , m_tls(tls)
    , m_proxy(proxy)
    , m_socket(new QSslSocket(this))
{
    m_socket->setProxy(proxy);
    m_socket->setSslConfiguration(tls);
    m_socket->setPeerVerifyName(host);
    // The option takes effect on the connected socket (through any proxy).
    connect(m_socket, &QAbstractSocket::connected, this,
            [this]() { m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    connect(m_socket, &QSslSocket::encrypted, this, &ZemvoDirectConnection::onEncrypted);
    connect(m_socket, qOverload<const QList<QSslError> &>(&QSslSocket::sslErrors), this,
            [this](const QList<QSslError> &errors) {
                if (m_reply) {
                    m_reply->handshakeErrors(errors);
                    return;
                }
                qCCritical(lcNetwork).noquote()
                    << "*** SSL ERRORS (early connection): " + ZemvoPinnedPoster::tlsErrorText(errors);
            });
    connect(m_socket, &QIODevice::readyRead, this, &ZemvoDirectConnection::onReadyRead);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &ZemvoDirectConnection::onFailure);
    connect(m_socket, &QAbstractSocket::disconnected, this, &ZemvoDirectConnection::onFailure);
    connect(m_socket, &QAbstractSocket::proxyAuthenticationRequired, this,
            &ZemvoDirectConnection::proxyAuthenticationRequired);
}

ZemvoDirectConnection::~ZemvoDirectConnection()
{
    m_socket->disconnect(this);
    m_socket->abort();
}

bool ZemvoDirectConnection::serves(const QString &host, quint16 port, const QSslConfiguration &tls,
                                   const QNetworkProxy &proxy) const
{
    return port == m_port && host.compare(m_host, Qt::CaseInsensitive) == 0 && proxy == m_proxy && tls == m_tls;
}

void ZemvoDirectConnection::carry(ZemvoDirectReply *reply)
{
    m_reply = reply;
    m_answer = ZemvoHttpAnswerParser();
    m_written = false;
    connect(reply, &ZemvoDirectReply::abandoned, this, &ZemvoDirectConnection::drop);
    if (m_socket->isEncrypted()) {
        if (m_judged)
            write();
        else
            onEncrypted(); // opened early: judged now, before anything leaves
        return;
    }
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        m_socket->connectToHostEncrypted(m_host, m_port);
}

void ZemvoDirectConnection::connectEarly()
{
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        m_socket->connectToHostEncrypted(m_host, m_port);
}

// A new connection: the listeners judge the chain before the request leaves.
void ZemvoDirectConnection::onEncrypted()
{
    if (!m_reply)
        return; // opened early: the first reply judges it
    m_judged = true;
    if (!m_reply->connectionEncrypted(m_socket->sslConfiguration()))
        return; // refused: the abort dropped the connection
    write();
}

// Flushed at once: the socket would otherwise encrypt and send it only on
// the next turn of the event loop.
void ZemvoDirectConnection::write()
{
    m_written = true;
    m_socket->write(m_reply->message());
    m_socket->flush();
}

void ZemvoDirectConnection::onReadyRead()
{
    const QByteArray bytes = m_socket->readAll();
    if (!m_reply) {
        release(false); // nothing was asked: the connection is out of step
        return;
    }
    const ZemvoHttpAnswerParser::State state = m_written ? m_answer.feed(bytes) : ZemvoHttpAnswerParser::Malformed;
    if (state == ZemvoHttpAnswerParser::Malformed)
        fail(QNetworkReply::ProtocolFailure, tr("Invalid answer from the server"));
    else if (state == ZemvoHttpAnswerParser::Complete)
        complete(m_answer.keepAlive());
}

void ZemvoDirectConnection::onFailure()
{
    if (!m_reply) {
        release(false); // closed while idle
        return;
    }
    // The bytes that came with the close first.
    if (m_socket->bytesAvailable())
        onReadyRead();
    if (!m_reply)
        return;
    if (m_answer.started() && m_answer.closed() == ZemvoHttpAnswerParser::Complete) {
        complete(false);
        return;
    }
    if (m_used && !m_written) {
        // Closed while idle, before this post left: it may go again.
        // Told before the release, which ends the pool's hearing of this.
        emit staleConnection(this, detach());
        release(false);
        return;
    }
    // The post went out and no answer came: the server may have acted on
    // it, so it is never sent again without its owner.
    if (m_written && !m_answer.started())
        m_reply->markAnswerLost();
    const QAbstractSocket::SocketError error = m_socket->error();
    fail(error == QAbstractSocket::UnknownSocketError ? QNetworkReply::RemoteHostClosedError : replyError(error),
         m_socket->errorString());
}

ZemvoDirectReply *ZemvoDirectConnection::detach()
{
    ZemvoDirectReply *reply = m_reply;
    m_reply = nullptr;
    if (reply)
        reply->disconnect(this);
    return reply;
}

// The connection is settled before the reply is told: whoever hears of the
// answer may post again (onto this connection) or drop the manager.
void ZemvoDirectConnection::complete(bool reusable)
{
    m_used = true;
    const ZemvoHttpAnswerParser answer = m_answer;
    const QSslConfiguration tls = m_socket->sslConfiguration();
    QPointer<ZemvoDirectReply> reply = detach();
    release(reusable);
    if (reply)
        reply->answered(answer, tls);
}

void ZemvoDirectConnection::fail(QNetworkReply::NetworkError error, const QString &text)
{
    QPointer<ZemvoDirectReply> reply = detach();
    release(false);
    if (reply)
        reply->failed(error, text);
}

// The reply gave up while carried: whatever the server still sends belongs
// to it, so the connection cannot serve another.
void ZemvoDirectConnection::drop()
{
    detach();
    release(false);
}

void ZemvoDirectConnection::release(bool reusable)
{
    if (!reusable) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    emit released(this, reusable);
}
