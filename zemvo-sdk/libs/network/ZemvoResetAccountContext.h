#pragma once

#include "ZemvoAccountRequestContext.h"

// The account of the user the provisioning transaction named starts over
// with new keys, this installation its only device ("/resetAccount.php").
class ZemvoResetAccountContext : public ZemvoAccountRequestContext
{
    Q_OBJECT
public:
    // Takes both records.
    ZemvoResetAccountContext(ZemvoRegistrationContext *registration, ZemvoRegistrationUser *user,
                             ZemvoRegistrationDevice *device, const QString &userName);

    void dbDownloadStarted(bool started) override { emit signalDbDownloadStarted(started); }

signals:
    void signalDbDownloadStarted(bool started);
    void signalRequestCompleted(ZemvoResetAccountContext *context);

protected:
    QString localFailureText() const override;
    void emitCompleted() override { emit signalRequestCompleted(this); }
};
