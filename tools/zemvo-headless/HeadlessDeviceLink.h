#pragma once

#include <QJsonObject>
#include <QObject>

#include <memory>

class DeviceLinkKeys;
class DeviceToDevice;

// The driver's device-link commands:
//   link-new-device <user>  this installation waits for a hand-over from a
//                           device of the user: answers at once with the
//                           code to enter there, then reports the
//                           hand-over as a "deviceLinked" event;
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

signals:
    void signalFinished(QJsonObject outcome);
    void signalEvent(QJsonObject event);

private:
    void push(const QByteArray &devicePayload, const QByteArray &messagePayload, QJsonObject outcome);

    // The keys live until their session or job completed; a second link or
    // approval meanwhile is refused.
    std::unique_ptr<DeviceLinkKeys> m_waitingKeys;  // the new device's
    std::unique_ptr<DeviceLinkKeys> m_approvalKeys; // the existing device's
    bool m_waiting = false;
    bool m_approving = false;
};
