/*
 * Fetches the JWK set with a single GET and keeps its "keys" array for the caller. fetch() reports
 * through finished(), at once for an address that is not https, else from replied(); keys() is
 * worth reading only after a finished() with an empty error.
 */
#include "OidcKeySet.h"

#include "SignInLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
constexpr qint64 kMaxAnswerBytes = 256 * 1024;
}

OidcKeySet::OidcKeySet(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    m_manager->setCookieJar(nullptr);
}

void OidcKeySet::fetch(const QString &jwksUri, int timeoutMs)
{
    const QUrl address(jwksUri);
    if (address.scheme() != QLatin1String("https") || address.host().isEmpty()) {
        // Emitted inside fetch(), so a listener must be connected before the call.
        emit finished(tr("The identity provider publishes no keys at a secure address."));
        return;
    }
    QNetworkRequest request(address);
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &OidcKeySet::replied);
}

void OidcKeySet::replied()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    reply->deleteLater();
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A longer answer is cut at 262144 bytes; a JSON object cut short does not parse, yields an
    // empty object and is refused below for want of "keys".
    const QJsonObject json = QJsonDocument::fromJson(reply->read(kMaxAnswerBytes)).object();
    // A redirect is not followed and is no network error, so the status test is what turns a 302
    // away.
    if (reply->error() != QNetworkReply::NoError || httpStatus != 200 || !json.value(QStringLiteral("keys")).isArray()) {
        qCWarning(lcSignIn).noquote() << "OIDC KEYS: Request failed, HTTP status " + QString::number(httpStatus) + ", "
                                             + reply->errorString();
        emit finished(tr("The identity provider's keys could not be read."));
        return;
    }
    m_keys = json.value(QStringLiteral("keys")).toArray();
    qCInfo(lcSignIn).noquote() << "OIDC KEYS: " + QString::number(m_keys.size()) + " published key(s).";
    emit finished(QString());
}
