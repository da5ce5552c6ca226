#pragma once

#include "ZemvoRequestContext.h"
#include "ZemvoUserStatusResponse.h"

namespace ZemvoCore {
class ZemvoConvo;
}

// Asks the server for the current state of users (active, suspended,
// federation, devices, bot, network, signing key, security level, last
// activity) and updates their rows. Results are parsed into `responses`.
class ZemvoGetUserStatusContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    // Queries the conversation's members other than the signed-in user
    // whose refresh is due.
    ZemvoGetUserStatusContext(ZemvoCore::ZemvoConvo *convo, int requestId);
    // Queries each listed user when includeAll or forceKeyUpdate is set,
    // else only those other than the signed-in user whose refresh is due.
    // Both then add the signed-in user when its refresh is due.
    ZemvoGetUserStatusContext(const QList<ZemvoCore::ZemvoUser *> &users, bool includeAll, int requestId,
                              bool forceKeyUpdate);
    ~ZemvoGetUserStatusContext() override;

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;
    bool fillRequestJson(QJsonObject &json) override;
    bool processResponseJson(QJsonObject &json) override;

    // The application clock's seconds; -1 without a clock.
    static qint64 clockNow();
    static constexpr qint64 refreshInterval = 1800;

    ZemvoCore::ZemvoConvo *convo = nullptr; // not owned
    QList<ZemvoCore::ZemvoUser *> users;
    QList<ZemvoUserStatusResponse *> responses; // taken over by the consumer
    bool forceKeyUpdate;

signals:
    void signalRequestCompleted(ZemvoGetUserStatusContext *context);

private:
    void addSelfWhenDue(qint64 now);
    ZemvoCore::ZemvoUser *requestedUser(const QString &uname) const;
    void applyToUser(ZemvoCore::ZemvoUser *user, const QJsonObject &entry, qint64 idle, const QString &ownNetwork);
    QStringList m_unames; // the server hash sent for each user, in order
};
