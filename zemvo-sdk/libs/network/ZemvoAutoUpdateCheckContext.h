#pragma once

#include "ZemvoRequestContext.h"

// The background update check: reads the appcast feed's newest release and,
// when it is newer than the running version, fetches its package and checks
// the package's Ed25519 signature against the signing key. A release counts
// as newer only once its package verified, so nothing unsigned is offered.
//
// Queue it with autoDelete false (the caller releases it on completion): the
// package is fetched by handing the context to the task service again.
class ZemvoAutoUpdateCheckContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoAutoUpdateCheckContext(const QString &appcastUrl, const QString &currentVersion);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    // True when the feed's newest release is newer than currentVersion and
    // its package carried a valid signature by signingKey.
    bool isNewer() const;
    // -1 when a is older than b, 0 when equal, 1 when newer.
    static int compareVersions(const QString &a, const QString &b);

    QString appcastUrl;
    QString currentVersion;
    // Base64 of the maker's 32-byte Ed25519 public key; without it no
    // release is offered.
    QString signingKey;
    QString newVersion;
    QString title;
    QString pubDate;

signals:
    void signalRequestCompleted(ZemvoAutoUpdateCheckContext *context);

private:
    void readFeed();
    void checkPackage();
    // The release is not offered; logged with the reason.
    void refuse(const QString &why);

    QUrl m_packageUrl;
    QString m_packageSignature;
    qint64 m_packageLength = -1;
    bool m_fetchingPackage = false;
    bool m_verified = false;
};
