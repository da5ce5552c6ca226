#pragma once

#include <QAuthenticator>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

#include <deque>
#include <list>

class QIODevice;
class QSslConfiguration;
class ZemvoDirectConnection;
class ZemvoDirectReply;

// Posts that the access manager hands over instead of sending them through
// Qt's HTTP stack: Qt writes a request's head and body in two writes and
// leaves Nagle's algorithm on, so every small post waits for the server's
// delayed acknowledgement of its head (tens of milliseconds). Here each
// request leaves whole in one write on a kept-alive connection with
// TCP_NODELAY. Connections are kept per host, port, TLS configuration and
// proxy, at most six per such target as Qt keeps; further posts wait for
// one, in order, in a queue of their host, port and TLS configuration (a
// burst of posts waits there without each release looking at every one).
// Lives on the thread of its manager.
class ZemvoDirectPool : public QObject
{
    Q_OBJECT
public:
    static constexpr int connectionsPerTarget = 6;
    // Larger bodies (files) stream through Qt's own stack.
    static constexpr qint64 maxBodyBytes = 1024 * 1024;

    explicit ZemvoDirectPool(QNetworkAccessManager *manager);

    // An HTTPS post whose body is all there and small enough.
    static bool takes(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                      QIODevice *body);
    // The request with its head built from the request's header fields.
    QNetworkReply *post(const QNetworkRequest &request, QIODevice *body);
    // Opens a connection to the target unless one is idle there; the first
    // post it carries judges its chain before anything is written.
    void preConnect(const QString &host, quint16 port, const QSslConfiguration &tls);

    // The proxy a connection to the url uses: the manager's, or when that
    // is the default, the first the application's proxy settings give that
    // can carry TLS.
    // False when the settings name only proxies that cannot.
    bool proxyFor(const QUrl &url, QNetworkProxy *proxy) const;

signals:
    void proxyAuthenticationRequired(const QNetworkProxy &proxy, QAuthenticator *authenticator);

private:
    QNetworkRequest withCookies(const QNetworkRequest &original) const;
    // Waiting posts to one host and port with one TLS configuration.
    struct Queue {
        QString host; // lower case
        quint16 port;
        QSslConfiguration tls;
        std::deque<QPointer<ZemvoDirectReply>> replies;
    };
    Queue &queueFor(const ZemvoDirectReply *reply);
    // Dispatches once on the next turn of the loop, however often asked.
    void scheduleDispatch();
    void dispatch();
    // False when the reply must wait for a connection of its target.
    bool start(ZemvoDirectReply *reply);
    // Writes the reply now when a connection of its target is ready to
    // write (nothing else would happen before post() returns); else false.
    bool startAtOnce(ZemvoDirectReply *reply);
    ZemvoDirectConnection *connectionFor(const ZemvoDirectReply *reply, const QNetworkProxy &proxy);
    ZemvoDirectConnection *open(const QString &host, quint16 port, const QSslConfiguration &tls,
                                const QNetworkProxy &proxy);
    void close(ZemvoDirectConnection *connection);
    void onReleased(ZemvoDirectConnection *connection, bool reusable);
    void onStale(ZemvoDirectConnection *connection, ZemvoDirectReply *reply);

    QNetworkAccessManager *m_manager;
    QList<ZemvoDirectConnection *> m_connections;
    std::list<Queue> m_queues; // a queue stays in place while others come and go
    bool m_dispatchScheduled = false;
    bool m_dispatching = false;
    bool m_dispatchAgain = false; // asked for while dispatching
};
