#pragma once

#include "DeviceLinkKeys.h"

#include <QByteArray>
#include <QString>

#include <memory>

class DeviceBackup;
class DeviceToDevice;
struct DeviceTransferStats;

// The new device's side of a hand-over, frame by frame: the newDevice
// envelope yields the root keys (and says whether a backup follows), the
// messageBackup envelope the device backup, decrypted, decompressed and
// parsed whole before anything of it is kept. Each envelope is taken once,
// in its order: a second root-keys envelope, or anything after the
// hand-over ended, is refused and changes nothing received before it.
// Knows nothing of the socket that carries the frames.
class DeviceTransferReceiver
{
public:
    enum class Step { WaitForMore, Completed, Failed };

    // Neither is owned; both outlive the receiver.
    DeviceTransferReceiver(DeviceLinkKeys *keys, DeviceTransferStats *stats);
    ~DeviceTransferReceiver();

    Step handleFrame(const QByteArray &frame);

    // Null until a newDevice envelope opened (it may also stay null when
    // the keys could not decode it; their status says why).
    DeviceLinkKeys::RootKeys takeRootKeys() { return std::move(m_rootKeys); }
    bool hasRootKeys() const { return bool(m_rootKeys); }
    bool backupReceived() const { return m_backupReceived; }
    // A messageBackup envelope arrived (the sync has started).
    bool syncStarted() const { return m_syncStarted; }
    const DeviceBackup &backup() const { return *m_backup; }
    DeviceBackup *mutableBackup() { return m_backup.get(); }
    QString errorText() const { return m_errorText; }

    // A backup that inflates beyond this is refused; tests lower it.
    qint64 maxBackupBytes;

private:
    enum class Expect { RootKeys, Backup, Nothing };

    Step fail(const char *text);
    Step take(const DeviceToDevice &envelope);
    Step openBackup(const QByteArray &ciphertext);

    DeviceLinkKeys *m_keys;
    DeviceTransferStats *m_stats;
    DeviceLinkKeys::RootKeys m_rootKeys;
    std::unique_ptr<DeviceBackup> m_backup;
    bool m_backupReceived = false;
    bool m_syncStarted = false;
    Expect m_expect = Expect::RootKeys;
    QString m_errorText;
};
