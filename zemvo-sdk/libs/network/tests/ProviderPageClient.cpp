/*
 * Walks an identity provider's web sign-in as a chain of blocking requests. signIn() keeps the
 * current URL and gets one finished reply at a time from send(): a redirect moves the URL on, and
 * a 200 page must hold a post form, which is filled in and sent at most once. Cookies stay in the
 * shared access manager, so they carry over from step to step and into a later walk.
 */
#include "ProviderPageClient.h"

#include <QEventLoop>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QUrlQuery>

namespace nettest {

namespace {

constexpr int kStepMs = 20000;
constexpr int kMaxSteps = 20;

} // namespace

ProviderPageClient::ProviderPageClient(const QSslCertificate &authority)
    : m_authority(authority)
{
    m_manager.setCookieJar(new QNetworkCookieJar(&m_manager));
}

// A null `form` sends a GET, otherwise those bytes are posted. The reply comes back finished, and
// the caller must delete it.
QNetworkReply *ProviderPageClient::send(const QUrl &url, const QByteArray *form)
{
    QNetworkRequest request(url);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates({m_authority});
    request.setSslConfiguration(ssl);
    // Redirects are left to signIn(), which has to see each Location and stop before the program's
    // redirect address is requested.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kStepMs);
    QNetworkReply *reply = nullptr;
    if (form) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        reply = m_manager.post(request, *form);
    } else {
        reply = m_manager.get(request);
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return reply;
}

QUrl ProviderPageClient::signIn(const QUrl &start, const QString &redirect, const QString &name,
                                const QString &password)
{
    const QUrl target(redirect);
    QUrl next = start;
    QByteArray form;
    bool formSent = false;
    bool post = false;
    for (int step = 0; step < kMaxSteps; ++step) {
        QNetworkReply *reply = send(next, post ? &form : nullptr);
        reply->deleteLater();
        post = false;
        // Without an HTTP answer (connection refused, time-out) the attribute is missing and reads
        // as 0, which ends the walk below as "HTTP 0".
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400) {
            next = next.resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
            if (next.scheme() == target.scheme() && next.host() == target.host() && next.path() == target.path())
                return next;
            continue;
        }
        m_lastPage = QString::fromUtf8(reply->readAll());
        if (status != 200) {
            m_error = QStringLiteral("HTTP %1 at %2: %3").arg(status).arg(next.path(), m_lastPage.left(400));
            return QUrl();
        }
        const QRegularExpressionMatch action =
            QRegularExpression(QStringLiteral("<form method=\"post\" action=\"([^\"]+)\"")).match(m_lastPage);
        if (!action.hasMatch() || formSent) {
            m_error = QStringLiteral("the page did not lead on: ") + m_lastPage.left(400);
            return QUrl();
        }
        QUrlQuery fields;
        // Encoded by hand first because QUrlQuery leaves "+" alone and a form decoder reads it as
        // a space: "a+b" has to travel as "a%2Bb".
        fields.addQueryItem(QStringLiteral("login"), QString::fromLatin1(QUrl::toPercentEncoding(name)));
        fields.addQueryItem(QStringLiteral("password"), QString::fromLatin1(QUrl::toPercentEncoding(password)));
        form = fields.query(QUrl::FullyEncoded).toLatin1();
        next = next.resolved(QUrl(action.captured(1)));
        formSent = post = true;
    }
    m_error = QStringLiteral("too many redirects");
    return QUrl();
}

} // namespace nettest
