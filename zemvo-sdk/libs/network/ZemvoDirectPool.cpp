#include "ZemvoDirectPool.h"

#include "ZemvoDirectConnection.h"
#include "ZemvoDirectReply.h"

#include <QIODevice>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QTimer>

#include <utility>

namespace {

// Fields the pool writes itself, whatever the request says.
bool ownField(const QByteArray &name)
{
    for (const char *own : {"host", "content-length", "connection", "transfer-encoding", "accept-encoding"}) {
        if (name.compare(own, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A name or value that could end the field early would let it write fields
// (or a request) of its own.
bool safeField(const QByteArray &text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

bool buildHead(const QNetworkRequest &request, qint64 bodySize, QByteArray *head)
{
    const QUrl url = request.url();
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port(443) != 443)
        host += ':' + QByteArray::number(url.port());
    *head = "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const QByteArray &name : request.rawHeaderList()) {
        const QByteArray value = request.rawHeader(name);
        if (!safeField(name) || !safeField(value) || !safeField(target))
            return false;
        if (!ownField(name))
            *head += name + ": " + value + "\r\n";
    }
    *head += "Content-Length: " + QByteArray::number(bodySize) + "\r\nConnection: Keep-Alive\r\n\r\n";
    return true;
}

} // namespace

ZemvoDirectPool::ZemvoDirectPool(QNetworkAccessManager *manager)
    : QObject(manager)
    , m_manager(manager)
{
}

bool ZemvoDirectPool::takes(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                            QIODevice *body)
{
    return operation == QNetworkAccessManager::PostOperation
           && request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && body
           && !body->isSequential() && body->size() >= 0 && body->size() <= maxBodyBytes;
}

bool ZemvoDirectPool::proxyFor(const QUrl &url, QNetworkProxy *proxy) const
{
    if (m_manager->proxy().type() != QNetworkProxy::DefaultProxy) {
        *proxy = m_manager->proxy();
        return true;
    }
    const QNetworkProxyQuery query(url);
    const QList<QNetworkProxy> candidates = m_manager->proxyFactory()
                                                ? m_manager->proxyFactory()->queryProxy(query)
                                                : QNetworkProxyFactory::proxyForQuery(query);
    if (candidates.isEmpty()) {
        *proxy = QNetworkProxy(QNetworkProxy::NoProxy);
        return true;
    }
    for (const QNetworkProxy &candidate : candidates) {
        if (candidate.type() == QNetworkProxy::NoProxy || candidate.type() == QNetworkProxy::HttpProxy
            || candidate.type() == QNetworkProxy::Socks5Proxy) {
            *proxy = candidate;
            return true;
        }
    }
    return false;
}

// The cookies the manager's jar holds for the target go along, as Qt's
// stack sends them.
QNetworkRequest ZemvoDirectPool::withCookies(const QNetworkRequest &original) const
{
    QNetworkRequest request = original;
    if (request.attribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Automatic).toInt()
        != QNetworkRequest::Automatic)
        return request;
    const QList<QNetworkCookie> cookies = m_manager->cookieJar()->cookiesForUrl(request.url());
    if (!cookies.isEmpty())
        request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));
    return request;
}

QNetworkReply *ZemvoDirectPool::post(const QNetworkRequest &original, QIODevice *body)
{
    const QNetworkRequest request = withCookies(original);
    const qint64 size = body->size();
    if (!body->isOpen())
        body->open(QIODevice::ReadOnly);
    body->reset();
    QByteArray head;
    const bool headOk = buildHead(request, size, &head);
    // The body is read straight behind the head, where it is written from.
    QByteArray message = head;
    int filled = head.size();
    message.resize(int(head.size() + size));
    while (headOk && filled < message.size()) {
        const qint64 got = body->read(message.data() + filled, message.size() - filled);
        if (got <= 0)
            break;
        filled += int(got);
    }
    auto *reply = new ZemvoDirectReply(request, message, m_manager);
    if (!headOk || filled != message.size()) {
        // Finished on the next turn of the loop, as Qt's replies never
        // finish inside post().
        const QString why = headOk ? tr("The request body could not be read") : tr("Invalid request header field");
        QTimer::singleShot(0, reply, [reply, why]() { reply->failed(QNetworkReply::ProtocolInvalidOperationError, why); });
        return reply;
    }
    Queue &queue = queueFor(reply);
    if (queue.replies.empty() && startAtOnce(reply))
        return reply;
    queue.replies.push_back(reply);
    scheduleDispatch();
    return reply;
}

void ZemvoDirectPool::preConnect(const QString &host, quint16 port, const QSslConfiguration &tls)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPort(port);
    QNetworkProxy proxy;
    if (!proxyFor(url, &proxy))
        return; // the post itself reports it
    int count = 0;
    for (ZemvoDirectConnection *connection : qAsConst(m_connections)) {
        if (!connection->serves(host, port, tls, proxy))
            continue;
        if (!connection->isBusy())
            return;
        ++count;
    }
    if (count < connectionsPerTarget)
        open(host, port, tls, proxy)->connectEarly();
}

