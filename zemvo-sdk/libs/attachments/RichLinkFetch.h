#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// What one link preview may cost: the time for a whole fetch (redirects
// included), the bytes of a page and of a picture, and the redirects.
struct RichLinkLimits
{
    int timeoutMs = 10000;
    qint64 pageBytes = 2 * 1024 * 1024;
    qint64 imageBytes = 1024 * 1024;
    int redirects = 5;
};

// One GET of a link preview's page or picture, only over http and https
// (redirects included), cut off at its byte limit and its time limit.
class RichLinkFetch : public QObject
{
    Q_OBJECT

public:
    RichLinkFetch(QNetworkAccessManager *nam, const RichLinkLimits &limits, qint64 byteLimit, QObject *parent);
    void start(const QUrl &url);
    static bool isWebUrl(const QUrl &url);

signals:
    // ok false: refused scheme, network error, too big, too slow, too many redirects.
    void done(bool ok, const QByteArray &body, const QUrl &finalUrl);

private:
    void get(const QUrl &url);
    void onReadyRead();
    void onFinished();
    void fail(const char *why);
    void finish(bool ok);

    QNetworkAccessManager *m_nam;
    RichLinkLimits m_limits;
    qint64 m_byteLimit;
    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    QByteArray m_body;
    QUrl m_url;
    int m_redirects = 0;
    bool m_finished = false;
};
