#include "ZemvoS3Store.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

namespace {
constexpr int transferTimeoutMs = 60 * 1000;
}

ZemvoS3Store::ZemvoS3Store(const QUrl &endpoint, const QString &bucket, const QString &accessKey,
                           const QByteArray &secret, const QString &region, QNetworkAccessManager *network)
    : m_endpoint(endpoint), m_bucket(bucket), m_signer(accessKey, secret, region), m_network(network)
{
}

bool ZemvoS3Store::isValidObjectName(const QString &name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return allowed.match(name).hasMatch();
}

QNetworkReply *ZemvoS3Store::send(const QByteArray &method, const QString &object, const QUrlQuery &query,
                                  const QByteArray &body, const QList<QPair<QByteArray, QByteArray>> &headers) const
{
    QUrl url = m_endpoint;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + m_bucket + QLatin1Char('/') + object);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    bool typed = false;
    for (const auto &header : headers) {
        request.setRawHeader(header.first, header.second);
        typed = typed || header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    if (!typed && (method == "PUT" || method == "POST"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    m_signer.sign(request, method, ZemvoS3Signer::sha256Hex(body));
    return m_network->sendCustomRequest(request, method, body);
}