ZemvoDirectPool::Queue &ZemvoDirectPool::queueFor(const ZemvoDirectReply *reply)
{
    const QUrl url = reply->url();
    const QString host = url.host().toLower();
    const quint16 port = quint16(url.port(443));
    const QSslConfiguration tls = reply->request().sslConfiguration();
    for (Queue &queue : m_queues) {
        if (queue.port == port && queue.host == host && queue.tls == tls)
            return queue;
    }
    m_queues.push_back(Queue{host, port, tls, {}});
    return m_queues.back();
}

void ZemvoDirectPool::scheduleDispatch()
{
    if (std::exchange(m_dispatchScheduled, true))
        return;
    QTimer::singleShot(0, this, [this]() {
        m_dispatchScheduled = false;
        dispatch();
    });
}

// In each queue the posts start in order until one finds no connection:
// those behind it would find none either. Starting a post may finish or
// release others at once and so ask for a dispatch again: that one runs
// after this pass, over the queues as they are then.
void ZemvoDirectPool::dispatch()
{
    if (m_dispatching) {
        m_dispatchAgain = true;
        return;
    }
    m_dispatching = true;
    do {
        m_dispatchAgain = false;
        for (auto queue = m_queues.begin(); queue != m_queues.end();) {
            std::deque<QPointer<ZemvoDirectReply>> &replies = queue->replies;
            while (!replies.empty()) {
                const QPointer<ZemvoDirectReply> reply = replies.front();
                replies.pop_front();
                if (reply && reply->isRunning() && !start(reply)) {
                    replies.push_front(reply);
                    break;
                }
            }
            queue = replies.empty() ? m_queues.erase(queue) : std::next(queue);
        }
    } while (m_dispatchAgain);
    m_dispatching = false;
}

bool ZemvoDirectPool::start(ZemvoDirectReply *reply)
{
    QNetworkProxy proxy;
    if (!proxyFor(reply->url(), &proxy)) {
        reply->failed(QNetworkReply::ProxyNotFoundError, tr("No suitable proxy found"));
        return true;
    }
    ZemvoDirectConnection *connection = connectionFor(reply, proxy);
    if (!connection)
        return false;
    connection->carry(reply);
    return true;
}

bool ZemvoDirectPool::startAtOnce(ZemvoDirectReply *reply)
{
    QNetworkProxy proxy;
    if (!proxyFor(reply->url(), &proxy))
        return false; // failed on the next turn, by the dispatch
    const QUrl url = reply->url();
    const QString host = url.host();
    const quint16 port = quint16(url.port(443));
    const QSslConfiguration tls = reply->request().sslConfiguration();
    for (ZemvoDirectConnection *connection : qAsConst(m_connections)) {
        if (connection->isReadyToWrite() && connection->serves(host, port, tls, proxy)) {
            connection->carry(reply);
            return true;
        }
    }
    return false;
}

// A retried post never goes on a connection that served before; when the
// target has no room for a new one, an idle such connection makes room
// (nothing else would ever release one for it).
ZemvoDirectConnection *ZemvoDirectPool::connectionFor(const ZemvoDirectReply *reply, const QNetworkProxy &proxy)
{
    const QUrl url = reply->url();
    const QString host = url.host();
    const quint16 port = quint16(url.port(443));
    const QSslConfiguration tls = reply->request().sslConfiguration();
    const bool fresh = reply->wasRetried();
    int count = 0;
    ZemvoDirectConnection *spare = nullptr; // idle, but not for this reply
    for (ZemvoDirectConnection *connection : qAsConst(m_connections)) {
        if (!connection->serves(host, port, tls, proxy))
            continue;
        ++count;
        if (connection->isBusy())
            continue;
        if (!(fresh && connection->wasUsed()))
            return connection;
        spare = connection;
    }
    if (count >= connectionsPerTarget) {
        if (!spare)
            return nullptr; // all busy: the next release dispatches again
        close(spare);
    }
    return open(host, port, tls, proxy);
}

ZemvoDirectConnection *ZemvoDirectPool::open(const QString &host, quint16 port, const QSslConfiguration &tls,
                                             const QNetworkProxy &proxy)
{
    auto *connection = new ZemvoDirectConnection(host, port, tls, proxy, this);
    connect(connection, &ZemvoDirectConnection::released, this, &ZemvoDirectPool::onReleased);
    connect(connection, &ZemvoDirectConnection::staleConnection, this, &ZemvoDirectPool::onStale);
    connect(connection, &ZemvoDirectConnection::proxyAuthenticationRequired, this,
            &ZemvoDirectPool::proxyAuthenticationRequired);
    m_connections.append(connection);
    return connection;
}

void ZemvoDirectPool::close(ZemvoDirectConnection *connection)
{
    if (!m_connections.removeOne(connection))
        return;
    connection->disconnect(this);
    connection->deleteLater();
}

void ZemvoDirectPool::onReleased(ZemvoDirectConnection *connection, bool reusable)
{
    if (!reusable)
        close(connection);
    dispatch();
}

// The server closed a kept-alive connection before the post was written:
// the post goes again, once, on a connection of its own. A post already
// written is never sent again here (the connection fails it as lost).
void ZemvoDirectPool::onStale(ZemvoDirectConnection *, ZemvoDirectReply *reply)
{
    if (!reply->takeRetry()) {
        reply->failed(QNetworkReply::RemoteHostClosedError, tr("Connection closed"));
        return;
    }
    queueFor(reply).replies.push_front(reply);
    scheduleDispatch();
}
