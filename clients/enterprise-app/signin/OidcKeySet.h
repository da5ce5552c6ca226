#pragma once

// The provider's published signing keys (its JWK set at the discovery
// document's "jwks_uri"), fetched over HTTPS against the system trust
// store, without cookies or redirects, for the check of an RS256 ID token.
// GUI thread.

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

class OidcKeySet : public QObject
{
    Q_OBJECT
public:
    explicit OidcKeySet(QObject *parent = nullptr);

    void fetch(const QString &jwksUri, int timeoutMs);
    const QJsonArray &keys() const { return m_keys; }

signals:
    // error: empty when the set came.
    void finished(const QString &error);

private:
    void replied();

    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QJsonArray m_keys;
};
