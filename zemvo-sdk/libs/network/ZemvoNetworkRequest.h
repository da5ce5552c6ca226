#pragma once

#include <QMap>
#include <QNetworkRequest>
#include <QString>

// The request template of a worker: User-Agent "Zemvo Desktop" always, and
// with authorization the deployment's Basic credential. A template belongs
// to the thread of its worker.
class ZemvoNetworkRequest : public QNetworkRequest
{
public:
    explicit ZemvoNetworkRequest(bool withAuthorization);
    virtual ~ZemvoNetworkRequest();

    // Replaces the extra headers with the one Authorization header.
    virtual void setBasicAuthorization();

    QMap<QString, QString> headers;
};

// Push-channel login header names.
namespace ZemvoPushHeaders {
extern const char *const apiVersion;
extern const char *const appId;
extern const char *const authToken;
extern const char *const correlationId;
extern const char *const lastMsgId;
extern const char *const legacyDownload;
extern const char *const networkId;
extern const char *const platform;
extern const char *const user;
}
