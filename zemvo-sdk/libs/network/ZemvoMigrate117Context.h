#pragma once

#include "ZemvoRequestContext.h"

#include <memory>

namespace ZemvoCore {
class ZemvoSession;
}

// MIGRATE TO 117: moves an account that still holds the seed of the older
// server interface to the current one. It gives the account a fresh
// refresh key, opens a session for it and sends the seed with the key's
// credential; when the server accepts, the seed is emptied. Only the
// sign-in creates it.
class ZemvoMigrate117Context : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoMigrate117Context(const QString &password, int appVersion);
    ~ZemvoMigrate117Context() override;

    bool checkPreconditions() override;
    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    QString password;
    int appVersion = 0;
    std::shared_ptr<ZemvoCore::ZemvoSession> session;
    QByteArray seed;
    QByteArray newRefreshKey;

signals:
    void signalRequestCompleted(ZemvoMigrate117Context *context);

private:
    bool fail(const QString &text);
    // The new refresh key sealed at its account column (empty on failure).
    QByteArray sealedRefreshKey() const;

    bool m_step = false; // the handshake opened the session; the step follows
};
