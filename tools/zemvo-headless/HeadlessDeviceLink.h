#pragma once

#include "DeviceBackup.pb.h"
#include "DeviceTransferStats.h"

#include <QJsonObject>
#include <QObject>

#include <memory>

class DeviceLinkKeys;
class DeviceToDevice;
class ZemvoAddDeviceContext;
class ZemvoRegistrationContext;
class ZemvoRequestNewDeviceContext;

// The driver's device-link commands:
//   link-new-device <user>  this installation waits for a hand-over from a
//                           device of the user: answers at once with the
//                           code to enter there; once the root keys came,
//                           adds itself as a device of the user and
//                           reports it all as a "deviceLinked" event; the
//                           next sign-in fills the store from the device
//                           backup that came along;
//   approve-device <code>   the signed-in device hands the device showing
//                           the code its root keys and a device backup.
class HeadlessDeviceLink : public QObject
{
    Q_OBJECT
public:
    explicit HeadlessDeviceLink(QObject *parent = nullptr);
    ~HeadlessDeviceLink() override;

    void linkNewDevice(const QString &user);
    void approveDevice(const QString &code);
    // The device backup of the last link, until a sign-in applied it; null
    // when none waits.
    DeviceBackup *pendingBackup() { return m_hasPendingBackup ? &m_pendingBackup : nullptr; }
    DeviceTransferStats *pendingStats() { return &m_pendingStats; }
    void clearPendingBackup();

signals:
    void signalFinished(QJsonObject outcome);
    void signalEvent(QJsonObject event);

private:
    void linked(ZemvoRequestNewDeviceContext *session, const QString &user);
    void addDevice(ZemvoRequestNewDeviceContext *session, const QString &user, QJsonObject event);
    void deviceAdded(ZemvoAddDeviceContext *context, ZemvoRegistrationContext *registration, QJsonObject event);
    void push(const QByteArray &devicePayload, const QByteArray &messagePayload, QJsonObject outcome);

    // The keys live until their session or job completed; a second link or
    // approval meanwhile is refused.
    std::unique_ptr<DeviceLinkKeys> m_waitingKeys;  // the new device's
    std::unique_ptr<DeviceLinkKeys> m_approvalKeys; // the existing device's
    bool m_waiting = false;
    bool m_approving = false;
    DeviceBackup m_pendingBackup;
    DeviceTransferStats m_pendingStats;
    bool m_hasPendingBackup = false;
};
