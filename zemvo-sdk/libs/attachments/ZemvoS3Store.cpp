/*
 * Builds the path-style URL of an object, has the request prepared and signed, and passes it to
 * the access manager. The reply goes back to the caller, who watches and deletes it.
 */
#include "ZemvoS3Store.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

ZemvoS3Store::ZemvoS3Store(const QUrl &endpoint, const QString &bucket, const QString &accessKey,
                           const QByteArray &secret, const QString &region, QNetworkAccessManager *network)
    : m_endpoint(endpoint), m_bucket(bucket), m_signer(accessKey, secret, region), m_network(network)
{
}

QNetworkReply *ZemvoS3Store::send(const QByteArray &method, const QString &object, const QUrlQuery &query,
                                  const QByteArray &body, const QList<QPair<QByteArray, QByteArray>> &headers) const
{
    QUrl url = m_endpoint;
    QString path = url.path();
    // An endpoint path of "/s3" or "/s3/" both lead to "/s3/<bucket>/<object>".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + m_bucket + QLatin1Char('/') + object);
    url.setQuery(query);
    QNetworkRequest request = prepare(url, method, headers);
    // Signed last, because the signature covers the final URL and the hash of the body sent below.
    m_signer.sign(request, method, ZemvoS3Signer::sha256Hex(body));
    return m_network->sendCustomRequest(request, method, body);
}
