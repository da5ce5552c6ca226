#pragma once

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
class ZemvoS3Store
{
public:
    ZemvoS3Store(const QUrl &endpoint, const QString &bucket, const QString &accessKey, const QByteArray &secret,
                 const QString &region, QNetworkAccessManager *network);

    // Object names are the guids the program makes: letters, digits, '-'
    // and '_' only, so no name can leave the bucket or a local folder.
    static bool isValidObjectName(const QString &name);

    QNetworkReply *send(const QByteArray &method, const QString &object, const QUrlQuery &query,
                        const QByteArray &body, const QList<QPair<QByteArray, QByteArray>> &headers = {}) const;

    QString domain() const { return m_endpoint.host(); }
    QString bucket() const { return m_bucket; }

    // Bodies of at most this many bytes go in one PUT; larger files go in
    // parts of this size.
    static constexpr qint64 partSize = 8 * 1024 * 1024;

private:
    QUrl m_endpoint;
    QString m_bucket;
    ZemvoS3Signer m_signer;
    QNetworkAccessManager *m_network; // not owned
};
