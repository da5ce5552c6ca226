/*
 * Builds the address for an OpenID Connect code sign-in with PKCE and checks the redirect that
 * answers it. The constructor draws the verifier, state and nonce; authorizationUrl() sends the
 * state, the nonce and the verifier's challenge, and codeOf() compares the returned state with the
 * stored one. Both calls must therefore go to the same object. The verifier itself stays out of
 * the address and is available through its accessor.
 */
#include "OidcAuthorization.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <utility>

namespace {

// Has to stay a multiple of 4, because randomText() fills whole 32-bit words: 32 / 4 = 8 words. As
// base64url without padding, 32 bytes give 43 characters, the shortest verifier PKCE allows.
constexpr int kRandomBytes = 32;
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray randomText()
{
    QByteArray bytes(kRandomBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), kRandomBytes / 4);
    const QByteArray text = bytes.toBase64(kBase64Url);
    bytes.fill('\0');
    return text;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("OidcAuthorization", text);
}

// Scheme, host, port and path: the redirect's identity.
bool sameEndpoint(const QUrl &a, const QUrl &b)
{
    // Scheme and host ignore case, the path does not. A port left out reads as -1, so it differs
    // from the same port written out.
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port() == b.port()
        && a.path() == b.path();
}

} // namespace

OidcAuthorization::OidcAuthorization(Request request)
    : m_request(std::move(request))
    , m_verifier(randomText())
    , m_state(QString::fromLatin1(randomText()))
    , m_nonce(QString::fromLatin1(randomText()))
{
}

OidcAuthorization::~OidcAuthorization()
{
    m_verifier.fill('\0');
}

QByteArray OidcAuthorization::challengeOf(const QByteArray &verifier)
{
    // The hash is taken over the verifier's text as sent, and its raw bytes are encoded, not their
    // hex form.
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256).toBase64(kBase64Url);
}

QUrl OidcAuthorization::authorizationUrl() const
{
    QUrl url(m_request.authorizationEndpoint);
    QUrlQuery query(url);
    // The settings' own parameters first: ours win over any they repeat.
    for (auto it = m_request.extraParams.constBegin(); it != m_request.extraParams.constEnd(); ++it)
        query.addQueryItem(it.key(), it.value().toString());
    const QList<QPair<QString, QString>> ours = {
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("client_id"), m_request.clientId},
        {QStringLiteral("redirect_uri"), m_request.redirect},
        {QStringLiteral("scope"), m_request.scopes},
        {QStringLiteral("state"), m_state},
        {QStringLiteral("nonce"), m_nonce},
        {QStringLiteral("code_challenge"), QString::fromLatin1(challengeOf(m_verifier))},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
    };
    for (const auto &item : ours) {
        // addQueryItem() appends, so without the removal a scope from the settings would travel
        // beside ours.
        query.removeAllQueryItems(item.first);
        query.addQueryItem(item.first, item.second);
    }
    // With no hint in the request, a login_hint from the settings' parameters stays in place.
    if (!m_request.loginHint.isEmpty()) {
        query.removeAllQueryItems(QStringLiteral("login_hint"));
        query.addQueryItem(QStringLiteral("login_hint"), m_request.loginHint);
    }
    // Every value travels percent-encoded, whatever it holds.
    QUrlQuery encoded;
    // QUrlQuery would leave a plus sign as it is, which form decoding reads as a blank; encoded
    // here it travels as %2B.
    for (const auto &item : query.queryItems(QUrl::FullyDecoded))
        encoded.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(item.first)),
                             QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
    url.setQuery(encoded);
    return url;
}

bool OidcAuthorization::isRedirect(const QUrl &url) const
{
    return sameEndpoint(url, QUrl(m_request.redirect));
}

QString OidcAuthorization::codeOf(const QUrl &redirectUrl, QString *error) const
{
    const QUrlQuery query(redirectUrl);
    const auto value = [&query](const char *name) {
        return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    };
    // Checked first, so that an error text from an unrelated address is not shown as the
    // provider's.
    if (!isRedirect(redirectUrl) || value("state") != m_state) {
        *error = tr("The identity provider's answer does not belong to this sign-in.");
        return QString();
    }
    if (query.hasQueryItem(QStringLiteral("iss")) && value("iss") != m_request.issuer) {
        *error = tr("The identity provider's answer comes from another issuer.");
        return QString();
    }
    if (query.hasQueryItem(QStringLiteral("error"))) {
        const QString description = value("error_description");
        *error = tr("The identity provider refused the sign-in: %1")
                     .arg(description.isEmpty() ? value("error") : description);
        return QString();
    }
    // *error is written on failure and left untouched on success, so callers judge by the empty
    // result. The pointer must not be null.
    const QString code = value("code");
    if (code.isEmpty())
        *error = tr("The identity provider's answer carries no sign-in code.");
    return code;
}
