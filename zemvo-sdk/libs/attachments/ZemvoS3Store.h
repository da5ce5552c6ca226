/*
 * Declares the object store that signs its own requests: it joins an endpoint and a bucket with a
 * signer and a borrowed access manager, and callers reach it through the ZemvoObjectStore
 * interface.
 */
#pragma once

#include "ZemvoObjectStore.h"
#include "ZemvoS3Signer.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// One bucket of an S3-compatible store, addressed path-style
// (<endpoint>/<bucket>/<object>), every request signed.
class ZemvoS3Store : public ZemvoObjectStore
{
public:
    ZemvoS3Store(const QUrl &endpoint, const QString &bucket, const QString &accessKey, const QByteArray &secret,
                 const QString &region, QNetworkAccessManager *network);

    // Each call signs afresh with the current time, so a retry needs a new call.
    QNetworkReply *send(const QByteArray &method, const QString &object, const QUrlQuery &query,
                        const QByteArray &body,
                        const QList<QPair<QByteArray, QByteArray>> &headers = {}) const override;

    // The host alone, without port or bucket.
    QString domain() const override { return m_endpoint.host(); }
    QString bucket() const { return m_bucket; }

private:
    QUrl m_endpoint;
    QString m_bucket;
    ZemvoS3Signer m_signer;
    // Must outlive the last send.
    QNetworkAccessManager *m_network; // not owned
};
