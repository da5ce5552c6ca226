/*
 * Checks object names against a fixed alphabet and builds the requests a store sends, with a
 * timeout, manual redirects and a default body type.
 */
#include "ZemvoObjectStore.h"

#include <QRegularExpression>
#include <QUrl>

namespace {
// Qt counts this from the last bytes moved, so a long transfer goes on while data flows.
constexpr int transferTimeoutMs = 60 * 1000;
}

bool ZemvoObjectStore::isValidObjectName(const QString &name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return allowed.match(name).hasMatch();
}

QNetworkRequest ZemvoObjectStore::prepare(const QUrl &url, const QByteArray &method,
                                          const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    bool typed = false;
    for (const auto &header : headers) {
        request.setRawHeader(header.first, header.second);
        // Compared without case, so a caller's "content-type" also keeps the default below away.
        typed = typed || header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    if (!typed && (method == "PUT" || method == "POST"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    return request;
}
