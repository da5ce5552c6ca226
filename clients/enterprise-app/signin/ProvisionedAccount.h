#pragma once

// The account of a provisioned sign-up made on this computer: new keys, the
// server's creation (a new user) or reset (an existing one: its devices
// and old keys give way to this computer's) under the sign-up's
// transaction, then the keyed local store and the device salt that later
// sign-ins derive this device from. GUI thread.

#include <QObject>
#include <QString>

class ZemvoRegistrationContext;
class ZemvoRequestContext;

class ProvisionedAccount : public QObject
{
    Q_OBJECT
public:
    enum Kind { Create, Reset };

    ProvisionedAccount(Kind kind, const QString &userName, const QString &transactionId, QObject *parent = nullptr);

    // finished follows, once.
    void start();

signals:
    // text: why it failed, empty on success.
    void finished(bool succeeded, const QString &text);

private:
    void done(ZemvoRequestContext *context, ZemvoRegistrationContext *registration);
    void fail(const QString &text);

    Kind m_kind;
    QString m_userName;
    QString m_transactionId;
};
