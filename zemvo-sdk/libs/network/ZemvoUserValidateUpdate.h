#pragma once

#include "ZemvoUserValidationBase.h"

// A signing key the caller already trusts for a user (a room's recorded key
// for a member, the other party's stored key in a one-to-one conversation);
// it comes before the server's key when the user's devices are verified.
struct ZemvoKnownKeyEntry {
    QString serverIDHash;
    QByteArray signingKey; // plain root public key
    bool known = true;
};

// Refreshes known users: their signing keys and devices. Retries a network
// failure up to three times, 3000 ms apart. The owner deletes it after the
// signal.
class ZemvoUserValidateUpdate : public ZemvoUserValidationBase
{
    Q_OBJECT
public:
    ZemvoUserValidateUpdate(const QList<ZemvoCore::ZemvoUser *> &users, bool showSelf, bool forceSigningKeys,
                            int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;
    void addValidationTargets(QJsonObject &json, const QString &appId) override;
    void postProcessResults() override;

    // The validation of one sender (the receive workers ask for one at a
    // time): its first user.
    virtual ZemvoCore::ZemvoUser *validatedSender() const { return users.value(0); }

    QList<ZemvoKnownKeyEntry> knownKeyEntries;
    bool showSelf = false;
    bool forceSigningKeys = false;

signals:
    void signalRequestCompleted(ZemvoUserValidateUpdate *context);
};
