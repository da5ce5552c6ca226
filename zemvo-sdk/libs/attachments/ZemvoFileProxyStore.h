#pragma once

#include "ZemvoObjectStore.h"

#include <QUrl>

class QNetworkAccessManager;

// The server's file proxy: the server keeps the files and the client never
// holds the store's keys. Uploads go under the proxy's upload address,
// downloads come from its download address (<address>/<object>), in the
// store's own protocol. Every request shows the deployment's credential
// and the signed-in session (account, app and session token), as the push
// channel does, over a connection that holds the network's pins.
class ZemvoFileProxyStore : public ZemvoObjectStore
{
public:
    struct Session {
        QByteArray user;  // the account's server ID hash
        QByteArray appId;
        QByteArray token; // the session's token: never logged
        bool isComplete() const { return !user.isEmpty() && !appId.isEmpty() && !token.isEmpty(); }
    };

    ZemvoFileProxyStore(const QUrl &uploadUrl, const QUrl &downloadUrl, const Session &session,
                        QNetworkAccessManager *network);

    // The signed-in session as the core session holds it; incomplete when
    // no one is signed in.
    static Session activeSession();

    QNetworkReply *send(const QByteArray &method, const QString &object, const QUrlQuery &query,
                        const QByteArray &body,
                        const QList<QPair<QByteArray, QByteArray>> &headers = {}) const override;
    QString domain() const override { return m_download.host(); }

private:
    QUrl m_upload, m_download;
    QList<QPair<QByteArray, QByteArray>> m_credentials;
    QNetworkAccessManager *m_network; // not owned
};
