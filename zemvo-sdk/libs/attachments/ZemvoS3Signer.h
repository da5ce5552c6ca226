#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

class QNetworkRequest;

// AWS Signature Version 4 for the object store: signs a request's method,
// path, query, host, payload hash and time with the store's secret.
class ZemvoS3Signer
{
public:
    ZemvoS3Signer(const QString &accessKey, const QByteArray &secret, const QString &region);
    ~ZemvoS3Signer();

    // Sets x-amz-date, x-amz-content-sha256 and Authorization on the
    // request, whose URL must be final. payloadSha256Hex: the lower-case
    // hex SHA-256 of the body ("UNSIGNED-PAYLOAD" is not used).
    void sign(QNetworkRequest &request, const QByteArray &method, const QByteArray &payloadSha256Hex,
              const QDateTime &nowUtc = QDateTime::currentDateTimeUtc()) const;

    static QByteArray sha256Hex(const QByteArray &bytes);
    // RFC 3986 encoding as the signature wants it; '/' kept when asked.
    static QByteArray uriEncode(const QByteArray &text, bool keepSlash);

private:
    QByteArray canonicalQuery(const QUrl &url) const;

    QString m_accessKey;
    QByteArray m_secret; // wiped when the signer goes
    QString m_region;
};
