#pragma once

#include "ZemvoAccountRequestContext.h"

// A new account for the user the provisioning transaction named, with this
// installation as its first device ("/createAccount.php").
class ZemvoCreateAccountContext : public ZemvoAccountRequestContext
{
    Q_OBJECT
public:
    // Takes both records; an empty challenge is not sent.
    ZemvoCreateAccountContext(ZemvoRegistrationContext *registration, ZemvoRegistrationUser *user,
                              ZemvoRegistrationDevice *device, const QString &userName,
                              const QString &challenge = QString());

    void dbDownloadStarted(bool started) override { emit signalDbDownloadStarted(started); }

    QString challenge;

signals:
    void signalDbDownloadStarted(bool started);
    void signalRequestCompleted(ZemvoCreateAccountContext *context);

protected:
    void addChallenge(QJsonObject &json) const override;
    QString localFailureText() const override;
    void emitCompleted() override { emit signalRequestCompleted(this); }
};
