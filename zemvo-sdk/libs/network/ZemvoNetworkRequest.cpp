/*
 * Fills a request template with the client's name and, when asked, the Basic credential. The
 * headers map is copied into the raw headers once, during construction, so a later change to the
 * map does not reach the request by itself.
 */
#include "ZemvoNetworkRequest.h"

#include "ZemvoProcessValues.h"

ZemvoNetworkRequest::ZemvoNetworkRequest(bool withAuthorization)
{
    setRawHeader("User-Agent", "Zemvo Desktop");
    if (withAuthorization) {
        // Called from the constructor, so this class's version runs even when a subclass overrides
        // it.
        setBasicAuthorization();
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            setRawHeader(it.key().toLocal8Bit(), it.value().toLocal8Bit());
    }
    setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, true);
}

ZemvoNetworkRequest::~ZemvoNetworkRequest() = default;

void ZemvoNetworkRequest::setBasicAuthorization()
{
    const QByteArray credential = ZemvoProcessValues::instance().requestCredential;
    headers.clear();
    headers.insert(QStringLiteral("Authorization"),
                   QStringLiteral("Basic ") + QString::fromLatin1(credential.toBase64()));
}

namespace ZemvoPushHeaders {
// A const at namespace scope is normally private to its source file; the extern declarations in
// the included header make these names visible to others.
const char *const apiVersion = "zemvo-api-version";
const char *const appId = "zemvo-appid";
const char *const authToken = "zemvo-auth-token";
const char *const correlationId = "zemvo-correlation-id";
const char *const lastMsgId = "zemvo-last-msg-id";
const char *const legacyDownload = "legacy-download";
const char *const networkId = "zemvo-network-id";
const char *const platform = "zemvo-platform";
const char *const user = "zemvo-user";
}
