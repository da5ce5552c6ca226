/*
 * Downloads one web address into memory within limits on time, bytes and redirects, and reports
 * the outcome through the done signal. After start arms the timer, get sends the request and the
 * reply's signals drive the rest; a redirect leads back into get under the same timer and count.
 * Failures go through fail and everything ends in finish, where m_finished blocks later events.
 * The redirect count and that flag are not reset, so each object serves one fetch.
 */
#include "RichLinkFetch.h"

#include "ZemvoConstants.h"
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFileTransfer)

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

RichLinkFetch::RichLinkFetch(QNetworkAccessManager *nam, const RichLinkLimits &limits, qint64 byteLimit,
                             QObject *parent)
    : QObject(parent)
    , m_nam(nam)
    , m_limits(limits)
    , m_byteLimit(byteLimit)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { fail("took too long"); });
}

bool RichLinkFetch::isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void RichLinkFetch::start(const QUrl &url)
{
    // Armed here and not in get, so that all redirects share one time allowance.
    m_timer.start(m_limits.timeoutMs);
    get(url);
}

void RichLinkFetch::get(const QUrl &url)
{
    m_url = url;
    m_body.clear();
    // This check also covers redirect targets. A refusal emits done before start returns, so
    // callers must connect first.
    if (!isWebUrl(url)) {
        fail("not a web address");
        return;
    }
    QNetworkRequest request(url);
    // Redirects are followed here, so that each target is checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, ZemvoConstants::linkPreviewUserAgent());
    m_reply = m_nam->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &RichLinkFetch::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &RichLinkFetch::onFinished);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        // A missing length reads as 0 and passes; the bytes are then counted as they arrive.
        const qint64 announced = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() : 0;
        if (announced > m_byteLimit)
            fail("too big");
    });
}

void RichLinkFetch::onReadyRead()
{
    if (!m_reply)
        return;
    // Asking for one byte beyond the limit shows an oversized body without storing more of it:
    // exactly m_byteLimit bytes pass, one more fails.
    m_body += m_reply->read(m_byteLimit + 1 - m_body.size());
    if (m_body.size() > m_byteLimit)
        fail("too big");
}

void RichLinkFetch::onFinished()
{
    if (m_finished || !m_reply)
        return;
    QNetworkReply *reply = m_reply;
    reply->deleteLater();
    m_reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400) {
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        // With a limit of 5, five redirects are followed and the sixth fails.
        if (target.isEmpty() || ++m_redirects > m_limits.redirects) {
            fail("too many redirects");
            return;
        }
        get(m_url.resolved(target));
        return;
    }
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        fail("no answer");
        return;
    }
    // Takes whatever is still buffered in the reply.
    m_body += reply->read(m_byteLimit + 1 - m_body.size());
    if (m_body.size() > m_byteLimit) {
        fail("too big");
        return;
    }
    finish(true);
}

void RichLinkFetch::fail(const char *why)
{
    if (m_finished)
        return;
    qCInfo(lcFileTransfer) << "LINK METADATA COLLECTOR: fetch given up:" << why;
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        // Cleared and disconnected before abort, which emits finished and would otherwise run
        // onFinished.
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_body.clear();
    finish(false);
}

void RichLinkFetch::finish(bool ok)
{
    // Set before done is emitted, so a handler that re-enters finds the fetch closed.
    m_finished = true;
    m_timer.stop();
    emit done(ok, m_body, m_url);
}
