#pragma once

// This computer as a new device of an existing account, linked by another
// device of the account: it shows a code (and its QR code) that the person
// approves on the other device, which then hands over the account's root
// keys and a device backup through the server. With the keys this computer
// adds itself as a device of the account; the controller then signs in
// from the key cache the addition wrote, filling the store from the
// backup. A refusal on the other device sends nothing, so the wait ends by
// its limit. GUI thread; the link session runs on the task worker.

#include "DeviceBackup.pb.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

class DeviceLinkKeys;
class ZemvoAddDeviceContext;
class ZemvoRegistrationContext;
class ZemvoRequestNewDeviceContext;

class NewDeviceLink : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int state READ state NOTIFY changed)
    Q_PROPERTY(QString user READ user NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(QString spacedCode READ spacedCode NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    enum State {
        Idle,
        Waiting,   // the code shows; no approval yet
        Receiving, // approved: the history comes
        Adding,    // the keys came: this computer adds itself
        SigningIn, // added: the sign-in restores the history
        Failed,
    };
    Q_ENUM(State)

    static constexpr std::chrono::minutes kDefaultWaitLimit{5};
    // A dropped session connects again this many times before the link
    // fails; each connection that succeeds restores the allowance.
    static constexpr int kReconnects = 4;

    // clientVersion: the product version with a leading "v".
    explicit NewDeviceLink(QString clientVersion, QObject *parent = nullptr);
    ~NewDeviceLink() override;

    // How long the code waits for an approval; a running wait starts again
    // with it.
    void setWaitLimit(std::chrono::milliseconds limit);
    std::chrono::milliseconds waitLimit() const { return m_waitLimit; }

    int state() const { return m_state; }
    QString user() const { return m_user; }
    QString code() const { return m_code; }
    QString spacedCode() const;
    QString statusText() const;
    QString errorText() const { return m_error; }
    // The device backup that came, for the sign-in that restores it; false
    // when none came.
    bool takeBackup(DeviceBackup *backup);

public slots:
    // Shows a new code for the user's other devices to approve.
    void start(const QString &user);
    // Stops waiting; the code is no longer approvable.
    void cancel();
    // The sign-in that followed the addition ended (ok: it reached the
    // account); the link is over.
    void signInEnded(bool ok);

signals:
    void changed();
    // This computer is now a device of the user: the controller signs in.
    void signalLinked(const QString &user);

private:
    void setState(State state);
    void fail(const QString &text);
    void waitExpired();
    void sessionDone(ZemvoRequestNewDeviceContext *session);
    void addDevice(ZemvoRequestNewDeviceContext *session);
    void deviceAdded(ZemvoAddDeviceContext *context, ZemvoRegistrationContext *registration);
    void abortSession();

    QString m_clientVersion;
    std::chrono::milliseconds m_waitLimit = kDefaultWaitLimit;
    QTimer m_wait;
    // Shared with the session's clean-up: the session reads the keys on
    // its worker until it is gone.
    std::shared_ptr<DeviceLinkKeys> m_keys;
    QPointer<ZemvoRequestNewDeviceContext> m_session;
    State m_state = Idle;
    QString m_user;
    QString m_code;
    QString m_error;
    int m_conversations = 0;
    int m_messages = 0;
    DeviceBackup m_backup;
    bool m_hasBackup = false;
};
