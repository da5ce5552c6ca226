/*
 * Signs requests with AWS Signature Version 4. sign writes the request out in canonical form,
 * hashes that into the string to sign, derives a key from the secret and puts the final HMAC into
 * the Authorization header. The store builds the same text from what it receives, so encoding,
 * order and line breaks must match byte for byte.
 */
#include "ZemvoS3Signer.h"

#include "ZemvoDigest.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <algorithm>
#include <cstring>

namespace {

QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    // Qt takes the message first and the key second, the reverse of this function's parameters.
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

void wipe(QByteArray &bytes)
{
    // Unlike a plain memset before a release, explicit_bzero is not optimised away.
    if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace

ZemvoS3Signer::ZemvoS3Signer(const QString &accessKey, const QByteArray &secret, const QString &region)
    : m_accessKey(accessKey), m_secret(secret), m_region(region.isEmpty() ? QStringLiteral("us-east-1") : region)
{
}

ZemvoS3Signer::~ZemvoS3Signer()
{
    wipe(m_secret);
}

QByteArray ZemvoS3Signer::sha256Hex(const QByteArray &bytes)
{
    return ZemvoDigest::hash(bytes, ZemvoDigest::Sha256).toHex();
}

QByteArray ZemvoS3Signer::uriEncode(const QByteArray &text, bool keepSlash)
{
    // Letters and digits stay as they are; a space becomes %20, not '+'. A slash stays in a path
    // but becomes %2F in query names and values.
    return text.toPercentEncoding(keepSlash ? QByteArray("/-_.~") : QByteArray("-_.~"), QByteArray());
}

QByteArray ZemvoS3Signer::canonicalQuery(const QUrl &url) const
{
    QList<QPair<QByteArray, QByteArray>> items;
    // Decoded first, so that escapes already in the URL are not escaped twice.
    const auto pairs = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &pair : pairs)
        items.append({uriEncode(pair.first.toUtf8(), false), uriEncode(pair.second.toUtf8(), false)});
    // Sorted after encoding, by name and then value: uploadId=X&partNumber=2 becomes
    // partNumber=2&uploadId=X.
    std::sort(items.begin(), items.end());
    QByteArray query;
    for (const auto &item : qAsConst(items)) {
        if (!query.isEmpty())
            query += '&';
        query += item.first + '=' + item.second;
    }
    return query;
}

void ZemvoS3Signer::sign(QNetworkRequest &request, const QByteArray &method, const QByteArray &payloadSha256Hex,
                         const QDateTime &nowUtc) const
{
    const QUrl url = request.url();
    // The 'Z' is literal text and converts nothing, so nowUtc must already be in UTC.
    const QByteArray amzDate = nowUtc.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    const QByteArray day = amzDate.left(8);
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    const int port = url.port(-1);
    // A default port stays out, as in the Host header Qt sends: https on 443 signs the bare host,
    // on 9000 the host with ":9000".
    if (port != -1 && !((url.scheme() == QLatin1String("http") && port == 80)
                        || (url.scheme() == QLatin1String("https") && port == 443)))
        host += ':' + QByteArray::number(port);
    const QByteArray path = uriEncode(url.path(QUrl::FullyDecoded).toUtf8(), true);
    const QByteArray signedHeaders = "host;x-amz-content-sha256;x-amz-date";
    const QByteArray canonical = method + '\n' + (path.isEmpty() ? QByteArray("/") : path) + '\n'
                                 + canonicalQuery(url) + '\n' + "host:" + host + '\n'
                                 + "x-amz-content-sha256:" + payloadSha256Hex + '\n' + "x-amz-date:" + amzDate
                                 + '\n' + '\n' + signedHeaders + '\n' + payloadSha256Hex;
    const QByteArray scope = day + '/' + m_region.toUtf8() + "/s3/aws4_request";
    const QByteArray toSign = "AWS4-HMAC-SHA256\n" + amzDate + '\n' + scope + '\n' + sha256Hex(canonical);
    // Each result keys the next step, which binds the final key to one day, one region and the s3
    // service.
    QByteArray key = hmac("AWS4" + m_secret, day);
    key = hmac(key, m_region.toUtf8());
    key = hmac(key, "s3");
    key = hmac(key, "aws4_request");
    const QByteArray signature = hmac(key, toSign).toHex();
    wipe(key);
    // These headers must carry exactly the values signed above.
    request.setRawHeader("x-amz-date", amzDate);
    request.setRawHeader("x-amz-content-sha256", payloadSha256Hex);
    request.setRawHeader("Authorization", "AWS4-HMAC-SHA256 Credential=" + m_accessKey.toUtf8() + '/' + scope
                                              + ", SignedHeaders=" + signedHeaders + ", Signature=" + signature);
}
