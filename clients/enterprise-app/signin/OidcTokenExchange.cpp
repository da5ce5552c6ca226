/*
 * Trades the authorization code for tokens with one form POST. start() refuses an endpoint that is
 * not https before the code or the secret is put in a request, and replied() sorts the outcome: no
 * HTTP answer at all, a refusal by the provider, an unusable 200, or success. finished() carries
 * an empty string only on success; the tokens then lie in members, which the listener must take
 * before the object goes.
 */
#include "OidcTokenExchange.h"

#include "SignInLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace {

constexpr qint64 kMaxAnswerBytes = 256 * 1024;

QByteArray formEncoded(const QList<QPair<QString, QByteArray>> &fields)
{
    QByteArray body;
    for (const auto &field : fields) {
        if (!body.isEmpty())
            body += '&';
        // Each name and value is encoded by itself: "a+b&c" becomes "a%2Bb%26c". Left raw, the
        // plus would be read as a space and the ampersand would start a new field. Values must be
        // UTF-8.
        body += QUrl::toPercentEncoding(field.first) + '=' + QUrl::toPercentEncoding(QString::fromUtf8(field.second));
    }
    return body;
}

} // namespace

OidcTokenExchange::OidcTokenExchange(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    // The provider's session lives in the web view, never in this client.
    m_manager->setCookieJar(nullptr);
}

OidcTokenExchange::~OidcTokenExchange()
{
    for (QString *token : {&accessToken, &refreshToken, &idToken})
        token->fill(QChar(0));
}

void OidcTokenExchange::start(const Form &form, int timeoutMs)
{
    const QUrl endpoint(form.tokenEndpoint);
    if (endpoint.scheme() != QLatin1String("https") || endpoint.host().isEmpty()) {
        emit finished(tr("The identity provider's token address is not a secure address."));
        return;
    }
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    // The redirect must be the one the authorization request named, and the verifier the one made
    // for that request; OidcSignOn takes both from the same sign-in.
    QByteArray body = formEncoded({{QStringLiteral("grant_type"), QByteArrayLiteral("authorization_code")},
                                   {QStringLiteral("code"), form.code.toUtf8()},
                                   {QStringLiteral("redirect_uri"), form.redirect.toUtf8()},
                                   {QStringLiteral("code_verifier"), form.verifier},
                                   {QStringLiteral("client_id"), form.clientId.toUtf8()},
                                   {QStringLiteral("client_secret"), form.clientSecret}});
    m_reply = m_manager->post(request, body);
    body.fill('\0');
    connect(m_reply, &QNetworkReply::finished, this, &OidcTokenExchange::replied);
}

void OidcTokenExchange::replied()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    reply->deleteLater();
    // At most 262144 bytes are read; a longer JSON object is cut, does not parse and leaves json
    // empty.
    QByteArray answer = reply->read(kMaxAnswerBytes);
    const QJsonObject json = QJsonDocument::fromJson(answer).object();
    answer.fill('\0');
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A 400 also sets error(), so status 0 is what tells an unreachable provider from one that
    // refused; the reason of a refusal is read from the body.
    if (reply->error() != QNetworkReply::NoError && httpStatus == 0) {
        qCWarning(lcSignIn).noquote() << "OIDC TOKEN: Request failed, " + reply->errorString();
        emit finished(tr("The identity provider could not be reached: %1").arg(reply->errorString()));
        return;
    }
    if (httpStatus != 200) {
        // The description wins, then the error code, then the status: a 503 without JSON shows
        // "503".
        const QString reason = json.value(QStringLiteral("error_description")).toString(
            json.value(QStringLiteral("error")).toString(QString::number(httpStatus)));
        qCWarning(lcSignIn).noquote() << "OIDC TOKEN: Request failed, HTTP status " + QString::number(httpStatus);
        emit finished(tr("The identity provider refused the sign-in: %1").arg(reason));
        return;
    }
    accessToken = json.value(QStringLiteral("access_token")).toString();
    refreshToken = json.value(QStringLiteral("refresh_token")).toString();
    idToken = json.value(QStringLiteral("id_token")).toString();
    const bool bearer = json.value(QStringLiteral("token_type")).toString().compare(QLatin1String("Bearer"),
                                                                                     Qt::CaseInsensitive) == 0;
    // A missing refresh token is accepted. A transfer broken off after its 200 status also ends
    // here, as a cut body does not parse and gives no tokens.
    if (accessToken.isEmpty() || idToken.isEmpty() || !bearer) {
        emit finished(tr("The identity provider's answer could not be read."));
        return;
    }
    qCInfo(lcSignIn, "OIDC TOKEN: Request succeeded.");
    emit finished(QString());
}
